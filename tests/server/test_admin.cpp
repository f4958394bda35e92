// The operator's commands on the game: who is online, a player's state, kicks, bans, mutes and
// notices to everyone; and the admin socket that carries them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <asio.hpp>
#include <thread>

#include "game/admin.h"
#include "game/session.h"
#include "one_player_game.h"
#include "ops/admin.h"

namespace xxs {
namespace {

// Runs operator commands against a game with one logged-in player, and then the time parser and
// the admin socket on their own. A command goes through run, which empties `last` first, so that
// `last` holds just the messages of that command; told looks in it for an exact notice to one
// connection. The result names the connections to close but does not close them: the tests play
// the server's part and call on_disconnect themselves. Bans and mutes are checked against the
// manual clock, which moves when a test advances it.
class AdminCommands : public test::OnePlayerGame {
 public:
  AdminCommands() : OnePlayerGame(7) {}
  AdminResult run(std::vector<std::string> args) {
    last.clear();
    return run_admin_command(*game, args, last);
  }
  bool told(ConnId c, const std::string& text) const {
    for (const auto& o : last)
      if (o.to == c && o.text == "xinxi|" + text) return true;
    return false;
  }
};

TEST_F(AdminCommands, ListAndShowTellWhoIsOnAndNeverTheAccountIdentifier) {
  const auto list = run({"list"});
  ASSERT_TRUE(list.ok) << list.text;
  // rfind with position 0 is a prefix test: the text must begin with the count, then the player's
  // id and a tab.
  EXPECT_EQ(list.text.rfind("1 online\n" + id + "\t", 0), 0u) << list.text;
  const auto show = run({"show", id});
  ASSERT_TRUE(show.ok) << show.text;
  EXPECT_NE(show.text.find("\"level\""), std::string::npos);
  EXPECT_EQ(show.text.find("12345678"), std::string::npos) << "the identifier logs the account in";
}

// The cases cover unknown words, missing, malformed and surplus arguments, and times that parse
// but cannot serve: 2000-01-01 lies before the test clock, and February 30 does not exist. A
// refusal must carry a text, send no message, name no connection to close and leave the stored ban
// and mute at 0.
TEST_F(AdminCommands, BadCommandsAreRefusedAndChangeNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {"nonsense"},          {"show"},        {"show", "x"},
      {"show", "999"},       {"kick", "-1"},  {"ban", id, "--until", "yesterday"},
      {"ban", id, "--until", "2000-01-01"},   {"ban", id, "--until", "2027-02-30"},
      {"mute", id},          {"mute", id, "many"},  {"broadcast"},  {"list", "extra"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const auto r = run(args);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.text.empty());
    EXPECT_TRUE(last.empty());
    EXPECT_TRUE(r.close.empty());
  }
  EXPECT_EQ(data().banned_until_ms, 0);
  EXPECT_EQ(data().muted_until_ms, 0);
}

TEST_F(AdminCommands, ABanClosesTheSessionRefusesLoginsUntilItEndsAndUnbanLiftsIt) {
  // 2023-11-14T22:13:20Z is the test clock; a ban of one day.
  const auto r = run({"ban", id, "--until", "2023-11-15T22:13:20Z"});
  ASSERT_TRUE(r.ok) << r.text;
  // The command hands back the connection instead of closing it, so the session ends with the
  // on_disconnect below.
  EXPECT_EQ(r.close, std::vector<ConnId>{conn});
  EXPECT_TRUE(told(conn, "账号已被封禁,解封时间:2023-11-15 22:13 UTC"));
  EXPECT_TRUE(game->take_dirty().size() == 1) << "the ban is stored";
  game->on_disconnect(conn);

  game->on_connect(2);
  last.clear();
  game->on_message(2, "login|12345678|1.2", last);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].text, "xinxi|账号已被封禁,解封时间:2023-11-15 22:13 UTC");
  // A refused login leaves the connection open without a session, which lets the same connection 2
  // try again once the ban is over.
  EXPECT_FALSE(game->has_session(2));

  // One day is 86,400,000 ms, which puts the clock exactly on the ban's end. The login must
  // succeed at that very moment, so the end itself no longer counts as banned.
  clock.advance(24 * 3600 * 1000LL);  // the ban is over
  last.clear();
  game->on_message(2, "login|12345678|1.2", last);
  EXPECT_TRUE(game->has_session(2));

  // Without --until the ban has no end, and the notice below therefore names no time.
  ASSERT_TRUE(run({"ban", id}).ok);  // for ever
  game->on_disconnect(2);
  game->on_connect(3);
  last.clear();
  game->on_message(3, "login|12345678|1.2", last);
  EXPECT_EQ(last.at(0).text, "xinxi|账号已被封禁");
  ASSERT_TRUE(run({"unban", id}).ok);
  last.clear();
  game->on_message(3, "login|12345678|1.2", last);
  EXPECT_TRUE(game->has_session(3));
}

