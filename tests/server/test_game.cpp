// The game logic without sockets: requests and a manual clock in, outbound messages out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/rules.h"
#include "server_test_util.h"
#include "util/account_key.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {
namespace {

using test::fields_of;

// What a client keeps from its login reply: the connection, the credential and the id, both as
// text because they go back into requests unchanged. A later login to the same account makes an
// older copy stale, which several tests use on purpose.
struct Session {
  ConnId conn = 0;
  std::string password;
  std::string id;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  void make(bool fast = false, std::vector<PlayerData> players = {}) {
    GameOptions o;
    o.fast = fast;
    o.account_key = [this](std::string_view id) { return key.of(id); };
    game = std::make_unique<Game>(clock, std::move(o), std::move(players));
    next_conn = 1;
  }

  ConnId connect() {
    const ConnId c = next_conn++;
    game->on_connect(c);
    return c;
  }

  // Sends one message; returns the texts for `conn` (broadcasts included when it holds a
  // session), in order, and keeps every outbound message in `last`.
  std::vector<std::string> send(ConnId conn, const std::string& text) {
    // Only the answers to this one message may remain, since texts_for() and the tests read
    // everything in here as its result.
    last.clear();
    game->on_message(conn, text, last);
    return texts_for(conn);
  }
  // Reads the messages left by the latest send, so it can be called for a second connection to see
  // what the same request brought there. A broadcast counts only if the connection holds a session
  // now, after the request, and is not the excepted one.
  std::vector<std::string> texts_for(ConnId conn) const {
    bool has_session = false;
    game->for_each_session([&](ConnId c) { has_session = has_session || c == conn; });
    std::vector<std::string> out;
    for (const auto& o : last)
      if (o.to == conn || (o.to == kBroadcast && has_session && o.except != conn))
        out.push_back(o.text);
    return out;
  }

  // A conn of 0 opens a new connection; passing an existing one logs in again over it, and kw
  // selects login or login2. If the login is refused the test is marked failed and the Session
  // comes back with an empty credential and id.
  Session login(const std::string& tapid, ConnId conn = 0, const std::string& kw = "login") {
    Session s;
    s.conn = conn ? conn : connect();
    const auto out = send(s.conn, kw + "|" + tapid + "|1.2");
    // ASSERT macros return without a value and cannot be used in a function that returns a
    // Session, hence EXPECT followed by an explicit return.
    EXPECT_FALSE(out.empty());
    if (out.empty()) return s;
    const auto f = fields_of(out[0]);
    EXPECT_EQ(f[0], "login") << out[0];
    // A refusal notice has only two fields, so the length is checked before fields 1 and 4 are
    // read.
    if (f.size() >= 5) {
      s.password = f[1];
      s.id = f[4];
    }
    return s;
  }

  // Credential and id go after the request's own fields. The caller writes the separator of its
  // last field: "xiulian|" is sent as "xiulian||credential|id", with one empty field of its own.
  std::vector<std::string> req(const Session& s, const std::string& kw_and_fields) {
    return send(s.conn, kw_and_fields + "|" + s.password + "|" + s.id);
  }

  // The reference is to the game's live state and changes with later requests, so a test that
  // wants a before-and-after comparison has to copy the player. The id must come from a successful
  // login, because stoll throws on an empty text.
  const PlayerData& player(const Session& s) const {
    const PlayerData* p = game->find_player(std::stoll(s.id));
    EXPECT_NE(p, nullptr);
    return *p;
  }

  // Serves tests that care about which messages came and in what order, but not about their
  // contents.
  static std::vector<std::string> keywords(const std::vector<std::string>& texts) {
    std::vector<std::string> k;
    for (const auto& t : texts) k.push_back(fields_of(t)[0]);
    return k;
  }

  ManualClock clock;
  std::unique_ptr<Game> game;
  // A player as the store gives it back: found by the key of its identifier.
  PlayerData stored_player(std::int64_t id, const std::string& tapid, std::int64_t last_seen_ms) {
    return rules::new_player(id, key.of(tapid), last_seen_ms);
  }

  AccountKey key = AccountKey::random();
  std::vector<Outbound> last;
  ConnId next_conn = 1;
};

// --- login and the login chain ------------------------------------------------------------

TEST_F(GameTest, LoginCreatesTheAccountAndSendsTheLoginReplyThenTheInventory) {
  const ConnId c = connect();
  const auto out = send(c, "login|12345678|1.2");
  ASSERT_EQ(out.size(), 2u);
  const auto f = fields_of(out[0]);
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0], "login");
  EXPECT_EQ(f[1].size(), 32u);  // 128-bit credential in hex
  EXPECT_EQ(f[2], "修士1");
  EXPECT_EQ(f[3], "1");  // level
  EXPECT_EQ(f[4], "1");  // id
  EXPECT_EQ(f[5], "0");  // no cultivation
  EXPECT_EQ(f[6], "0");  // auto-battle off
  const auto inv = fields_of(out[1]);
  EXPECT_EQ(inv[0], "getwupin");
  ASSERT_GE(inv.size(), 2u);
  // Field 0 is the keyword; each field after it is one item record of four numbers separated by
  // '['.
  for (std::size_t i = 1; i < inv.size(); ++i) {
    const auto rec = split(inv[i], '[');
    ASSERT_EQ(rec.size(), 4u) << inv[i];
    for (auto v : rec) EXPECT_TRUE(parse_i32(v)) << inv[i];
  }
  ASSERT_NE(game->find_player_by_tapid("12345678"), nullptr);
  EXPECT_EQ(game->player_count(), 1u);
}

