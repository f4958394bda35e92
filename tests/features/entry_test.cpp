// The entry scene's login routine, played through the scripted providers as the console would:
// each service call waits until the test completes it, and the completion runs on the next step.
#include <gtest/gtest.h>

#include "app/game.h"
#include "core/game_config.h"
#include "data/globle.h"
#include "engine/group.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "entry/begin.h"
#include "entry/scripted.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kOpenId = "oAbC-12_x.y+z=/Q9";

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_game();
    globle::reset_for_tests();
    entry::install_providers("scripted", "none");
    rt.prefs = &prefs;
    rt.log().set_stderr_enabled(false);
    rt.log().add_receiver([this](const std::string& text, const std::string&, eng::LogType t) {
      logs.push_back({t, text, {}});
    });
    // Scene loads are recorded, not carried out, so the entry scene stays to be looked at.
    rt.set_scene_factory([this](std::string_view name) -> std::unique_ptr<eng::Scene> {
      loaded.emplace_back(name);
      throw std::runtime_error("recorded");
    });
  }
  void TearDown() override { entry::install_providers("none", "none"); }

  // The entry scene with its status line, start button, login art and music.
  void open(bool denglu, bool shiming) {
    auto s = std::make_unique<eng::Scene>("begin");
    eng::Object& root = s->root();
    status = root.create_child("status")->add<eng::Text>();
    eng::Object* start = root.create_child("start");
    start->add<eng::Image>();
    button = start->add<eng::Button>();
    eng::Object* art = root.create_child("art");
    art->add<eng::Image>();
    art_group = art->add<eng::CanvasGroup>();
    auto* b = root.create_child("controller")->add<begin>();
    b->tetx_loginff = status;
    b->but = start;
    b->image_Z = art;
    b->denglu = denglu;
    b->shiming = shiming;
    controller = b;
    rt.set_scene(std::move(s));
    rt.step();  // wake and start
  }

  void tap() { rt.tap(*button); }
  void step() { rt.step(); }
  entry::ScriptedLogin& login() {
    return dynamic_cast<entry::ScriptedLogin&>(*entry::services().login);
  }
  entry::ScriptedCompliance& kit() {
    return dynamic_cast<entry::ScriptedCompliance&>(*entry::services().compliance);
  }
  // Tap, successful login and the profile with `open_id`, each completion on its own step.
  void log_in(const std::string& open_id = kOpenId) {
    tap();
    login().complete_login({entry::LoginOutcome::Kind::success, 0, {}});
    step();
    login().complete_profile({true, open_id, {}});
    step();
  }
  bool logged(std::string_view text) const {
    for (auto& e : logs)
      if (e.text == text) return true;
    return false;
  }
  // No log entry carries the open identifier.
  void expect_identifier_kept_secret() const {
    for (auto& e : logs) EXPECT_EQ(e.text.find(kOpenId), std::string::npos) << e.text;
  }

  support::TempDir dir;
  eng::Prefs prefs{dir.path()};
  eng::Runtime rt;
  std::vector<eng::LogEntry> logs;
  std::vector<std::string> loaded;
  eng::Text* status = nullptr;
  eng::Button* button = nullptr;
  eng::CanvasGroup* art_group = nullptr;
  begin* controller = nullptr;
};

TEST_F(EntryTest, WithoutTheCheckTheMainSceneLoadsOnceAfterTheProfile) {
  open(true, false);
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(art_group->alpha, 1);
  tap();
  EXPECT_EQ(login().status()["initialised"], 1);
  // The start button is off while the routine runs: a second tap changes nothing.
  EXPECT_FALSE(button->interactable);
  EXPECT_FALSE(eng::can_tap(button->object()));
  tap();
  EXPECT_EQ(login().status()["initialised"], 1);
  login().complete_login({entry::LoginOutcome::Kind::success, 0, {}});
  EXPECT_EQ(status->text, "");  // delivered on the next step, not at once
  step();
  EXPECT_EQ(status->text, "登陆成功");
  EXPECT_EQ(login().status()["profile_waiting"], true);
  login().complete_profile({true, kOpenId, {}});
  step();
  EXPECT_EQ(status->text, "等待实名验证");
  EXPECT_EQ(globle::tapid, kOpenId);
  EXPECT_EQ(loaded, std::vector<std::string>{"zhuye"});
  EXPECT_EQ(kit().status()["initialised"], 0);
  EXPECT_TRUE(logged("profile received"));
  expect_identifier_kept_secret();
  EXPECT_FALSE(prefs.has_key("tapid"));  // the store keeps only a locally made identifier
}

TEST_F(EntryTest, ComplianceVerdicts) {
  struct Case {
    int32_t code;
    int32_t age;
    const char* status;
    bool enters;
  };
  const Case cases[] = {
      {500, 8, "玩家年龄:8", true},
      {1000, 18, "退出账号", false},
      {1001, 18, "点击切换账号按钮", false},
      {1030, 12, "未成年玩家无法进入游戏", false},
      {1095, 12, "未成年允许游戏弹窗", false},
      {9002, 18, "实名过程中点击了关闭实名窗", false},
      {7, 18, "等待实名验证", false},  // any other code leaves the line as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    loaded.clear();
    logs.clear();
    open(true, true);
    kit().set_age_limit(16);
    log_in();
    EXPECT_EQ(status->text, "等待实名验证");
    EXPECT_EQ(kit().status()["started"], 1);
    EXPECT_EQ(kit().status()["account_given"], true);
    EXPECT_EQ(controller->ageRange, 16);  // read right after the kit starts
    EXPECT_TRUE(controller->shiming1);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(button->interactable);
    kit().set_age_limit(c.age);
    kit().deliver_result(c.code);
    step();
    EXPECT_EQ(status->text, c.status);
    EXPECT_EQ(loaded, c.enters ? std::vector<std::string>{"zhuye"} : std::vector<std::string>{});
    EXPECT_EQ(kit().status()["entered"], c.enters ? 1 : 0);
    if (!c.enters) {
      // The player stays and may tap again: a new login starts.
      EXPECT_TRUE(button->interactable);
      tap();
      EXPECT_EQ(login().status()["login_waiting"], true);
    }
    expect_identifier_kept_secret();
    entry::install_providers("scripted", "none");  // a fresh kit for the next case
  }
}

