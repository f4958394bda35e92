#include "net/message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageQueue, FirstInFirstOut) {
  net::MessageQueue q;
  std::string out;
  EXPECT_FALSE(q.take_first(out));
  q.push_back("a");
  std::vector<std::string> batch = {"b", "c"};
  q.push_all(batch);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(q.size(), 3u);
  for (const char* want : {"a", "b", "c"}) {
    ASSERT_TRUE(q.take_first(out));
    EXPECT_EQ(out, want);
  }
  EXPECT_FALSE(q.take_first(out));
}

// A chat flood cannot grow the queue without bound, and only chat lines pay for it: the oldest
// go first, and every other message stays, in order, however long the queue gets.
TEST(MessageQueue, PastItsBoundOnlyTheOldestChatLinesAreDropped) {
  net::MessageQueue q(8);
  std::vector<std::string> batch = {"xiulian|1",  "chat|a|x|1", "chat|b|x|1", "wupin_add|3",
                                    "chat|c|x|1", "chat|d|x|1", "ss_bat|1",   "chat|e|x|1"};
  EXPECT_EQ(q.push_all(batch), 0u);          // at the bound: nothing dropped yet
  EXPECT_EQ(q.push_back("chat|f|x|1"), 3u);  // past it: down to 6, the three oldest chats go
  std::vector<std::string> got;
  std::string m;
  while (q.take_first(m)) got.push_back(m);
  EXPECT_EQ(got, (std::vector<std::string>{"xiulian|1", "wupin_add|3", "chat|d|x|1", "ss_bat|1",
                                           "chat|e|x|1", "chat|f|x|1"}));

  // No chat left to drop: game messages are never dropped, even far past the bound.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(q.push_back("xiulian|" + std::to_string(i)), 0u);
  EXPECT_EQ(q.size(), 20u);
  EXPECT_EQ(q.push_back("chat|g|x|1"), 1u);
  EXPECT_EQ(q.size(), 20u);
  EXPECT_EQ(q.pushed_total(), 30u);
}

TEST(MessageQueue, SnapshotMasksCredentials) {
  net::MessageQueue q;
  q.push_back("login|s3cret|道友|5|42|100|0");
  q.push_back("login|onlyfield");
  q.push_back("xinxi|echo s3cret here");
  const auto dump = q.snapshot("s3cret");
  ASSERT_EQ(dump.size(), 3u);
  EXPECT_EQ(dump[0], "login|***|道友|5|42|100|0");
  EXPECT_EQ(dump[1], "login|***");
  EXPECT_EQ(dump[2], "xinxi|echo *** here");
  EXPECT_EQ(q.size(), 3u);  // a dump takes nothing
}

TEST(MessageQueue, ProducerAndConsumerThreads) {
  net::MessageQueue q;
  constexpr int kCount = 2000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) q.push_back(std::to_string(i));
  });
  std::vector<std::string> got;
  std::string out;
  while (static_cast<int>(got.size()) < kCount) {
    if (q.take_first(out)) {
      got.push_back(out);
    } else {
      ASSERT_TRUE(q.wait_for_size(1, std::chrono::seconds(10)));
    }
  }
  producer.join();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], std::to_string(i));
}

}  // namespace