TEST_F(GameTest, TheSameIdentifierLogsIntoTheSameAccount) {
  const Session a = login("12345678");
  game->on_disconnect(a.conn);
  const Session b = login("12345678");
  EXPECT_EQ(a.id, b.id);
  EXPECT_TRUE(a.password != b.password);  // no credential in the test output
  EXPECT_EQ(game->player_count(), 1u);
  // An identifier not seen before opens an account of its own.
  const Session c = login("87654321");
  EXPECT_NE(c.id, a.id);
}

TEST_F(GameTest, LoginChainRepliesHaveTheClientsForms) {
  const Session s = login("12345678");
  auto out = req(s, "getwuqi||");
  ASSERT_EQ(out.size(), 1u);
  auto f = fields_of(out[0]);
  EXPECT_EQ(f[0], "getwuqi");
  ASSERT_EQ(f.size(), 3u);  // the starter piece and the trailer with the count
  EXPECT_EQ(split(f[1], '[').size(), 6u) << f[1];
  EXPECT_EQ(f[2], "1");

  out = req(s, "getjineng||");
  ASSERT_EQ(out.size(), 1u);
  f = fields_of(out[0]);
  EXPECT_EQ(f[0], "getjineng");
  ASSERT_GE(f.size(), 3u);
  // The first field is the keyword and the last is the trailer, so only the fields between them
  // are records.
  for (std::size_t i = 1; i + 1 < f.size(); ++i) {
    const auto rec = split(f[i], '[');
    ASSERT_EQ(rec.size(), 4u) << f[i];
    for (auto v : rec) EXPECT_TRUE(parse_i32(v));
  }

  out = req(s, "getpifu||");
  ASSERT_EQ(out.size(), 1u);
  f = fields_of(out[0]);
  EXPECT_EQ(f[0], "getpifu");
  ASSERT_GE(f.size(), 3u);  // the client reads "getpifu" only with 3 fields or more
  for (std::size_t i = 1; i + 1 < f.size(); ++i) {
    const auto rec = split(f[i], '[');
    ASSERT_EQ(rec.size(), 4u) << f[i];
    // Only the first three parts of a portrait record have to be numbers.
    EXPECT_TRUE(parse_i32(rec[0]) && parse_i32(rec[1]) && parse_i32(rec[2]));
  }

  out = req(s, "zhuxian||");
  ASSERT_EQ(out.size(), 1u);
  f = fields_of(out[0]);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0], "zhuxian");
  EXPECT_EQ(f[1], rules::quest_line()[0].title);
  EXPECT_EQ(f[3], "0/1");

  out = req(s, "lixian||");
  // A fresh account has no absence to credit, so the summary comes alone, without a level message
  // behind it.
  ASSERT_EQ(out.size(), 1u);
  f = fields_of(out[0]);
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(f[0], "lixian");
  for (std::size_t i = 1; i < 9; ++i) EXPECT_FALSE(f[i].empty());
}

TEST_F(GameTest, Login2SendsOnlyTheLoginReply) {
  const Session a = login("12345678");
  game->on_disconnect(a.conn);
  const ConnId c = connect();
  const auto out = send(c, "login2|12345678|1.2");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(fields_of(out[0])[0], "login");
  EXPECT_EQ(fields_of(out[0])[4], a.id);
}

// Both the identifier and the version must be right, and the field count exact: a missing version
// is refused as well as an extra field. All attempts share one connection, and none may leave a
// session or an account behind.
TEST_F(GameTest, LoginIsRefusedWithANoticeForBadIdentifiersAndVersions) {
  const ConnId c = connect();
  for (const std::string& bad : std::vector<std::string>{
           "login||1.2", "login|12 34|1.2", "login|12345678|1.1", "login|12345678|",
           "login|12345678", "login", "login|12345678|1.2|extra",
           "login2|" + std::string(100, '1') + "|1.2", "login|修仙|1.2"}) {
    const auto out = send(c, bad);
    ASSERT_EQ(out.size(), 1u) << bad;
    EXPECT_EQ(fields_of(out[0])[0], "xinxi") << bad;
    EXPECT_EQ(fields_of(out[0]).size(), 2u);
    EXPECT_FALSE(game->session(c)) << bad;
  }
  EXPECT_EQ(game->player_count(), 0u);
  const auto out = send(c, "login|12345678|1.1");
  EXPECT_NE(out[0].find("1.2"), std::string::npos);  // says which version is wanted
}

TEST_F(GameTest, EachLoginHandsOutANewCredentialBoundToTheConnection) {
  const Session a = login("12345678");
  const Session b = login("12345678", a.conn);  // again on the same connection
  EXPECT_TRUE(a.password != b.password);        // no credential in the test output
  // The old credential no longer works.
  EXPECT_TRUE(send(a.conn, "zhuxian|||" + a.password + "|" + a.id).empty());
  // The same request in the same shape is answered with the new credential, which shows that the
  // silence above is due to the old one.
  EXPECT_FALSE(req(b, "zhuxian||").empty());
}

