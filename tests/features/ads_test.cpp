// Rewarded ads on the main screen, through the scripted ad provider: the panel's controls, each
// callback's status line and log line, the loaded ad's life, and callbacks off the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/lookup.h"
#include "entry/ads.h"
#include "entry/scripted.h"
#include "support/game_scene.h"

namespace {

using support::GameScene;
using Listener = entry::ScriptedAds::Listener;

// Runs the game against the scripted ad provider and keeps what it logs. Tests tap the real
// buttons, fire provider callbacks by hand, step the runtime and then compare the status text, the
// captured log and the provider's own record of the ad.
class AdsTest : public ::testing::Test {
 protected:
  // The provider is installed before the game starts. Waiting for the login request matters to the
  // test that compares message counts: arriving late, it would look like something a callback had
  // sent.
  void SetUp() override {
    entry::install_providers("none", "scripted");
    g.rt.log().add_receiver([this](const std::string& text, const std::string&, eng::LogType t) {
      logs.push_back({t, text, {}});
    });
    g.start();
    ASSERT_TRUE(g.peer.wait_connection());
    ASSERT_TRUE(g.peer.wait_for_message(1));  // the login request
  }
  // The provider is held outside the fixture, so it is taken out again for the tests that follow.
  void TearDown() override { entry::install_providers("none", "none"); }

  // The cast is to a reference, so it throws if another kind of provider is installed rather than
  // handing out a null. It works between SetUp and TearDown.
  entry::ScriptedAds& ads() { return dynamic_cast<entry::ScriptedAds&>(*entry::services().ads); }
  eng::Object& button(size_t n) { return *g.scene->slots.get("button", n); }
  void tap(eng::Object& o) { g.rt.tap(*o.get<eng::Button>()); }
  std::string information() { return g.scene->slots.get("information")->get<eng::Text>()->text; }
  float alpha(eng::Object& o) { return o.get<eng::CanvasGroup>()->alpha; }
  // Opens the offer (which asks for an ad) and lets the service deliver one.
  void load() {
    tap(button(94));
    // False delivers an ordinary ad, which the game keeps; true raises the express callback, which
    // the table below expects to change nothing.
    ads().load_succeeds(false);
    g.step();
  }
  // This is a snapshot, not a live view, so tests call it again after each action. It still
  // describes the last ad after the game has let go of it.
  nlohmann::json ad() { return ads().status()["ad"]; }

