// What a client of Redis can work out without one: slots, names of nodes, and what their
// answers mean. Slots and redirections are the examples of Redis' own documentation.

#include <gtest/gtest.h>

#include "tool/store/redis_failure.h"
#include "tool/store/redis_script.h"
#include "tool/store/redis_slot.h"
#include "tool/store/redis_target.h"
#include "tool/store/redis_topology.h"
#include "tool/store/redis_trouble.h"
#include "tool/store/store_error.h"

namespace {

using namespace audiomatch;
using Kind = RedisReply::Kind;

TEST(RedisSlot, IsThatOfTheTagOrOfTheWholeKey) {
  EXPECT_EQ(redisChecksum("123456789"), 0x31C3);
  EXPECT_EQ(redisSlotOf("somekey"), 11058U);
  EXPECT_EQ(redisSlotOf("foo{hash_tag}"), 2515U);
  EXPECT_EQ(redisSlotOf("{user1000}.following"), redisSlotOf("user1000"));
  EXPECT_EQ(redisSlotOf("foo{{bar}}zap"), redisSlotOf("{bar"));
  EXPECT_EQ(redisSlotOf("foo{bar}{zap}"), redisSlotOf("bar"));
  for (const char* const whole : {"foo{}{bar}", "foo{bar", "foo}bar{", ""}) {
    EXPECT_EQ(redisSlotOf(whole), redisChecksum(whole) % 16384U) << whole;
  }
}

TEST(RedisScript, IsKnownByItsChecksum) {
  // Of FIPS 180's example.
  EXPECT_EQ(RedisScript("abc").checksum(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(RedisTarget, HasNodesAndAUserButShowsNoPassword) {
  const RedisTarget target = parseRedisTarget("redis://me:a%40b:%25@one:7000,[::1]:7001,two/0");
  EXPECT_EQ(target.user, "me");
  EXPECT_EQ(target.password, "a@b:%");
  EXPECT_EQ(target.url, "redis://me@one:7000,[::1]:7001,two/0");
  EXPECT_EQ(target.nodes, (std::vector<RedisNode>{{"one", 7000}, {"::1", 7001}, {"two", 6379}}));
  EXPECT_EQ(target.nodes[1].name(), "[::1]:7001");
  EXPECT_EQ(parseRedisTarget("redis://:secret@one").url, "redis://one");
  for (const char* const wrong :
       {"", "one:7000", "rediss://one:7000", "redis://", "redis://one:", "redis://one:0",
        "redis://one:65536", "redis://one:7000,", "redis://one:7000/1", "redis://[::1",
        "redis://:1", "redis://me:secret@", "redis://secret@one", "redis://me:secret%4@one",
        "me:secret@one", "redis://me:secret@one:x"}) {
    try {
      parseRedisTarget(wrong);
      ADD_FAILURE() << wrong;
    } catch (const StoreError& error) {
      EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
  }
}

RedisReply text(const char* word) { return {.kind = Kind::kString, .text = word}; }
RedisReply number(int value) { return {.kind = Kind::kInteger, .number = value}; }
RedisReply list(std::vector<RedisReply> parts) {
  return {.kind = Kind::kArray, .list = std::move(parts)};
}

TEST(RedisTopology, ReadsWhoHasWhichSlots) {
  const RedisNode asked{"asked", 7000};
  const RedisReply replica = list({text("r"), number(9), text("id"), list({})});
  const auto topology = RedisTopology::fromSlots(
      list({list({number(0), number(5460), list({text("a"), number(1), text("id")}), replica}),
            list({number(5461), number(5461), list({text(""), number(2)})}),
            list({number(5462), number(5462), list({{.kind = Kind::kNil}, number(3)})}),
            list({number(5463), number(5463), list({text("?"), number(4)})}),
            list({number(16383), number(16383), list({text("a"), number(1)}), replica})}),
      asked);
  ASSERT_TRUE(topology);
  ASSERT_EQ(topology->masters().size(), 3U);
  EXPECT_EQ(topology->masters()[0].node, (RedisNode{"a", 1}));
  EXPECT_TRUE(topology->masters()[0].has_replicas);
  EXPECT_EQ(topology->masters()[1].node, (RedisNode{"asked", 2}));
  EXPECT_FALSE(topology->masters()[1].has_replicas);
  EXPECT_EQ(topology->masters()[2].node, (RedisNode{"asked", 3}));
  EXPECT_EQ(topology->replicas(), std::vector<RedisNode>({{"r", 9}}));
  EXPECT_EQ(topology->holderOf(5460), 0U);
  EXPECT_EQ(topology->holderOf(5461), 1U);
  EXPECT_EQ(topology->holderOf(16383), 0U);
  for (const std::size_t nobodys : {5463U, 5464U, 16382U}) {
    EXPECT_EQ(topology->holderOf(nobodys), RedisTopology::kNobody);
  }
  const RedisReply node = list({text("a"), number(1)});
  for (const auto& wrong :
       {RedisReply{}, list({}), list({text("a")}), list({list({number(0), number(1)})}),
        list({list({number(0), number(16384), node})}), list({list({number(-1), number(1), node})}),
        list({list({number(2), number(1), node})})}) {
    EXPECT_FALSE(RedisTopology::fromSlots(wrong, asked));
  }
}

TEST(RedisTrouble, SaysWhatAnErrorAsksFor) {
  using Trouble = RedisTrouble::Kind;
  const RedisNode sender{"sender", 7000};
  struct Case {
    const char* text;
    Trouble kind;
    RedisNode node;
  };
  for (const auto& [words, kind, node] :
       {Case{"MOVED 3999 127.0.0.1:6381", Trouble::kMoved, {"127.0.0.1", 6381}},
        Case{"ASK 3999 ::1:6381", Trouble::kAsk, {"::1", 6381}},
        Case{"MOVED 3999 :6380", Trouble::kMoved, {"sender", 6380}},
        Case{"MOVED 3999 nowhere", Trouble::kLater, sender},
        Case{"LOADING Redis is loading the dataset in memory", Trouble::kLater, sender},
        Case{"NOSCRIPT No matching script.", Trouble::kScript, sender},
        Case{"NOAUTH Authentication required.", Trouble::kRefused, sender},
        Case{"NOPERM this user has no permissions", Trouble::kRefused, sender},
        Case{"ERR The user executing the script can't run this", Trouble::kRefused, sender},
        Case{"ERR max number of clients reached", Trouble::kLater, sender},
        Case{"ERR unknown command", Trouble::kNone, {}}}) {
    const RedisTrouble trouble = redisTroubleOf({.kind = Kind::kError, .text = words}, sender);
    EXPECT_EQ(trouble.kind, kind) << words;
    EXPECT_EQ(trouble.node, node) << words;
  }
  EXPECT_EQ(redisTroubleOf(text("MOVED 3999 a:1"), sender).kind, Trouble::kNone) << "a value";
}

TEST(RedisFailure, SaysWhatToDo) {
  const auto advice = [](const char* error) {
    try {
      requireRedisReply({.kind = Kind::kError, .text = error}, "redis://one");
    } catch (const StoreError& problem) {
      return std::string(problem.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(advice("OOM command not allowed."),
            "redis://one: OOM command not allowed; give it more memory (maxmemory), or remove "
            "references");
  EXPECT_NE(advice("MISCONF Errors writing to the AOF file").find("disk has room"),
            std::string::npos);
  EXPECT_NE(advice("WRONGTYPE Operation").find("nobody else writes"), std::string::npos);
}

}  // namespace