// An account has one session at a time. The older connection gets a notice and from then on is
// treated like one that has not logged in.
TEST_F(GameTest, ALoginElsewhereEndsTheOlderSession) {
  const Session a = login("12345678");
  const ConnId c2 = connect();
  last.clear();
  game->on_message(c2, "login|12345678|1.2", last);
  // The older connection no longer holds a session at this point, so texts_for() leaves out
  // broadcasts and the notice must have been addressed to it directly.
  const auto to_old = texts_for(a.conn);
  ASSERT_EQ(to_old.size(), 1u);
  EXPECT_EQ(fields_of(to_old[0])[0], "xinxi");
  EXPECT_FALSE(game->session(a.conn));
  EXPECT_TRUE(req(a, "zhuxian||").empty());
  EXPECT_EQ(game->session_count(), 1u);
}

// --- session checks --------------------------------------------------------------------------

TEST_F(GameTest, RequestsWithoutAMatchingSessionAreIgnoredAndChangeNothing) {
  const Session a = login("11111111");
  const Session b = login("22222222");
  // Long enough for a cycle to be due, so that a request let through by mistake would be credited
  // and show up in the comparison at the end.
  clock.advance(10000);
  // These have to be copies, since player() returns the live state.
  const PlayerData a0 = player(a);
  const PlayerData b0 = player(b);

  const ConnId stranger = connect();
  // No session on the connection at all, even with a valid credential of another connection.
  EXPECT_TRUE(send(stranger, "xiulian||" + a.password + "|" + a.id).empty());
  // Forged credential.
  EXPECT_TRUE(send(a.conn, "xiulian||00000000000000000000000000000000|" + a.id).empty());
  // Own credential with another player's id.
  EXPECT_TRUE(send(a.conn, "xiulian||" + a.password + "|" + b.id).empty());
  // Another player's credential and id from this connection.
  EXPECT_TRUE(send(a.conn, "xiulian||" + b.password + "|" + b.id).empty());
  EXPECT_TRUE(send(a.conn, "change_name|坏人|" + b.password + "|" + b.id).empty());
  // Missing fields: keyword, credential, id with no own field.
  EXPECT_TRUE(send(a.conn, "xiulian|" + a.password + "|" + a.id).empty());
  EXPECT_TRUE(send(a.conn, "xiulian").empty());
  EXPECT_TRUE(send(a.conn, "").empty());
  // Credential in the wrong place.
  EXPECT_TRUE(send(a.conn, "xiulian|" + a.password + "|" + a.id + "|").empty());
  // Case matters.
  EXPECT_TRUE(send(a.conn, "xiulian||" + a.password + "|" + a.id + "x").empty());

  EXPECT_EQ(player(a).jy, a0.jy);
  EXPECT_EQ(player(a).cycles, a0.cycles);
  EXPECT_EQ(player(b).jy, b0.jy);
  EXPECT_EQ(player(b).name, b0.name);
}

// Runs accepted, unknown and rejected requests with logging at its most talkative used here, then
// searches the captured text for the credential, the identifier and the made-up credential.
TEST_F(GameTest, TheCredentialAndIdentifierAreNeverLogged) {
  const LogLevel before = log_level();
  set_log_level(LogLevel::debug);
  testing::internal::CaptureStderr();
  // The login happens after the capture starts, so the lines written for it are searched too.
  const Session a = login("31415926");
  req(a, "xiulian|");
  req(a, "qiandao|");
  req(a, "nonsense|x");
  send(a.conn, "xiulian||" + std::string(32, 'f') + "|" + a.id);
  send(a.conn, "xiulian||" + a.password + "|999");
  const ConnId other = connect();
  send(other, "xiulian||" + a.password + "|" + a.id);
  send(other, "login|31415926|0.9");
  // The credential where the keyword goes, with a valid session and without one.
  send(a.conn, a.password + "|x|" + a.password + "|" + a.id);
  // Here the credential sits inside a longer keyword, so hiding only an exact match would not be
  // enough.
  send(a.conn, "x" + a.password + "y|x|" + a.password + "|999");
  game->on_disconnect(a.conn);
  const std::string log = testing::internal::GetCapturedStderr();
  // The level is global to the process and is put back for the tests that follow.
  set_log_level(before);
  // An empty capture would let the searches below succeed without having examined anything.
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find(a.password), std::string::npos);
  EXPECT_EQ(log.find("31415926"), std::string::npos);
  EXPECT_EQ(log.find(std::string(32, 'f')), std::string::npos);
}

// --- cultivation -----------------------------------------------------------------------------