  // Declared before the game scene and so destroyed after it: the log receiver registered in SetUp
  // writes here for as long as the runtime can log.
  std::vector<eng::LogEntry> logs;
  GameScene g;
};

TEST_F(AdsTest, TheOfferOpensLoadsWithTheRequestAndCloses) {
  // Taken as a baseline because starting the game may already have played something; the tap must
  // add exactly one.
  const int plays = g.controller->music->play_count();
  tap(button(94));
  EXPECT_EQ(alpha(button(95)), 1);
  EXPECT_EQ(g.controller->music->play_count(), plays + 1);
  const nlohmann::json s = ads().status();
  EXPECT_EQ(s["loads"], 1);
  EXPECT_EQ(s["loaders"], 1);
  EXPECT_EQ(s["permission_requests"], 1);
  // The whole request is compared, so an added, missing or altered field fails. Its on_main_thread
  // flag is what the last test assumes a service may ignore.
  EXPECT_EQ(s["last_request"], nlohmann::json::parse(R"({"code_id":"","support_deep_link":true,
      "image_size":[1080,1920],"user_id":"user123","media_extra":"media_extra",
      "orientation":"horizontal","on_main_thread":true})"));
  tap(g.button2(93));
  EXPECT_EQ(alpha(button(95)), 0);
  // The loader is made once and kept.
  tap(button(94));
  EXPECT_EQ(ads().status()["loaders"], 1);
  EXPECT_EQ(ads().status()["loads"], 2);
}

// One ad stays loaded while the table fires one callback after another at it. A null status means
// the text must keep its sentinel, and a null log means that nothing may be logged.
TEST_F(AdsTest, EachCallbackWritesItsStatusLineAndLogLine) {
  using L = entry::AdInteractionListener;
  using D = entry::AdDownloadListener;
  using T = eng::LogType;
  struct Case {
    const char* name;
    std::function<void(entry::ScriptedAds&)> fire;
    const char* status;  // nullptr: the line stays as it was
    const char* log;     // nullptr: nothing logged
    T type;
  };
  // Turns a listener method without arguments into a case's action, so that the table can name
  // methods directly. Callbacks with arguments need a lambda of their own.
  auto main = [](void (L::*m)()) {
    return [m](entry::ScriptedAds& a) { a.interaction(Listener::main, [m](L& l) { (l.*m)(); }); };
  };
  // The same for the ad's second listener, whose status and log lines carry the prefix "again".
  auto again = [](void (L::*m)()) {
    return [m](entry::ScriptedAds& a) { a.interaction(Listener::again, [m](L& l) { (l.*m)(); }); };
  };
  // The download listener exists once per ad, so there is no choice of listener to pass on.
  auto download = [](void (D::*m)()) {
    return [m](entry::ScriptedAds& a) { a.download([m](D& l) { (l.*m)(); }); };
  };
  const Case cases[] = {
      {"load error", [](auto& a) { a.load_error(40020, "no fill"); }, "广告加载失败,请稍后再试",
       "OnRewardError: no fill  on main thread: True", T::Error},
      {"cached", [](auto& a) { a.video_cached(false); }, "广告就绪:可以观看", nullptr, T::Debug},
      {"cached with the ad", [](auto& a) { a.video_cached(true); }, nullptr,
       "OnRewardVideoCached RewardVideoAd ad on main thread: True", T::Debug},
      {"express loaded", [](auto& a) { a.load_succeeds(true); }, nullptr, nullptr, T::Debug},
      {"shown", main(&L::on_ad_show), "rewardVideoAd show",
       "rewardVideoAd show  on main thread: True", T::Debug},
      {"bar click", main(&L::on_ad_video_bar_click), "rewardVideoAd bar click",
       "rewardVideoAd bar click  on main thread: True", T::Debug},
      {"skipped", main(&L::on_video_skip), "rewardVideoAd skip",
       "rewardVideoAd skip  on main thread: True", T::Debug},
      {"complete", main(&L::on_video_complete), "rewardVideoAd complete",
       "rewardVideoAd complete  on main thread: True", T::Debug},
      {"video error", main(&L::on_video_error), "rewardVideoAd error",
       "rewardVideoAd error  on main thread: True", T::Error},
      {"verify",
       [](auto& a) {
         // The status line shows all five values, while the log line leaves out the type and the
         // proposal.
         a.interaction(Listener::main, [](L& l) { l.on_reward_verify(true, 10, "灵石", 0, 1.5f); });
       },
       "verify:True amount:10 name:灵石 rewardType:0 rewardPropose:1.5",
       "rewardVideoAd verify:True amount:10 name:灵石 on main thread: True", T::Debug},
      {"arrived",
       [](auto& a) {
         // This listener only logs the arrival; its "again" counterpart writes the same line to
         // the status text too.
         a.interaction(Listener::main, [](L& l) { l.on_reward_arrived(true, 0, "{\"k\":1}"); });
       },
       nullptr, "OnRewardArrived verify:True rewardType:0 extraInfo:{\"k\":1} on main thread: True",
       T::Debug},
      {"again shown", again(&L::on_ad_show), "again rewardVideoAd show",
       "again rewardVideoAd show  on main thread: True", T::Debug},
      {"again bar click", again(&L::on_ad_video_bar_click), "again rewardVideoAd bar click",
       "again rewardVideoAd bar click  on main thread: True", T::Debug},
      {"again skipped", again(&L::on_video_skip), "again rewardVideoAd skip",
       "again rewardVideoAd skip  on main thread: True", T::Debug},
      {"again complete", again(&L::on_video_complete), "again rewardVideoAd complete",
       "again rewardVideoAd complete  on main thread: True", T::Debug},
      {"again video error", again(&L::on_video_error), "again rewardVideoAd error",
       "again rewardVideoAd error  on main thread: True", T::Error},
      {"again verify",
       [](auto& a) {
         // The proposal 0.25, like 1.5 above, is exact in binary, so the printed text has no
         // rounding digits.
         a.interaction(Listener::again, [](L& l) { l.on_reward_verify(false, 3, "", 7, 0.25f); });
       },
       "again verify:False amount:3 name: rewardType:7 rewardPropose:0.25",
       "again rewardVideoAd verify:False amount:3 name: on main thread: True", T::Debug},
      {"again arrived",
       [](auto& a) {
         // A missing extra info prints as nothing between its label and the thread note.
         a.interaction(Listener::again, [](L& l) { l.on_reward_arrived(false, 2, std::nullopt); });
       },
       "again OnRewardArrived verify:False rewardType:2 extraInfo: on main thread: True",
       "again OnRewardArrived verify:False rewardType:2 extraInfo: on main thread: True", T::Debug},
      {"again closed", again(&L::on_ad_close), nullptr, nullptr, T::Debug},
      {"download idle", download(&D::on_idle), nullptr, nullptr, T::Debug},
      {"download active", download(&D::on_download_active), "下载中，点击下载区域暂停",
       "下载中，点击下载区域暂停  on main thread: True", T::Debug},
      {"download paused", download(&D::on_download_paused), "下载暂停，点击下载区域继续",
       "下载暂停，点击下载区域继续   on main thread: True", T::Debug},
      {"download failed", download(&D::on_download_failed), "下载失败，点击下载区域重新下载",
       "下载失败，点击下载区域重新下载  on main thread: True", T::Error},
      {"download finished", download(&D::on_download_finished), "下载完成",
       "下载完成  on main thread: True", T::Debug},
      {"installed", download(&D::on_installed), "安装完成，点击下载区域打开",
       "安装完成，点击下载区域打开  on main thread: True", T::Debug},
  };
  // The interaction and download listeners belong to an ad, so one must be loaded before the cases
  // can fire them.
  load();
  const size_t sent = g.peer.received().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentinel and the emptied log are renewed per case, so a line left by the previous
    // callback cannot pass for this one's.
    g.scene->slots.get("information")->get<eng::Text>()->text = "before";
    logs.clear();
    c.fire(ads());
    g.step();
    EXPECT_EQ(information(), c.status ? c.status : "before");
    if (c.log) {
      // Asserted rather than expected, because the next checks read the first entry.
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0].text, c.log);
      EXPECT_EQ(logs[0].type, c.type);
    } else {
      // The streamed text is evaluated only when the check fails, and then there is an entry to
      // read.
      EXPECT_TRUE(logs.empty()) << logs[0].text;
    }
    // None of them touches the loaded ad, and a reward sends nothing.
    EXPECT_EQ(g.controller->rewardAd != nullptr, true);
  }
  EXPECT_EQ(g.peer.received().size(), sent);
}

