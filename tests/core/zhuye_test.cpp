/*
 * Drives the game controller step by step against a fake peer and checks what goes out on the
 * link, what the player sees and how errors surface. Messages enter through handle() or inbound(),
 * a step lets the controller take them, and the tests then read its public state, the scene's
 * images and texts, or what the peer received. Two dispatch tests work on the keyword table
 * without a scene. The last group cuts the link, or never provides a peer, and follows the
 * controller through waiting, retrying and logging in again. Since the peer receives
 * asynchronously, a test waits for an expected message before reading it.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "core/dispatch.h"
#include "engine/group.h"
#include "engine/lookup.h"
#include "support/game_scene.h"

namespace {

using support::GameScene;
// Stands for the credential that a login reply hands out. Requests sent after that reply must
// carry it, while the error panel must never show it, so one distinctive text serves both
// searches.
constexpr const char* kSecret = "tok-9f8e7d";

// Matches a whole message, not a part of it, and looks just at what has arrived so far, without
// waiting.
bool has_message(const std::vector<std::string>& got, const std::string& want) {
  for (auto& m : got)
    if (m == want) return true;
  return false;
}

TEST(Dispatch, CatalogueHoldsExactlyTheInboundKeywordsOnce) {
  // A set folds duplicates together, so a keyword listed twice would bring the size below the
  // expected number. The next test also fixes the table's own length at 107, which together rules
  // out repeats.
  std::set<std::string_view> unique(dispatch::kInboundKeywords.begin(),
                                    dispatch::kInboundKeywords.end());
  EXPECT_EQ(unique.size(), 107u);
  register_game();
  for (auto k : dispatch::registered()) EXPECT_TRUE(dispatch::in_catalogue(k)) << k;
  // Differs from the catalogued "login" in case alone, so this also pins that keywords are
  // compared case-sensitively when a handler is added.
  EXPECT_THROW(dispatch::add("Login", nullptr), std::invalid_argument);
}

// The inbound catalogue in test order, written out here so that a misspelt or missing keyword
// in the dispatch table cannot pass unnoticed (a handler registered under the same typo would).
constexpr std::string_view kCatalogue[] = {"login",
                                           "jingjie",
                                           "xiulian",
                                           "bushi",
                                           "fabaoXl",
                                           "wupin_add2",
                                           "wupin_add",
                                           "jineng_add",
                                           "jineng_add2",
                                           "wupin_jian",
                                           "getwupin",
                                           "getwuqi",
                                           "getjineng",
                                           "getpifu",
                                           "lixian",
                                           "zhuxian",
                                           "wuqi_xianqing",
                                           "dazao_zhuansheng",
                                           "xinxi",
                                           "wuqi_add",
                                           "pifu_add",
                                           "wuqi_chushou",
                                           "suoding_send",
                                           "wuqi_xilian",
                                           "chuan_xie",
                                           "ss_js",
                                           "ss_a",
                                           "ss_a2",
                                           "ss_aw",
                                           "ss_b",
                                           "ss_rep",
                                           "xianmeng_no",
                                           "xianmeng_yes",
                                           "xianmeng_yes2",
                                           "lmxq_get",
                                           "tuichu_xm",
                                           "chat",
                                           "linggen_get",
                                           "jineng_shiyong",
                                           "jineng_shengji",
                                           "get_tian",
                                           "get_tian2",
                                           "zt_send",
                                           "shouhuo",
                                           "liandan_send",
                                           "get_liandan",
                                           "shuxing_get",
                                           "dujie_send",
                                           "xwdan",
                                           "jsdan",
                                           "addxl_get",
                                           "qiandao",
                                           "getmijing",
                                           "paihang",
                                           "qiuyuan_ph",
                                           "paihang2",
                                           "renwu_lingqu",
                                           "jiaru_xianmeng",
                                           "get_xm_fb",
                                           "jjc_get",
                                           "change_name",
                                           "touxiang_xz",
                                           "youjian_get",
                                           "lingqu_youjian",
                                           "pifu_dianji",
                                           "dele_tunshi",
                                           "shuaxin_pf",
                                           "pifu_chuanxie",
                                           "tunshi",
                                           "get_tunshi",
                                           "xingxiang_sx",
                                           "pifu_cname",
                                           "fenjie_pifu",
                                           "tuoguan",
                                           "mojieBoss_get_n",
                                           "mojieBoss_get_y",
                                           "send_mjlevel",
                                           "dazao_fb",
                                           "get_fabao",
                                           "fabao_xq",
                                           "fabao_cn",
                                           "get_fabaoXx",
                                           "get_fabaoXx2",
                                           "chuandai_fabao",
                                           "fabao_shengji",
                                           "fabao_fenjie",
                                           "shengji_sx",
                                           "get_zengyi",
                                           "zengyi_sx",
                                           "mijing_ff",
                                           "daolv_get0",
                                           "daolv_get1",
                                           "daolv_get2",
                                           "daolv_xq",
                                           "jiaotan",
                                           "songli",
                                           "duxiu",
                                           "paiyoujienan",
                                           "shuangxiu",
                                           "get_lingchi",
                                           "zhuansheng_get",
                                           "liji_zhuansheng",
                                           "xuexi_jineng",
                                           "chongzhi_jineng",
                                           "hdsd_goumai",
                                           "get_zhekou",
                                           "liulian"};

// Compares position by position, so two swapped keywords fail here although a set comparison would
// accept them.
TEST(Dispatch, TableKeywordsAreTheCatalogueInTestOrder) {
  ASSERT_EQ(std::size(kCatalogue), 107u);
  // Must be fatal: the loop below indexes both arrays with one counter and would read past the end
  // of a shorter table.
  ASSERT_EQ(dispatch::kInboundKeywords.size(), std::size(kCatalogue));
  for (size_t i = 0; i < std::size(kCatalogue); ++i)
    EXPECT_EQ(dispatch::kInboundKeywords[i], kCatalogue[i]) << "test " << i;
  register_game();
  // Checks one direction: whatever is registered must be listed. A listed keyword without a
  // handler does not fail this test.
  const std::set<std::string_view> listed(std::begin(kCatalogue), std::end(kCatalogue));
  for (auto k : dispatch::registered())
    EXPECT_TRUE(listed.count(k)) << "outside the catalogue: " << k;
}

// Gives each test a fresh scene that has started and whose connection the peer has accepted. The
// assertion in SetUp is fatal, so a test body does not run without that connection.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.start();
    ASSERT_TRUE(g.peer.wait_connection());
  }
  // Fields are separated by "|": after the keyword come the credential, the name and four numbers.
  // The 7 comes back as the last field of later requests, as in "xiulian||<credential>|7".
  std::string login_reply() { return std::string("login|") + kSecret + "|name|1|7|0|0"; }
  GameScene g;
};

// No login reply has been handled at this point, so the first message can hold no credential from
// the server.
TEST_F(ControllerTest, ConnectsAndSendsTheLoginRequestWithoutCredential) {
  ASSERT_TRUE(g.peer.wait_for_message(1));
  EXPECT_EQ(g.peer.received().front(), "login|12345678|1.2");
}

// Both messages are queued before the first step. Each step must take exactly one, leaving a queue
// of 1 and then 0, and the entries must appear in arrival order.
TEST_F(ControllerTest, HandlesOneMessagePerStepInOrder) {
  g.inbound("xinxi|a");
  g.inbound("xinxi|b");
  g.step();
  EXPECT_EQ(g.controller->link.message.size(), 1u);
  g.step();
  EXPECT_EQ(g.controller->link.message.size(), 0u);
  ASSERT_EQ(g.controller->xinxi_list.size(), 2u);
  EXPECT_EQ(eng::child_text(g.controller->xinxi_list[0], 1)->text, "a");
  EXPECT_EQ(eng::child_text(g.controller->xinxi_list[1], 1)->text, "b");
}

// The count runs once per step, and handle() costs a step too: 1 after the login reply, 101 after
// 100 steps, 102 after "bushi", 249 after 147 more. The next step reaches 250, which sends the
// request, disarms the timer and puts the count back to 0. Had "bushi" restarted the count, the
// value at 102 would already differ.
TEST_F(ControllerTest, CultivationTimerSendsOnce250StepsAfterArmingAndRearmingKeepsCount) {
  g.handle(login_reply());  // arms the timer on this step's stage 5 (count 1)
  ASSERT_TRUE(g.controller->xiu_send);
  g.step(100);
  g.handle("bushi");  // re-arming while counting does not restart the count
  EXPECT_FLOAT_EQ(g.controller->xiu_int, 102);
  g.step(147);
  EXPECT_FLOAT_EQ(g.controller->xiu_int, 249);
  const std::string want = std::string("xiulian||") + kSecret + "|7";
  // Taken one step before the limit, so a request sent early would show up here if it had arrived.
  EXPECT_FALSE(has_message(g.peer.received(), want));
  g.step();
  // Delivery to the peer is asynchronous, so the request is awaited, while the controller's own
  // fields can be read straight after the step.
  ASSERT_TRUE(g.peer.wait_for_message([&](std::string_view m) { return m == want; }).has_value());
  EXPECT_FALSE(g.controller->xiu_send);
  EXPECT_FLOAT_EQ(g.controller->xiu_int, 0);
  EXPECT_FLOAT_EQ(g.image(0).fill(), 1);
  // Image 37 filled with image 0 and is emptied on the next step; no second request.
  EXPECT_FLOAT_EQ(g.image(37).fill(), 1);
  g.step();
  EXPECT_FLOAT_EQ(g.image(37).fill(), 0);
  EXPECT_FLOAT_EQ(g.image(0).fill(), 1);
  // Runs longer than a full 250-step period, so a timer that had stayed armed would have sent a
  // second request by now.
  g.step(300);
  size_t sent = 0;
  for (auto& m : g.peer.received()) sent += m == want;
  EXPECT_EQ(sent, 1u);
}

TEST_F(ControllerTest, AlchemyBarFillsOnThe501stStepAndSendsTheBrew) {
  // A brew started for recipe 3, two batches.
  g.controller->brew_sent = std::make_pair(3, 2);
  // Starts the bar by hand instead of through the alchemy panel. The controller puts this field
  // back to 0 when the brew is finished, which is what ends the loop below.
  g.controller->danyao_start = 1;
  int steps = 0;
  // The bound of 1000 keeps a bar that never finishes from hanging the test; the step count check
  // then fails instead.
  while (g.controller->danyao_start != 0 && steps < 1000) {
    g.step();
    ++steps;
  }
  EXPECT_EQ(steps, 501);
  EXPECT_FLOAT_EQ(g.image(17).fill(), 1);
  // The first 17 characters are exactly "liandan_send|3|2|", that is the keyword, the recipe and
  // the batches taken from brew_sent. The fields after them are left unchecked.
  EXPECT_TRUE(g.peer
                  .wait_for_message(
                      [](std::string_view m) { return m.substr(0, 17) == "liandan_send|3|2|"; })
                  .has_value());
}

// Puts "abc" where a number belongs, at index 3 if the keyword is 0. The panel must name the
// keyword and the offending text and add the request for a screenshot. As players may pass that
// picture on, the credential from field 1 of the same message must stay out of it.
TEST_F(ControllerTest, HandlerErrorShowsThePanelWithTheFailureButNeverTheCredential) {
  g.handle(std::string("login|") + kSecret + "|name|abc|7|0|0");
  auto* group = g.endbutton().get<eng::CanvasGroup>();
  EXPECT_EQ(group->alpha, 1);
  EXPECT_TRUE(group->interactable);
  const std::string& shown = eng::child_text(&g.endbutton(), 0)->text;
  EXPECT_NE(shown.find("login"), std::string::npos);
  EXPECT_NE(shown.find("abc"), std::string::npos);
  EXPECT_NE(shown.find("3"), std::string::npos);
  EXPECT_NE(shown.find("兄弟出错了,烦请您截个图,向作者反馈一下."), std::string::npos);
  EXPECT_TRUE(shown.find(kSecret) == std::string::npos) << "credential on the panel";
  // Fields before the failure stay set; the next message is handled on the next step.
  EXPECT_EQ(globle::username, "name");
  g.handle("xinxi|next");
  EXPECT_EQ(g.controller->xinxi_list.size(), 1u);
  // A tap hides the panel again.
  g.rt.tap(*g.endbutton().get<eng::Button>());
  EXPECT_EQ(group->alpha, 0);
}

// An error written to the log directly, with no exception behind it, must not raise the panel.
TEST_F(ControllerTest, ErrorEntriesThatAreNotExceptionsLeaveThePanelHidden) {
  g.rt.log().error("something odd");
  EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 0);
}

// Each text in the first group must be dropped without a handler error: a keyword in the wrong
// case, a bare number, an empty text, a "getpifu" with one field after it, and a keyword behind a
// space, which is not trimmed. The last two calls show the contrast: "bushi" works without further
// fields, whereas a bare "login" reaches its handler and raises the panel.
TEST_F(ControllerTest, DispatchDropsUnknownAndGuardedTexts) {
  g.handle("LOGIN|x|y|1|2|3|0");
  g.handle("123");
  g.handle("");
  g.handle("getpifu|1");
  g.handle(" xinxi|padded");
  EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_TRUE(g.controller->xinxi_list.empty());
  g.handle("bushi");  // one field is enough
  EXPECT_TRUE(g.controller->xiu_send);
  g.handle("login");  // fails at its first field read
  EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 1);
}

TEST(Volumes, StoredEffectsVolumeZeroMutesTheSevenSourcesAndMovesBar4) {
  GameScene g;
  // Stored before start(), because the controller applies the saved volumes to the sources and
  // bars while starting. "soundA" belongs to the effects and bar 4, "soundB" to the theme and bar
  // 3.
  g.prefs->set_float("soundA", 0);
  g.prefs->set_float("soundB", 0.25f);
  g.start();
  for (const char* n : {"music", "huo", "shengji", "shandian", "chengg", "atk", "rehp"})
    EXPECT_EQ(g.scene->slots.get(n)->get<eng::AudioSource>()->volume, 0) << n;
  EXPECT_EQ(g.scene->slots.get("zhuti2")->get<eng::AudioSource>()->volume, 0.25f);
  EXPECT_EQ(g.scene->slots.get("scrollbar", 4)->get<eng::ScrollBar>()->value(), 0);
  EXPECT_EQ(g.scene->slots.get("scrollbar", 3)->get<eng::ScrollBar>()->value(), 0.25f);
  // Moving bar 3 stores and applies the volume.
  g.scene->slots.get("scrollbar", 3)->get<eng::ScrollBar>()->set_value(0.5f);
  EXPECT_EQ(g.prefs->get_float("soundB"), 0.5f);
  EXPECT_EQ(g.scene->slots.get("zhuti2")->get<eng::AudioSource>()->volume, 0.5f);
}

// No server yet: the start routine runs to its end, the status line says the game is
// connecting, and the error panel stays down; attempts come again with back-off.
TEST(StartRoutine, UnreachableServerIsNoFaultAndTheRestStillStarts) {
  GameScene g(/*connect_to_peer=*/false);
  g.start();
  // Waits until the first attempt has failed, so the checks below see the state between two
  // attempts.
  ASSERT_TRUE(g.step_until([&] { return !g.controller->link.connecting(); }));
  EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 0);
  // These two lists are filled by the start routine, so their contents show that the failed
  // connection did not cut it short.
  EXPECT_FALSE(globle::wupin_gouzao_sz.empty());
  EXPECT_FALSE(g.controller->list_Image_jj.empty());
  EXPECT_EQ(g.controller->lianjie->text, zhuye::kConnecting);
  // The next attempt waits about a second (jitter: at most a fifth either way).
  g.step(39);
  EXPECT_FALSE(g.controller->link.connecting());
  EXPECT_TRUE(g.step_until([&] { return g.controller->link.connecting(); }));
}