TEST_F(GameTest, CultivationIsCreditedAtThePaceAndEarlyRequestsGetBushi) {
  const Session s = login("12345678");
  clock.advance(rules::kCycleMs);
  auto out = req(s, "xiulian|");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "xiulian|10|10|0");  // points, gain, bonus
  EXPECT_EQ(player(s).jy, 10);

  // At once again: nothing gained, "bushi" re-arms the client.
  out = req(s, "xiulian|");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "bushi");
  EXPECT_EQ(player(s).jy, 10);

  // The early request above did not restart the wait. It still runs from the credited cycle, so
  // kCycleMinMs - 1 is refused and one more millisecond is enough.
  clock.advance(rules::kCycleMinMs - 1);
  EXPECT_EQ(req(s, "xiulian|"), (std::vector<std::string>{"bushi"}));
  EXPECT_EQ(player(s).jy, 10);

  clock.advance(1);  // kCycleMinMs after the last credited cycle
  out = req(s, "xiulian|");
  ASSERT_GE(out.size(), 2u);
  // The second gain brings the points to 10 + 10 = 20, which is what level 1 needs, so the level
  // rises and the points start again at 0.
  EXPECT_EQ(out[0], "jingjie|2");
  EXPECT_EQ(out[1], "xiulian|0|10|0");
  EXPECT_EQ(player(s).level, 2);
}

TEST_F(GameTest, TheFirstCycleAfterLoginWaitsForThePaceToo) {
  const Session s = login("12345678");
  // Login starts the wait, so logging in does not bring a cycle with it.
  EXPECT_EQ(req(s, "xiulian|"), (std::vector<std::string>{"bushi"}));
  clock.advance(rules::kCycleMs);
  EXPECT_EQ(fields_of(req(s, "xiulian|")[0])[0], "xiulian");
}

TEST_F(GameTest, SpamGainsNoMoreThanThePace) {
  const Session s = login("12345678");
  int credited = 0;
  for (int i = 0; i < 600; ++i) {  // one request each 100 ms for a minute
    clock.advance(100);
    for (const auto& m : req(s, "xiulian|"))
      if (fields_of(m)[0] == "xiulian") ++credited;
  }
  // The minute can hold at most one cycle per kCycleMinMs. The lower bound uses the normal pace
  // kCycleMs and allows one cycle less for the stretch left unfinished at the end.
  EXPECT_LE(credited, 60000 / rules::kCycleMinMs);
  EXPECT_GE(credited, 60000 / rules::kCycleMs - 1);
}

TEST_F(GameTest, FastModeRelaxesThePace) {
  make(/*fast=*/true);
  const Session s = login("12345678");
  for (int i = 0; i < 5; ++i) {
    // The clock stands still here, yet all five cycles count. Level and quest messages may come
    // along with the reply, so it is searched for by keyword and not by position.
    const auto k = keywords(req(s, "xiulian|"));
    EXPECT_NE(std::find(k.begin(), k.end(), "xiulian"), k.end());
  }
  EXPECT_EQ(player(s).cycles, 5);
}

// The wall clock may be stepped back (NTP, a restored VM): cultivation, the flood guard and
// the chat limit carry on from the new time rather than waiting for the old one.
TEST_F(GameTest, AClockSteppedBackFreezesNothing) {
  const Session s = login("12345678");
  clock.advance(rules::kCycleMs);
  ASSERT_EQ(fields_of(req(s, "xiulian|")[0])[0], "xiulian");
  ASSERT_EQ(fields_of(req(s, "lt_send|hi")[0])[0], "chat");
  clock.advance(-3600 * 1000);
  // One message of the burst was spent before the clock went back, so kChatBurst - 1 more use it
  // up and the next one is refused.
  for (int i = 1; i < rules::kChatBurst; ++i) req(s, "lt_send|hi");
  ASSERT_EQ(fields_of(req(s, "lt_send|hi")[0])[0], "xinxi");
  // One refill period counted from the earlier time is enough to allow a message, although the
  // clock is still almost an hour behind the first one.
  clock.advance(rules::kChatRefillMs);
  EXPECT_EQ(fields_of(req(s, "lt_send|hi")[0])[0], "chat");
  int answered = 0;
  for (int i = 0; i < 100; ++i) {  // a request each 100 ms, well inside the flood guard
    clock.advance(100);
    if (!req(s, "zhuxian||").empty()) ++answered;
  }
  EXPECT_EQ(answered, 100);
  // More than ten seconds have passed since the step back, so a cycle is due by the new time and
  // brings the total to two.
  const auto k = keywords(req(s, "xiulian|"));
  EXPECT_NE(std::find(k.begin(), k.end(), "xiulian"), k.end());
  EXPECT_EQ(player(s).cycles, 2);
}

TEST_F(GameTest, LevelUpSendsJingjieBeforeTheCultivationReply) {
  const Session s = login("12345678");
  clock.advance(5000);
  req(s, "xiulian|");
  clock.advance(5000);
  const auto out = req(s, "xiulian|");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "jingjie|2");
  EXPECT_EQ(out[1], "xiulian|0|10|0");
  EXPECT_EQ(player(s).level, 2);
}

TEST_F(GameTest, TheTenthLevelWaitsForTheTribulation) {
  PlayerData p = stored_player(1, "12345678", clock.now_ms());
  // The player stands 5 points below the full bar of level 10, so a single cycle fills it. The
  // surplus is dropped and the level stays at 10.
  p.level = 10;
  p.jy = rules::need_jy(10) - 5;
  // A step past the last quest means that all are done, which keeps quest messages out of the
  // replies compared below.
  p.quest_step = static_cast<std::int32_t>(rules::quest_line().size());
  make(false, {p});
  const Session s = login("12345678");
  clock.advance(5000);
  auto out = req(s, "xiulian|");
  EXPECT_EQ(keywords(out), (std::vector<std::string>{"xinxi", "xiulian"}));
  EXPECT_EQ(player(s).level, 10);
  EXPECT_EQ(player(s).jy, rules::need_jy(10));
  clock.advance(5000);
  out = req(s, "xiulian|");  // the bottleneck notice comes once
  EXPECT_EQ(keywords(out), (std::vector<std::string>{"xiulian"}));
  EXPECT_EQ(player(s).jy, rules::need_jy(10));
}