TEST_F(AdsTest, ShowingWithoutALoadedAdSaysSo) {
  tap(g.button2(101));
  EXPECT_EQ(information(), "广告未加载,刷新一下");
  // Guards the reads of the last entry below, which would be undefined on an empty log.
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().text, "请先加载广告");
  EXPECT_EQ(logs.back().type, eng::LogType::Error);
  // Requested but not yet delivered is not loaded either.
  tap(button(94));
  information().clear();
  tap(g.button2(101));
  EXPECT_EQ(information(), "广告未加载,刷新一下");
}

TEST_F(AdsTest, ClosingTheShownAdClearsIt) {
  load();
  ASSERT_NE(g.controller->rewardAd, nullptr);
  // Taking an ad over means attaching all three listeners and reading its extra info once; the
  // scripted ad records each of these.
  EXPECT_EQ(ad()["interaction_listener"], true);
  EXPECT_EQ(ad()["again_listener"], true);
  EXPECT_EQ(ad()["download_listener"], true);
  EXPECT_EQ(ad()["extra_reads"], 1);
  tap(g.button2(101));
  EXPECT_EQ(ad()["shows"], 1);
  // Only a close from the main listener clears the ad; the table above shows that a close from the
  // "again" listener leaves it in place.
  ads().interaction(Listener::main, [](entry::AdInteractionListener& l) { l.on_ad_close(); });
  g.step();
  EXPECT_EQ(g.controller->rewardAd, nullptr);
  EXPECT_EQ(ad()["released"], true);
  tap(g.button2(101));
  EXPECT_EQ(information(), "广告未加载,刷新一下");
  // The count stays at 1, so the second tap was answered by the game without reaching the released
  // ad.
  EXPECT_EQ(ad()["shows"], 1);
}