// Every wait between attempts stays within the 30 s the README promises, jitter included,
// and starts at about a second, doubling.
TEST(Reconnect, EveryGapIsWithinTheCapWhateverTheJitter) {
  constexpr uint64_t kCap = 30 * eng::Runtime::kStepsPerSecond;
  uint64_t last_base = 0;
  // Forty doublings go far past the cap, so this also covers large failure counts, where an
  // unbounded doubling could overflow or wrap to a short wait.
  for (int failures = 0; failures <= 40; ++failures) {
    const uint64_t base = zhuye::retry_base_steps(failures);
    EXPECT_GE(base, last_base);
    last_base = base;
    const int spread = static_cast<int>(base / 5);
    // Includes values just outside and far outside the allowed spread, since the delay function
    // must keep its result in range for any jitter passed in. At the capped base even a positive
    // jitter within the spread may not lengthen the wait.
    for (int jitter : {-1000000, -spread, 0, spread, spread + 1, 1000000}) {
      const uint64_t d = zhuye::retry_delay_steps(failures, jitter);
      EXPECT_LE(d, kCap) << failures << " failures, jitter " << jitter;
      EXPECT_GE(d, base - base / 5) << failures << " failures, jitter " << jitter;
    }
  }
  EXPECT_EQ(zhuye::retry_base_steps(0), uint64_t{eng::Runtime::kStepsPerSecond});
  EXPECT_EQ(zhuye::retry_base_steps(1), 2u * eng::Runtime::kStepsPerSecond);
  // Plain doubling would give 1024 seconds after ten failures, so the cap must already be in
  // force.
  EXPECT_EQ(zhuye::retry_base_steps(10), kCap);
}