TEST_F(AdminCommands, AMutedPlayerCannotChatUntilTheMuteEnds) {
  ASSERT_TRUE(run({"mute", id, "10"}).ok);
  // Ten minutes after 22:13:20 is 22:23:20; the notice drops the seconds.
  EXPECT_TRUE(told(conn, "你已被禁言,解禁时间:2023-11-14 22:23 UTC"));
  auto out = req("lt_send|你好");
  EXPECT_EQ(reply(out, "chat"), "");
  EXPECT_EQ(reply(out, "xinxi"), "xinxi|你已被禁言,解禁时间:2023-11-14 22:23 UTC");
  // 600,000 ms lands exactly on the mute's end, where chat must work again.
  clock.advance(10 * 60 * 1000);
  out = req("lt_send|你好");
  EXPECT_NE(reply(out, "chat"), "");
  // The ten-minute mute has already run out, so a fresh one is set to give the 0 below something
  // to lift.
  ASSERT_TRUE(run({"mute", id, "5"}).ok);
  ASSERT_TRUE(run({"mute", id, "0"}).ok);  // lifted
  EXPECT_NE(reply(req("lt_send|再见"), "chat"), "");
}

TEST_F(AdminCommands, KickAndBroadcast) {
  // The text holds a '|', a ';' and a line break. The first two separate fields and messages on
  // the wire, so left in they would cut the notice apart.
  const auto b = run({"broadcast", "维护|将在;十分钟后\n开始"});
  ASSERT_TRUE(b.ok) << b.text;
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].to, kBroadcast);
  EXPECT_EQ(last[0].text, "xinxi|维护将在十分钟后开始") << "no separators or line breaks ride along";
  const auto k = run({"kick", id});
  ASSERT_TRUE(k.ok);
  EXPECT_EQ(k.close, std::vector<ConnId>{conn});
  // The kick alone leaves the player online; after the disconnect a second kick finds no session
  // and fails.
  game->on_disconnect(conn);
  EXPECT_FALSE(run({"kick", id}).ok) << "not online any more";
}

// A date alone means midnight UTC. 12:30 adds 45,000 s, so 1,801,440,000,000 becomes
// 1,801,485,000,000 ms, and the seconds are optional. A text with a time needs both the 'T' and
// the closing 'Z', and dates are checked against the calendar: 2027 is no leap year, so February
// 29 is refused.
TEST(AdminTime, UtcTextsAndTheirRefusals) {
  std::int64_t ms = 0;
  ASSERT_TRUE(parse_utc_time("2027-02-01", ms));
  EXPECT_EQ(ms, 1'801'440'000'000);
  ASSERT_TRUE(parse_utc_time("2027-02-01T12:30Z", ms));
  EXPECT_EQ(ms, 1'801'485'000'000);
  ASSERT_TRUE(parse_utc_time("2027-02-01T12:30:15Z", ms));
  EXPECT_EQ(ms, 1'801'485'015'000);
  for (const char* bad : {"", "2027", "2027-13-01", "2027-02-29", "2027-02-01T25:00Z",
                          "2027-02-01T12:30", "2027-02-01 12:30Z", "2027-02-01Tx"})
    EXPECT_FALSE(parse_utc_time(bad, ms)) << bad;
}

// The socket: owner-only, one JSON command in, the answer out; bad input gets a clear error.
TEST(AdminSocketTest, ACommandRoundTripsAndTheFileIsOwnerOnly) {
  test::TempDir dir;
  const std::string path = dir.file("admin.sock");
  asio::io_context io;
  // Filled by the handler on the io thread and read by the test after the join, so it needs no
  // lock.
  std::vector<std::vector<std::string>> seen;
  AdminSocket socket(io.get_executor(), path,
                     [&](const std::vector<std::string>& args, const AdminSocket::Reply& reply) {
                       seen.push_back(args);
                       // Answered from another thread, as the writer answers a backup.
                       std::thread([reply, ok = args[0] == "list"] {
                         reply({ok, ok ? "0 online\n" : "no such command"});
                       }).detach();
                     });
  // admin_command blocks until it has its answer, so the socket must be served from another
  // thread. The 20 s limit lets the thread end even if the test never reaches io.stop().
  std::thread t([&] { io.run_for(std::chrono::seconds(20)); });
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(admin_command(path, {"list"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 online\n");
  testing::internal::CaptureStderr();
  // The space and the quotes check that arguments arrive whole through the JSON. A refused command
  // gives exit code 1 and its text on stderr.
  EXPECT_EQ(admin_command(path, {"frob", "a b", "\"quoted\""}), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no such command"), std::string::npos);
  // Stopping the loop ends the serving but does not destroy `socket`, which still holds the path
  // when the second server is tried below.
  io.stop();
  t.join();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (std::vector<std::string>{"frob", "a b", "\"quoted\""}));
  // A second server on the same path is refused while the first listens.
  EXPECT_THROW(AdminSocket(io.get_executor(), path, {}), std::runtime_error);
}

// A mistyped path must not cost the operator a file: the constructor has to throw and leave what
// is there in place. The client side is checked too, with a path where nothing exists: it returns
// 1 and says so on stderr.
TEST(AdminSocketTest, APathThatIsNotASocketIsNeverTaken) {
  test::TempDir dir;
  const std::string path = dir.file("not-a-socket");
  { FILE* f = std::fopen(path.c_str(), "w"); std::fputs("keep me", f); std::fclose(f); }
  asio::io_context io;
  EXPECT_THROW(AdminSocket(io.get_executor(), path, {}), std::runtime_error);
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << "the file is still there";
  testing::internal::CaptureStderr();
  EXPECT_EQ(admin_command(dir.file("nobody.sock"), {"list"}), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot reach"), std::string::npos);
}

}  // namespace
}  // namespace xxs
