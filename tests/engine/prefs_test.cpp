#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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

TEST_F(PrefsTest, FileIsOwnerOnlyEvenOverAStaleTempFile) {
  std::ofstream(tmp / "prefs.txt.tmp") << "half-written garbage";
  fs::permissions(tmp / "prefs.txt.tmp", fs::perms::all);
  auto p = open();
  p.set_string("tapid", "abc");
  ASSERT_TRUE(p.save());
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "prefs.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(tmp / "prefs.txt.tmp"));
  EXPECT_EQ(open().get_string("tapid"), "abc");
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
  std::ofstream(tmp / "prefs.txt.tmp") << "xiuxian-prefs 1\nf\tsoundA\t0.9\nf\tcut";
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
  while (!fs::exists(tmp / "prefs.txt.tmp") && std::chrono::steady_clock::now() < deadline)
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

TEST_F(PrefsTest, CorruptFilesAreSetAsideAndTheStoreStartsEmpty) {
  const std::string cases[] = {
      "",                                        // empty
      "not a settings file\n",                   // wrong header
      "xiuxian-prefs 1\nf\tsoundA\tloud\n",      // not a number
      "xiuxian-prefs 1\nx\tsoundA\t1\n",         // unknown entry type
      "xiuxian-prefs 1\ns\tkey\tbad\\q\n",       // bad escape
      "xiuxian-prefs 1\nf\tsoundA\t0.5",         // cut off
      "xiuxian-prefs 1\nf\tsoundA\tnan\n",       // not finite
      std::string("xiuxian-prefs 1\nf\t\t1\n"),  // empty key
  };
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    for (auto& f : set_aside_files()) fs::remove(f);
    warnings.clear();
    write_file(content);
    auto p = open();
    EXPECT_FALSE(p.has_key("soundA"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("prefs.txt"), std::string::npos) << warnings[0];
    EXPECT_FALSE(fs::exists(tmp / "prefs.txt"));
    auto aside = set_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), content);  // kept byte for byte for a bug report
    // The store works on after it.
    p.set_float("soundA", 1);
    ASSERT_TRUE(p.save());
    EXPECT_EQ(open().get_float("soundA"), 1.0f);
    fs::remove(tmp / "prefs.txt");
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
  auto p = open();
  p.set_float("soundA", 0.5f);
  ASSERT_TRUE(p.save());
  // A directory where the temp file should go makes the write fail.
  fs::create_directory(tmp / "prefs.txt.tmp");
  p.set_float("soundA", 0.7f);
  EXPECT_FALSE(p.save());
  EXPECT_FALSE(warnings.empty());
  fs::remove(tmp / "prefs.txt.tmp");
  EXPECT_EQ(open().get_float("soundA"), 0.5f);
}

}  // namespace