// Offline, the strip across the main screen says so; a tap on it tries again at once.
TEST(Reconnect, ATapOnTheOfflineStripTriesAgainAtOnce) {
  GameScene g(/*connect_to_peer=*/false);
  g.start();
  ASSERT_TRUE(g.step_until([&] { return !g.controller->link.connecting(); }));
  // The controller keeps the status text; the strip that fades and takes taps is that text's
  // parent object.
  eng::Object* strip = g.controller->lianjie->object()->parent();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->get<eng::CanvasGroup>()->alpha, 1);
  EXPECT_TRUE(eng::can_tap(strip));
  g.step();
  // Fatal on purpose: if a timed retry were already under way, the check after the tap would pass
  // without the tap having done anything.
  ASSERT_FALSE(g.controller->link.connecting()) << "the back-off is still running";
  g.rt.tap(*strip->get<eng::Button>());
  // Checked with no step in between, so the attempt must begin within the tap itself.
  EXPECT_TRUE(g.controller->link.connecting());
}

// The link drops mid-play: the player's request is refused with the offline notice and never
// sent; the controller reconnects by itself with "login2", and then requests go out again.
TEST_F(ControllerTest, LostLinkIsRejoinedByItselfAndOfflineRequestsAreRefusedNotQueued) {
  // Handling a login reply is what makes the later reconnection say "login2" instead of "login".
  g.handle(login_reply());
  ASSERT_TRUE(g.peer.wait_for_message(1));
  EXPECT_EQ(g.controller->lianjie->text, "");
  eng::Object* strip = g.controller->lianjie->object()->parent();
  EXPECT_EQ(strip->get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_FALSE(eng::can_tap(strip)) << "a hidden strip must not take taps";
  g.peer.close_connection();
  // The close is noticed asynchronously, so the test waits for the link to report it before taking
  // the step that updates the status line.
  ASSERT_TRUE(g.controller->link.wait_lost(std::chrono::seconds(10)));
  g.step();
  EXPECT_EQ(g.controller->lianjie->text, zhuye::kConnecting);

  g.controller->input(1).text = "新名字";
  g.rt.tap(*g.button2(19).get<eng::Button>());  // change_name
  ASSERT_FALSE(g.controller->xinxi_list.empty());
  // The refusal appears as the newest entry of the message list, and the error panel stays hidden
  // because being offline is not a handler failure.
  EXPECT_EQ(eng::child_text(g.controller->xinxi_list.back(), 1)->text, zhuye::kOffline);
  EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 0);

  // The tap's send started a reconnection at once (a send on a lost link reconnects).
  ASSERT_TRUE(g.step_until([&] { return g.controller->link.connected(); }));
  // Connected here may come before the peer has taken the connection in.
  ASSERT_TRUE(g.peer.wait_connection(support::FakePeer::kTimeout, 2));
  // The last argument picks the peer's connection, counted from 0, so 1 is the one made after the
  // loss.
  ASSERT_TRUE(g.peer.wait_for_message(1, support::FakePeer::kTimeout, 1));
  // Comparing the whole list shows that the refused name change was not kept and sent along after
  // the login.
  EXPECT_EQ(g.peer.received(1), std::vector<std::string>{"login2|12345678|1.2"});
  EXPECT_EQ(g.controller->lianjie->text, "");
  g.rt.tap(*g.button2(19).get<eng::Button>());
  ASSERT_TRUE(g.peer.wait_for_message(2, support::FakePeer::kTimeout, 1));
  EXPECT_EQ(g.peer.received(1).back(), std::string("change_name|新名字|") + kSecret + "|7");
  // The name change must not have slipped out on the old connection either.
  for (const auto& m : g.peer.received(0)) EXPECT_EQ(m.find("change_name"), std::string::npos);
}

// Lost before any login reply came: the server never ran the login chain, so the controller's
// own reconnection says "login" again; the automatic cultivation request gets no notice.
TEST_F(ControllerTest, ReconnectionBeforeTheFirstLoginReplySendsLoginAgain) {
  ASSERT_TRUE(g.peer.wait_for_message(1));
  g.peer.close_connection();
  ASSERT_TRUE(g.controller->link.wait_lost(std::chrono::seconds(10)));
  // The login goes out on the fixed step that takes the new connection in: keep stepping.
  ASSERT_TRUE(
      g.step_until([&] { return g.peer.connection_count() == 2 && !g.peer.received(1).empty(); }));
  EXPECT_EQ(g.peer.received(1), std::vector<std::string>{"login|12345678|1.2"});
  // An empty list shows that neither the loss nor an automatic request put a notice before the
  // player.
  EXPECT_TRUE(g.controller->xinxi_list.empty());
}

}  // namespace
