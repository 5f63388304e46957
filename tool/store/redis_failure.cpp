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

const RedisReply& requireRedisReply(const RedisReply& reply, const std::string& url) {
  if (!reply.isError()) return reply;
  const bool is_full = reply.text.starts_with("OOM");
  throw StoreError(url,
                   reply.text + (is_full ? "; give it more memory (maxmemory), or remove references"
                                         : "; see that nobody else writes keys that begin with "
                                           "audiomatch or {audiomatch}"));
}

}  // namespace audiomatch