TEST_F(EntryTest, LoginOutcomes) {
  struct Case {
    entry::LoginOutcome outcome;
    const char* status;
    const char* debug_line;  // nullptr: none expected
    bool asks_profile;
  };
  const Case cases[] = {
      {{entry::LoginOutcome::Kind::success, 0, {}}, "登陆成功", nullptr, true},
      // The service's own error: shown and logged, and the profile is still asked for.
      {{entry::LoginOutcome::Kind::service_error, 1001, "网络异常"},
       "网络异常",
       "encounter exception:1001 message:网络异常",
       true},
      {{entry::LoginOutcome::Kind::service_error, -3, ""},
       "",
       "encounter exception:-3 message:",
       true},
      // Any other failure ends the routine.
      {{entry::LoginOutcome::Kind::other_error, 0, "cancelled"}, "之前", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    logs.clear();
    open(true, false);
    status->text = "之前";
    tap();
    login().complete_login(c.outcome);
    step();
    EXPECT_EQ(status->text, c.status);
    if (c.debug_line) {
      EXPECT_TRUE(logged(c.debug_line));
    }
    EXPECT_EQ(login().status()["profile_waiting"], c.asks_profile);
    EXPECT_EQ(button->interactable, !c.asks_profile);
    entry::install_providers("scripted", "none");
  }
}

TEST_F(EntryTest, AFailedProfileEndsSilentlyAndTheButtonWorksAgain) {
  open(true, true);
  tap();
  login().complete_login({entry::LoginOutcome::Kind::service_error, 5, "已登录"});
  step();
  login().complete_profile({false, {}, "token expired"});
  step();
  EXPECT_EQ(status->text, "已登录");
  EXPECT_TRUE(logged("profile request failed: token expired"));
  EXPECT_TRUE(globle::tapid.empty());
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(kit().status()["initialised"], 0);
  EXPECT_TRUE(button->interactable);
  tap();
  EXPECT_EQ(login().status()["login_waiting"], true);
  EXPECT_EQ(login().status()["initialised"], 2);
}

TEST_F(EntryTest, AMalformedOpenIdentifierIsNeitherUsedNorShown) {
  for (const std::string& bad :
       {std::string(), std::string(65, 'a'), std::string("a b"), std::string("修仙"),
        std::string("id|1.2;login"), std::string("a\nb")}) {
    SCOPED_TRACE(bad);
    logs.clear();
    open(true, true);
    log_in(bad);
    EXPECT_EQ(status->text, "登录失败:账号标识无效");
    EXPECT_TRUE(globle::tapid.empty());
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(kit().status()["initialised"], 0);
    EXPECT_TRUE(button->interactable);
    for (auto& e : logs) {
      if (!bad.empty()) {
        EXPECT_EQ(e.text.find(bad), std::string::npos) << e.text;
      }
    }
  }
  // The longest accepted form still goes through.
  open(true, false);
  log_in(std::string(64, 'Z'));
  EXPECT_EQ(loaded, std::vector<std::string>{"zhuye"});
}

TEST_F(EntryTest, ACompletionAfterTheSceneEndedIsDropped) {
  open(true, false);
  tap();
  rt.set_scene(nullptr);
  login().complete_login({entry::LoginOutcome::Kind::success, 0, {}});
  step();
  EXPECT_EQ(login().status()["profile_waiting"], false);
  EXPECT_TRUE(loaded.empty());
}

TEST_F(EntryTest, WithoutALoginServiceTheStartButtonEntersWithTheLocalAccount) {
  entry::install_providers("none", "none");
  open(true, false);
  EXPECT_EQ(status->text, entry::kLoginUnavailable);
  EXPECT_TRUE(loaded.empty());
  tap();
  step();
  EXPECT_EQ(loaded, std::vector<std::string>{"zhuye"});
  ASSERT_TRUE(prefs.has_key("tapid"));
  EXPECT_EQ(globle::tapid, prefs.get_string("tapid"));
  EXPECT_EQ(art_group->alpha, 0);
}

TEST(NoneProviders, AnswerThatTheServicesAreNotInThisBuild) {
  eng::Runtime rt;
  entry::install_providers("none", "none");
  entry::Services& s = entry::services();
  EXPECT_FALSE(s.login->available());
  std::vector<std::string> seen;
  s.login->log_in([&](const entry::LoginOutcome& r) {
    EXPECT_EQ(r.kind, entry::LoginOutcome::Kind::service_error);
    seen.push_back(r.message);
  });
  s.login->fetch_profile([&](const entry::ProfileOutcome& p) {
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.open_id.empty());
    seen.push_back("profile failed");
  });
  s.ads->initialise([&](bool ok, const std::string& m) {
    EXPECT_FALSE(ok);
    seen.push_back(m);
  });
  EXPECT_TRUE(seen.empty());  // nothing answers before the main thread's task queue runs
  rt.run_posted();
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(entry::kLoginUnavailable), "profile failed",
                                            std::string(entry::kAdsUnavailable)}));
  EXPECT_THROW(entry::install_providers("real", "none"), std::invalid_argument);
}

}  // namespace