// --- offline gains ---------------------------------------------------------------------------

TEST_F(GameTest, OfflineGainsFollowTheAbsence) {
  // Ten minutes: 125 cycles, short of the bottleneck at level 10.
  make(false, {stored_player(1, "12345678", clock.now_ms() - 600 * 1000)});
  const Session s = login("12345678");
  const auto out = req(s, "lixian||");
  ASSERT_GE(out.size(), 1u);
  const auto f = fields_of(out[0]);
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(static_cast<int>(std::strtof(f[5].c_str(), nullptr) * 4.8f), 600);
  // 125 cycles from level 1: the same as cultivating them one by one.
  PlayerData ref = rules::new_player(1, "x", 0);
  std::int64_t gained = 0;
  for (int i = 0; i < 125; ++i) {
    const auto g = rules::speed(ref, 0).gain();
    gained += g;
    rules::add_cultivation(ref, g);
  }
  EXPECT_EQ(f[6], std::to_string(gained));
  EXPECT_EQ(player(s).level, ref.level);
  EXPECT_EQ(player(s).jy, ref.jy);
  ASSERT_GE(out.size(), 2u);
  EXPECT_LT(ref.level, 10);
  EXPECT_EQ(out[1], "jingjie|" + std::to_string(ref.level));
  // The quest's cycle steps count offline cycles as cultivation.
  EXPECT_EQ(player(s).cycles, 125);

  // Granted once per login.
  const auto again = req(s, "lixian||");
  EXPECT_EQ(again[0], "lixian|0|0|0|0|0|0|0|0");
  EXPECT_EQ(player(s).jy, ref.jy);
  EXPECT_EQ(player(s).cycles, 125);
}

TEST_F(GameTest, OfflineGainsAreCapped) {
  const std::int64_t day = 24 * 3600 * 1000LL;
  make(false, {stored_player(1, "12345678", clock.now_ms() - 3 * day)});
  const Session s = login("12345678");
  const auto f = fields_of(req(s, "lixian||")[0]);
  // Three days are 259200 s, but the summary must report no more than the cap.
  EXPECT_EQ(static_cast<int>(std::strtof(f[5].c_str(), nullptr) * 4.8f), rules::kOfflineCapSeconds);
}

// The summary tells what was taken in, not what the absence would have given without the
// tribulation's bottleneck.
TEST_F(GameTest, OfflineGainsStopAtTheBottleneck) {
  // From 30 points below level 10 the hour first fills those 30 and then the bar of level 10,
  // where it stops. The reported gain is the sum of both parts, and the rest of the hour is lost.
  PlayerData p = stored_player(1, "12345678", clock.now_ms() - 3600 * 1000);
  p.level = 9;
  p.jy = rules::need_jy(9) - 30;
  make(false, {p});
  const Session s = login("12345678");
  const auto out = req(s, "lixian||");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(fields_of(out[0])[6], std::to_string(30 + rules::need_jy(10)));
  EXPECT_EQ(out[1], "jingjie|10");
  EXPECT_EQ(player(s).level, 10);
  EXPECT_EQ(player(s).jy, rules::need_jy(10));
}

// Two ways to get nothing: an absence of 30 s is too short, and a login2 counts as a reconnect
// even after an hour away.
TEST_F(GameTest, NoOfflineGainsForAShortAbsenceOrAReconnect) {
  make(false, {stored_player(1, "12345678", clock.now_ms() - 30 * 1000)});
  Session s = login("12345678");
  EXPECT_EQ(req(s, "lixian||")[0], "lixian|0|0|0|0|0|0|0|0");
  game->on_disconnect(s.conn);
  clock.advance(3600 * 1000);
  s = login("12345678", 0, "login2");
  EXPECT_EQ(req(s, "lixian||")[0], "lixian|0|0|0|0|0|0|0|0");
}

TEST_F(GameTest, OnlineTimeDoesNotCountAsOffline) {
  const Session s = login("12345678");
  // These 500 s online must not be added to the ten minutes that follow: the summary has to say
  // 600, not 1100.
  for (int i = 0; i < 100; ++i) {
    clock.advance(5000);
    req(s, "xiulian|");
  }
  game->on_disconnect(s.conn);
  clock.advance(10 * 60 * 1000);
  const Session t = login("12345678");
  const auto f = fields_of(req(t, "lixian||")[0]);
  EXPECT_EQ(static_cast<int>(std::strtof(f[5].c_str(), nullptr) * 4.8f), 600);
}

// --- quests ----------------------------------------------------------------------------------

