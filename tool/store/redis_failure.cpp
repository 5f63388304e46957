#include "tool/store/redis_failure.h"

#include "tool/store/store_error.h"

namespace audiomatch {

void throwRedisAway(const RedisTarget& target, const std::string& problem) {
  throw StoreError(target.url, problem +
                                   "; see that its nodes run (redis-cli --cluster check "
                                   "HOST:PORT), then run this again");
}

void throwRedisRefused(const RedisTarget& target, const std::string& problem) {
  throw StoreError(target.url, problem +
                                   "; name it redis://USER:PASSWORD@HOST:PORT, with a user who "
                                   "may do this");
}

}  // namespace audiomatch
