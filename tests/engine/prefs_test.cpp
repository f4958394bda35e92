#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct PrefsTest : ::testing::Test {
  support::TempDir tmp;
  std::vector<std::string> warnings;
  eng::Prefs open() {
    return eng::Prefs(tmp.path(), [this](const std::string& w) { warnings.push_back(w); });
  }
  void write_file(const std::string& content) {
    std::ofstream(tmp / "prefs.txt", std::ios::binary) << content;
  }
  std::vector<fs::path> set_aside_files() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename().string().starts_with("prefs.txt.bad-")) out.push_back(e.path());
    return out;
  }
  std::vector<fs::path> temp_files() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename().string().starts_with("prefs.txt.tmp")) out.push_back(e.path());
    return out;
  }
};

TEST_F(PrefsTest, RoundTripsFloatsAndTextsWithAwkwardCharacters) {
  {
    auto p = open();
    EXPECT_FALSE(p.has_key("soundA"));
    p.set_float("soundA", 0.3f);
    p.set_float("soundB", 0);
    p.set_float("tiny", 1.17549435e-38f);
    p.set_string("tapid", "id\twith\ttabs\nand lines\r\\ and 修仙");
    p.set_string("key with\ttab", "");
    ASSERT_TRUE(p.save());
  }
  auto p = open();
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(p.get_float("soundA"), 0.3f);
  EXPECT_TRUE(p.has_key("soundB"));
  EXPECT_EQ(p.get_float("soundB", 9), 0.0f);
  EXPECT_EQ(p.get_float("tiny"), 1.17549435e-38f);
  EXPECT_EQ(p.get_string("tapid"), "id\twith\ttabs\nand lines\r\\ and 修仙");
  EXPECT_TRUE(p.has_key("key with\ttab"));
  EXPECT_EQ(p.get_float("missing", 0.5f), 0.5f);
}

TEST_F(PrefsTest, AKeyHoldsOneValueAndDeletesStickOnlyAfterSave) {
  auto p = open();
  p.set_string("k", "text");
  p.set_float("k", 2);
  EXPECT_EQ(p.get_string("k", "none"), "none");
  EXPECT_EQ(p.get_float("k"), 2.0f);
  p.set_float("gone", 1);
  ASSERT_TRUE(p.save());
  p.delete_key("gone");
  EXPECT_FALSE(p.has_key("gone"));
  EXPECT_TRUE(open().has_key("gone"));  // not saved yet
  ASSERT_TRUE(p.save());
  EXPECT_FALSE(open().has_key("gone"));
  EXPECT_TRUE(open().has_key("k"));
}

TEST_F(PrefsTest, FileIsOwnerOnlyAndStaleTempFilesAreCleared) {
  for (const char* stale : {"prefs.txt.tmp", "prefs.txt.tmp-a1b2c3"}) {
    std::ofstream(tmp / stale) << "half-written garbage";
    fs::permissions(tmp / stale, fs::perms::all);
  }
  auto p = open();
  p.set_string("tapid", "abc");
  ASSERT_TRUE(p.save());
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "prefs.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(open().get_string("tapid"), "abc");
}

// Two clients on one data directory: the second reads the store but never writes it, so the
// first one's account identifier survives whatever the second does.
TEST_F(PrefsTest, ASecondStoreOnTheSameDirectoryNeverWrites) {
  std::optional<eng::Prefs> first;
  first.emplace(tmp.path());
  first->set_string("tapid", "12345678");
  ASSERT_TRUE(first->save());
  {
    auto second = open();
    EXPECT_TRUE(second.read_only());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("another client"), std::string::npos) << warnings[0];
    EXPECT_EQ(second.get_string("tapid"), "12345678");
    second.set_string("tapid", "87654321");
    EXPECT_FALSE(second.save());
    first->set_float("soundA", 0.5f);
    EXPECT_TRUE(first->save());
  }
  EXPECT_FALSE(first->read_only());
  // Once the first is gone the directory is free again.
  first.reset();
  auto later = open();
  EXPECT_FALSE(later.read_only());
  EXPECT_EQ(later.get_string("tapid"), "12345678");
  EXPECT_EQ(later.get_float("soundA"), 0.5f);
}