TEST_F(GameTest, TheFirstQuestIsDoneWithTheFirstCycleAndPaysWhenClaimed) {
  const Session s = login("12345678");
  clock.advance(5000);
  auto out = req(s, "xiulian|");
  // The quest at its full progress and a notice follow the cultivation reply; the reward waits.
  EXPECT_EQ(keywords(out), (std::vector<std::string>{"xiulian", "zhuxian", "xinxi"}));
  EXPECT_EQ(fields_of(out[1])[3], "1/1");
  // Full progress alone moves nothing on: the quest step and the item count stay until
  // renwu_lingqu claims the reward, which then turns 1000 into 1100.
  EXPECT_EQ(player(s).quest_step, 0);
  EXPECT_EQ(player(s).items[0].count, 1000);
  out = req(s, "renwu_lingqu|");
  EXPECT_EQ(out[0], "wupin_add2|0|100|0");
  // The last message of a claim already shows the quest that follows.
  EXPECT_EQ(fields_of(out.back())[1], rules::quest_line()[1].title);
  EXPECT_EQ(player(s).quest_step, 1);
  EXPECT_EQ(player(s).items[0].count, 1100);
}

// Rename and chat happen while the first quest is still open and count all the same when their
// turn comes. Each claim settles one quest, so four requests are needed.
TEST_F(GameTest, QuestsAlreadyMetAreClaimedInARow) {
  const Session s = login("12345678");
  req(s, "change_name|张三");
  req(s, "lt_send|你好");
  // Two cycles reach level 2 and two more are not enough for level 3, so the fifth quest stays
  // open at 2/3.
  for (int i = 0; i < 4; ++i) {
    clock.advance(5000);
    req(s, "xiulian|");
  }
  // Quests 0 (a cycle), 1 (level 2), 2 (rename), 3 (chat) are done; 4 wants level 3.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(keywords(req(s, "renwu_lingqu|"))[1], "renwu_lingqu");
  EXPECT_EQ(player(s).quest_step, 4);
  const auto f = fields_of(req(s, "zhuxian||")[0]);
  EXPECT_EQ(f[1], rules::quest_line()[4].title);
  EXPECT_EQ(f[3], "2/3");
}

// --- rename and portrait ---------------------------------------------------------------------

TEST_F(GameTest, RenameAcceptsAValidUniqueName) {
  const Session s = login("12345678");
  EXPECT_EQ(req(s, "change_name|张三"), (std::vector<std::string>{"change_name|张三"}));
  EXPECT_EQ(player(s).name, "张三");
  game->on_disconnect(s.conn);
  // The name has to come back in the reply to a new login, which shows that it belongs to the
  // account and not to the session.
  const auto out = send(connect(), "login|12345678|1.2");
  EXPECT_EQ(fields_of(out[0])[2], "张三");
}

TEST_F(GameTest, RenameRefusalsComeAsNotices) {
  const Session a = login("11111111");
  const Session b = login("22222222");
  ASSERT_EQ(req(a, "change_name|张三")[0], "change_name|张三");
  // The list covers a name already taken, an empty one, one that is too long, control and markup
  // characters, the form of the default names, blanks only, an invisible character, broken UTF-8
  // and the '[' that separates parts of a record.
  for (const std::string& bad : std::vector<std::string>{
           "张三", "", "十三个字的名字十三个字的名", "a\tb", "<b>x</b>", "修士5", "  ",
           std::string("a\xE2\x80\x8B", 4), "\xFF\xFE", "a[1"}) {
    const auto out = req(b, "change_name|" + bad);
    ASSERT_EQ(out.size(), 1u) << bad;
    EXPECT_EQ(fields_of(out[0])[0], "xinxi") << bad;
    EXPECT_EQ(player(b).name, "修士2") << bad;
  }
  // Own current name.
  EXPECT_EQ(fields_of(req(a, "change_name|张三")[0])[0], "xinxi");
  // Once a name is given up it is free again.
  ASSERT_EQ(req(a, "change_name|李四")[0], "change_name|李四");
  // Names are compared with those in use now, so a name its owner has given up can be taken by
  // someone else.
  EXPECT_EQ(req(b, "change_name|张三")[0], "change_name|张三");
}

TEST_F(GameTest, PortraitChoice) {
  const Session s = login("12345678");
  EXPECT_EQ(req(s, "touxiang_xz|2"), (std::vector<std::string>{"touxiang_xz|2"}));
  EXPECT_EQ(player(s).touxiang, 2);
  // The values are below and above the range, not a number, empty, a fraction and too large for a
  // 32-bit integer. Each is refused with one notice and the earlier choice stays.
  for (const std::string bad : {"-1", "9", "x", "", "2.5", "99999999999999"}) {
    const auto out = req(s, "touxiang_xz|" + bad);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(fields_of(out[0])[0], "xinxi") << bad;
    EXPECT_EQ(player(s).touxiang, 2);
  }
}

// --- chat ------------------------------------------------------------------------------------

TEST_F(GameTest, ChatGoesToEveryLoggedInPlayerTheSenderIncluded) {
  const Session a = login("11111111");
  const Session b = login("22222222");
  // This connection never logs in, so the broadcast must not reach it.
  const ConnId lurker = connect();
  req(a, "change_name|张三");
  const auto out = req(a, "lt_send|大家好");
  EXPECT_EQ(out, (std::vector<std::string>{"chat|张三|大家好|1"}));
  // No second request is sent here; the text is picked from the outbound messages of the same chat
  // line.
  EXPECT_EQ(texts_for(b.conn), (std::vector<std::string>{"chat|张三|大家好|1"}));
  EXPECT_TRUE(texts_for(lurker).empty());
}

