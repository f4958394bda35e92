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
