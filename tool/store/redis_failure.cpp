#include "tool/store/redis_failure.h"

#include <string_view>

#include "tool/store/store_error.h"

namespace audiomatch {
namespace {

/// What to do about an error.
const char* adviceOn(std::string_view error) noexcept {
  if (error.starts_with("OOM")) {
    return "; give it more memory (maxmemory), or remove references";
  }
  if (error.starts_with("MISCONF")) {
    return "; it takes no changes until it can save: see its log, and that its disk has room and "
           "its folder can be written to";
  }
  return "; see that nobody else writes keys that begin with audiomatch or {audiomatch}";
}

}  // namespace

void throwRedisAway(const std::string& url, const std::string& problem) {
  throw StoreError(url, problem +
                            "; see that its nodes run (redis-cli --cluster check HOST:PORT), then "
                            "run this again");
}

void throwRedisRefused(const std::string& url, const std::string& problem) {
  throw StoreRefusal(
      url, problem + "; name it redis://USER:PASSWORD@HOST:PORT, with a user who may do this");
}

const RedisReply& requireRedisReply(const RedisReply& reply, const std::string& url) {
  if (!reply.isError()) return reply;
  const std::size_t end = reply.text.find_last_not_of(". ");
  throw StoreError(url, reply.text.substr(0, end + 1) + adviceOn(reply.text));
}

}  // namespace audiomatch