TEST_F(GameTest, ChatTextIsCheckedAndRateLimited) {
  const Session a = login("11111111");
  // The limit is 100 characters, with 101 refused and 100 accepted.
  EXPECT_EQ(fields_of(req(a, "lt_send|" + std::string(101, 'x'))[0])[0], "xinxi");
  EXPECT_EQ(req(a, "lt_send|" + std::string(100, 'x'))[0],
            "chat|修士1|" + std::string(100, 'x') + "|1");
  EXPECT_EQ(fields_of(req(a, "lt_send|")[0])[0], "xinxi");
  EXPECT_EQ(fields_of(req(a, "lt_send|\x01\x02")[0])[0], "xinxi");
  // Rich-text brackets cannot restyle the other screens.
  EXPECT_EQ(req(a, "lt_send|<color=red>x")[0], "chat|修士1|＜color=red＞x|1");
  // The burst allows five (two above), then one per refill period.
  int sent = 0;
  for (int i = 0; i < 10; ++i)
    if (fields_of(req(a, "lt_send|hi")[0])[0] == "chat") ++sent;
  // Only the two accepted messages above came off the burst. The ones refused for their text cost
  // nothing, otherwise fewer would get through here.
  EXPECT_EQ(sent, rules::kChatBurst - 2);
  EXPECT_EQ(fields_of(req(a, "lt_send|hi")[0])[0], "xinxi");
  clock.advance(rules::kChatRefillMs);
  EXPECT_EQ(fields_of(req(a, "lt_send|hi")[0])[0], "chat");
}

// Characters that draw nothing but could reverse or hide the text around them on another
// player's screen: bidirectional controls, zero-width marks, other format characters.
TEST_F(GameTest, ChatLosesInvisibleCharactersBeforeAnyoneSeesIt) {
  const Session a = login("11111111");
  const Session b = login("22222222");
  req(a, "change_name|张三");
  struct Case {
    const char* sent;
    const char* shown;  // nullptr: refused as empty
  };
  const Case cases[] = {
      {"ab\u202E\u202Dcd", "abcd"},                // right-to-left and left-to-right override
      {"\u202Aa\u202B\u202Cb", "ab"},              // embeddings and their pop
      {"\u2066x\u2067y\u2068z\u2069", "xyz"},      // isolates
      {"a\u200B\u200C\u200D\u200E\u200Fb", "ab"},  // zero-width and direction marks
      {"\uFEFFa\u2060b", "ab"},                    // byte-order mark, word joiner
      {"a\u00ADb\u061Cc\u180Ed", "abcd"},          // soft hyphen, Arabic letter mark, Mongolian
      {"a\U000E0001\U000E0041b\U0001D173", "ab"},  // tags, musical format characters
      {"a\u2028b\u2029c", "abc"},                  // line and paragraph separators
      {"\u202E\u200B\uFEFF", nullptr},             // nothing visible left
      {"café\u3000道友 \u200A!", "café\u3000道友 \u200A!"},  // visible spaces and letters stay
  };
  for (const Case& c : cases) {
    clock.advance(rules::kChatRefillMs * rules::kChatBurst);
    const auto mine = req(a, std::string("lt_send|") + c.sent);
    ASSERT_FALSE(mine.empty()) << c.sent;
    if (c.shown == nullptr) {
      EXPECT_EQ(mine[0], "xinxi|聊天内容不能为空") << c.sent;
      EXPECT_TRUE(texts_for(b.conn).empty()) << c.sent;
      continue;
    }
    const std::string line = std::string("chat|张三|") + c.shown + "|1";
    EXPECT_EQ(mine[0], line) << c.sent;
    EXPECT_EQ(texts_for(b.conn), (std::vector<std::string>{line})) << c.sent;
  }
}

// --- everything else -------------------------------------------------------------------------

TEST_F(GameTest, EveryRequestOfTheProtocolHasItsRule) {
  const Session s = login("12345678");
  // The skill bar is answered by its own rule, not "此功能尚未开放": outside a battle, refused.
  EXPECT_EQ(req(s, "jineng_send|1"), (std::vector<std::string>{"xinxi|当前不在战斗中"}));
}

// Such requests get no answer at all, not even a notice, although the session is valid. Keywords
// are case-sensitive, and an overlong one is dropped in the same way.
TEST_F(GameTest, UnknownKeywordsAreIgnored) {
  const Session s = login("12345678");
  EXPECT_TRUE(req(s, "XIULIAN|").empty());
  EXPECT_TRUE(req(s, "12|").empty());
  EXPECT_TRUE(req(s, std::string(5000, 'k') + "|").empty());
}

TEST_F(GameTest, ChangesAreHandedToStorageOnce) {
  const Session s = login("12345678");
  // Taking the changes also clears them, so a caller must store what it receives: the second call
  // returns nothing. A new account is handed over with all its parts marked.
  auto dirty = game->take_dirty();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0].parts, static_cast<unsigned>(kDirtyAll));
  EXPECT_TRUE(game->take_dirty().empty());
  clock.advance(5000);
  req(s, "xiulian|");
  dirty = game->take_dirty();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0].data.jy, 10);
  // Only this bit is tested, because a request may mark other parts as well.
  EXPECT_TRUE(dirty[0].parts & kDirtyCore);
  req(s, "renwu_lingqu|");
  dirty = game->take_dirty();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_TRUE(dirty[0].parts & kDirtyItems);  // the quest reward
}