TEST_F(PrefsTest, CreatesAMissingDataDirectoryPrivately) {
  eng::Prefs p(tmp / "a" / "b");
  p.set_float("x", 1);
  ASSERT_TRUE(p.save());
  EXPECT_EQ(fs::status(tmp / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(eng::Prefs(tmp / "a" / "b").get_float("x"), 1.0f);
}

TEST_F(PrefsTest, StaleTempFileFromACrashLeavesTheOldFileIntact) {
  {
    auto p = open();
    p.set_float("soundA", 0.25f);
    ASSERT_TRUE(p.save());
  }
  // What a crash between writing the temp file and renaming it leaves behind.
  std::ofstream(tmp / "prefs.txt.tmp-Zz9x8Q") << "xiuxian-prefs 1\nf\tsoundA\t0.9\nf\tcut";
  auto p = open();
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(p.get_float("soundA"), 0.25f);
}

TEST_F(PrefsTest, KillDuringSaveNeverCorruptsTheStore) {
  {
    auto p = open();
    p.set_float("soundA", 0.5f);
    p.set_string("tapid", "keep-me");
    ASSERT_TRUE(p.save());
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Saves large stores over and over until killed, so the kill lands mid-save.
    eng::Prefs p(tmp.path(), [](const std::string&) {});
    for (int i = 0;; ++i) {
      p.set_string("big", std::string(4 << 20, static_cast<char>('a' + i % 26)));
      p.save();
    }
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temp_files().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto p = open();
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(p.get_float("soundA"), 0.5f);
  EXPECT_EQ(p.get_string("tapid"), "keep-me");
  std::string big = p.get_string("big");
  if (!big.empty()) {  // a complete save landed: all of it, one letter throughout
    EXPECT_EQ(big.size(), size_t{4 << 20});
    EXPECT_EQ(big.find_first_not_of(big[0]), std::string::npos);
  }
}

// A damaged line costs that line: the account identifier on a sound line survives; the file
// as it was is kept for a bug report and the readable part written back.
TEST_F(PrefsTest, DamagedLinesCostOnlyThemselves) {
  const std::string tapid = "s\ttapid\t12345678\n";
  struct Case {
    std::string content;
    bool tapid_survives;
  };
  const Case cases[] = {
      {"", false},                                             // empty
      {"not a settings file\n", false},                        // wrong header
      {"xiuxian-prefs 9\n" + tapid, true},                     // other header, entries fine
      {tapid, true},                                           // no header at all
      {"xiuxian-prefs 1\nf\tsoundA\tloud\n" + tapid, true},    // not a number
      {"xiuxian-prefs 1\n" + tapid + "x\tsoundA\t1\n", true},  // unknown entry type
      {"xiuxian-prefs 1\ns\tsoundA\tbad\\q\n" + tapid, true},  // bad escape
      {"xiuxian-prefs 1\n" + tapid + "f\tsoundA\t0.5", true},  // last line cut off
      {"xiuxian-prefs 1\ns\ttapid\t1234", false},              // the identifier cut short
      {"xiuxian-prefs 1\nf\tsoundA\tnan\n" + tapid, true},     // not finite
      {"xiuxian-prefs 1\nf\t\t1\n\xff\xfe"
       "garbage\n" +
           tapid,
       true},  // empty key, binary
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    for (auto& f : set_aside_files()) fs::remove(f);
    warnings.clear();
    write_file(c.content);
    {
      auto p = open();
      EXPECT_FALSE(p.has_key("soundA"));
      EXPECT_EQ(p.get_string("tapid"), c.tapid_survives ? "12345678" : "");
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("prefs.txt"), std::string::npos) << warnings[0];
      auto aside = set_aside_files();
      ASSERT_EQ(aside.size(), 1u);
      std::ifstream in(aside[0], std::ios::binary);
      std::stringstream kept;
      kept << in.rdbuf();
      EXPECT_EQ(kept.str(), c.content);  // kept byte for byte for a bug report
      // The store works on after it.
      p.set_float("soundA", 1);
      ASSERT_TRUE(p.save());
    }
    warnings.clear();
    auto again = open();
    EXPECT_TRUE(warnings.empty()) << warnings.front();  // the damage is not met twice
    EXPECT_EQ(again.get_float("soundA"), 1.0f);
    EXPECT_EQ(again.get_string("tapid"), c.tapid_survives ? "12345678" : "");
  }
}

TEST_F(PrefsTest, UnreadableFileIsSetAside) {
  // A directory in the file's place cannot be read even by root; a file without read
  // permission only by others.
  fs::create_directory(tmp / "prefs.txt");
  {
    auto p = open();
    EXPECT_FALSE(p.has_key("soundA"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot read"), std::string::npos) << warnings[0];
    EXPECT_EQ(set_aside_files().size(), 1u);
    p.set_float("soundA", 1);
    EXPECT_TRUE(p.save());  // the place is free again
  }
  if (::geteuid() == 0) return;  // root reads any file
  for (auto& f : set_aside_files()) fs::remove_all(f);
  warnings.clear();
  write_file("xiuxian-prefs 1\nf\tsoundA\t0.5\n");
  fs::permissions(tmp / "prefs.txt", fs::perms::none);
  auto p = open();
  EXPECT_FALSE(p.has_key("soundA"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(set_aside_files().size(), 1u);
}

TEST_F(PrefsTest, FailedSaveReportsAndKeepsTheOldFile) {
  std::optional<eng::Prefs> store;
  store.emplace(tmp.path(), [this](const std::string& w) { warnings.push_back(w); });
  eng::Prefs& p = *store;
  p.set_float("soundA", 0.5f);
  ASSERT_TRUE(p.save());
  // A file-size limit makes the write fail, for root as well.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  p.set_float("soundA", 0.7f);
  p.set_string("big", std::string(8192, 'x'));
  const bool saved = p.save();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(warnings.empty());
  EXPECT_TRUE(temp_files().empty()) << "the failed temp file was left behind";
  store.reset();  // releases the directory for the check
  EXPECT_EQ(open().get_float("soundA"), 0.5f);
}

}  // namespace