TEST_F(AdsTest, ANewLoadReleasesTheAdItReplaces) {
  load();
  // The provider numbers its ads as it delivers them, which tells a replacement from the ad before
  // it: 1, then 2, then 3.
  EXPECT_EQ(ad()["serial"], 1);
  tap(button(94));
  // The old ad goes as soon as a new one is requested, not when it arrives, so in between there is
  // nothing to show.
  EXPECT_EQ(g.controller->rewardAd, nullptr);
  EXPECT_EQ(ad()["released"], true);
  ads().load_succeeds(false);
  g.step();
  EXPECT_EQ(ad()["serial"], 2);
  EXPECT_EQ(ad()["released"], false);
  // A second ad arriving on the same request replaces the held one the same way.
  std::shared_ptr<entry::RewardAd> second = g.controller->rewardAd;
  ads().load_succeeds(false);
  g.step();
  // The test's own pointer keeps the replaced ad alive, so the new one cannot reuse its address
  // and the comparison is sound.
  EXPECT_NE(g.controller->rewardAd, second);
  EXPECT_EQ(ad()["serial"], 3);
  g.controller->DisposeAds();
  EXPECT_EQ(g.controller->rewardAd, nullptr);
}

// A loader and an ad that hand the game's listeners to the test, which calls them from another
// thread, as a service that ignored the request to call back on the main thread would.
struct CapturingLoader : entry::AdLoader {
  std::shared_ptr<entry::AdLoadListener> listener;
  void load_reward_ad(const entry::AdSlot&, std::shared_ptr<entry::AdLoadListener> l,
                      bool) override {
    // Nothing is delivered from here; the test decides when, and on which thread, the listener
    // hears of a result.
    listener = std::move(l);
  }
};

// Keeps the main interaction listener alone and ignores the other two, which the test does not
// call.
struct CapturingAd : entry::RewardAd {
  std::string media_extra_info() override { return {}; }
  void set_interaction_listener(std::shared_ptr<entry::AdInteractionListener> l, bool) override {
    listener = std::move(l);
  }
  void set_again_interaction_listener(std::shared_ptr<entry::AdInteractionListener>,
                                      bool) override {}
  void set_download_listener(std::shared_ptr<entry::AdDownloadListener>, bool) override {}
  void show() override {}
  void release() override {}
  std::shared_ptr<entry::AdInteractionListener> listener;
};

// Each callback checks the thread it runs on. Away from the main thread it may log but must leave
// the widgets and the held ad alone, except that a loaded ad is queued for the next step.
TEST_F(AdsTest, OffTheMainThreadCallbacksOnlyLogAndALoadedAdIsHandedOver) {
  auto loader = std::make_shared<CapturingLoader>();
  // The game makes a loader once and then keeps it, so one put in place before the first tap is
  // the one it uses.
  g.controller->adNative = loader;
  tap(button(94));
  ASSERT_NE(loader->listener, nullptr);
  // A reference to the widget's own text, so the later checks see any write made in the meantime.
  std::string& text = g.scene->slots.get("information")->get<eng::Text>()->text;
  text = "before";
  auto ad = std::make_shared<CapturingAd>();
  // Joining at once means the callbacks have finished before anything is checked, and the two
  // threads do not touch the scene at the same time.
  std::thread([&] {
    loader->listener->on_video_cached();
    loader->listener->on_error(1, "late");
    loader->listener->on_ad_loaded(ad);
  }).join();
  EXPECT_EQ(text, "before");
  EXPECT_EQ(g.controller->rewardAd, nullptr);  // the ad waits for the main thread
  g.step();
  ASSERT_EQ(g.controller->rewardAd, ad);
  ASSERT_NE(ad->listener, nullptr);  // handled whole: its close can clear it
  std::thread([&] {
    ad->listener->on_ad_show();
    ad->listener->on_ad_close();
  }).join();
  // The step gives queued work its chance to run, so the unchanged text and ad show that the
  // callbacks were dropped and not merely postponed.
  g.step();
  EXPECT_EQ(text, "before");
  EXPECT_EQ(g.controller->rewardAd, ad);  // a close off the main thread changes nothing
  // The lines are searched for one by one, so their order and any other entries do not matter.
  std::vector<std::string> lines;
  for (auto& e : logs) lines.push_back(e.text);
  for (const char* line :
       {"OnRewardError: late  on main thread: False", "rewardVideoAd show  on main thread: False",
        "rewardVideoAd close  on main thread: False"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  ad->listener->on_ad_close();  // on the main thread the same close clears it
  // No step comes before this check: on the main thread the close takes effect within the call.
  EXPECT_EQ(g.controller->rewardAd, nullptr);
}

}  // namespace