// A commit that replies wait for takes the players with a real change; a cultivation cycle is
// progress and waits for the timed save of everyone dirty.
TEST_F(GameTest, ACommitThatRepliesWaitForTakesOnlyRealChanges) {
  const Session s = login("12345678");
  const Session other = login("87654321");
  game->take_dirty();
  EXPECT_EQ(game->change_batch(s.conn), 1u);  // the new account, in the batch just taken
  clock.advance(5000);
  const auto changes = game->changes();
  req(s, "xiulian|");
  req(other, "xiulian|");
  EXPECT_EQ(game->changes(), changes);
  EXPECT_TRUE(game->take_dirty(/*changes_only=*/true).empty());
  req(s, "change_name|新名");
  EXPECT_GT(game->changes(), changes);
  EXPECT_EQ(game->change_batch(s.conn), game->next_batch());
  auto taken = game->take_dirty(/*changes_only=*/true);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].data.name, "新名");
  EXPECT_EQ(taken[0].data.jy, 10);  // with the cycle before it
  EXPECT_EQ(game->change_batch(s.conn), 2u);
  EXPECT_EQ(game->change_batch(other.conn), 1u);
  taken = game->take_dirty();  // the rest: the other player's cycle, once
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].data.jy, 10);
  EXPECT_NE(taken[0].data.name, "新名");
  EXPECT_TRUE(game->take_dirty().empty());
}

// Random garbage from a logged-in connection and from a stranger never reaches the other
// player's state and never crashes.
TEST_F(GameTest, GarbageNeverTouchesAnotherPlayer) {
  const Session a = login("11111111");
  const Session b = login("22222222");
  const ConnId stranger = connect();
  // A copy of the untouched player, to be compared once the garbage has been sent.
  const PlayerData b0 = player(b);
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  const std::vector<std::string> kws = {
      "xiulian", "login",        "login2",   "change_name", "lt_send", "touxiang_xz",
      "lixian",  "zhuxian",      "getwuqi",  "getpifu",     "qiandao", "",
      "x",       "getjineng",    "shiyong",  "xilian",      "tunshi",  "dele_tunshi",
      "dazao",   "suoding_send", "chuan_xie"};
  // Real credentials and ids of both players are mixed with long texts, raw bytes, negative
  // numbers and numbers that overflow, so that some requests pass the first checks and get further
  // into the game.
  auto random_field = [&]() -> std::string {
    switch (rng() % 10) {
      case 0:
        return "";
      case 1:
        return a.password;
      case 2:
        return b.password;
      case 3:
        return a.id;
      case 4:
        return b.id;
      case 5:
        return std::to_string(static_cast<int>(rng()));
      case 6:
        return std::string(rng() % 3000, static_cast<char>('a' + rng() % 26));
      case 7: {
        std::string s;
        for (unsigned i = rng() % 20; i > 0; --i) s.push_back(static_cast<char>(rng() % 256));
        return s;
      }
      case 8:
        return std::to_string(rng() % 12);  // ids and indices the player may hold
      default:
        return "99999999999999999999999";
    }
  };
  for (int i = 0; i < 20000; ++i) {
    std::string m = kws[rng() % kws.size()];
    // Between none and five fields follow the keyword, so both too short and too long requests
    // occur.
    for (unsigned k = rng() % 6; k > 0; --k) m.append("|").append(random_field());
    std::erase(m, ';');
    // Odd rounds come from the logged-in player and even rounds from the connection that starts
    // without a session.
    const ConnId c = (i % 2) ? a.conn : stranger;
    // The stranger must not log into b's account: keep its logins on other identifiers.
    if (c == stranger && (m.find("22222222") != std::string::npos)) continue;
    // A login to the other account from this connection would end that player's session, which the
    // last checks need to find intact.
    if (c == a.conn && m.find("22222222") != std::string::npos) continue;
    last.clear();
    game->on_message(c, m, last);
    // Steps of 0 to 199 ms let requests arrive both too early and in time for the pace and rate
    // limits.
    clock.advance(static_cast<std::int64_t>(rng() % 200));
  }
  const PlayerData& b1 = player(b);
  EXPECT_EQ(b1.name, b0.name);
  EXPECT_EQ(b1.level, b0.level);
  EXPECT_EQ(b1.jy, b0.jy);
  EXPECT_EQ(b1.touxiang, b0.touxiang);
  EXPECT_EQ(b1.cycles, b0.cycles);
  EXPECT_EQ(b1.quest_step, b0.quest_step);
  EXPECT_EQ(b1.items.size(), b0.items.size());
  ASSERT_TRUE(game->session(b.conn));
  // The same credential after all rounds shows that nobody logged into this account in the
  // meantime. The comparison is wrapped in EXPECT_TRUE so that a failure does not print the
  // credential.
  EXPECT_TRUE(game->session(b.conn)->credential == b.password);
}

}  // namespace
}  // namespace xxs
