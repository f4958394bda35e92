#include "entry/begin.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/game_config.h"
#include "data/globle.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "entry/providers.h"
#include "core/panels.h"

int32_t begin::draw_identifier() {
  // span is 88888888, so r % span is at most 88888887 and the largest result is 99999998.
  constexpr uint32_t lo = 11111111, span = 99999999 - 11111111;
  // Rejection sampling keeps the draw uniform over the range.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % span;
  // limit is 48 * 88888888 = 4266666624, so each remainder has exactly 48 values of r behind it.
  // Values from limit upward, under 1% of draws, are drawn again; keeping them would favour the
  // low identifiers.
  for (;;) {
    uint32_t r = 0;
    ssize_t n = getrandom(&r, sizeof r, 0);
    if (n != static_cast<ssize_t>(sizeof r)) {
      // A signal may interrupt the call before it delivers bytes; that is retried. Other failures
      // throw, so no identifier is made from an unfilled r.
      if (n < 0 && errno == EINTR) continue;
      throw std::runtime_error(std::string("secure random source failed: ") + std::strerror(errno));
    }
    if (r < limit) return static_cast<int32_t>(lo + r % span);
  }
}

// Exchanges the pointers for their counterparts in the clone; otherwise a cloned controller would
// drive the original's button and label.
void begin::remap(const eng::CloneMap& m) {
  tetx_loginff = m.map(tetx_loginff);
  zhujiemian_s = m.map(zhujiemian_s);
  but = m.map(but);
  image_Z = m.map(image_Z);
}

template <class F>
auto begin::while_alive(F f) {
  // Holds a weak reference, so a pending completion doesn't prolong alive_. Once the controller
  // and its token are destroyed, lock() fails and f, with the `this` it captured, isn't run.
  return [alive = std::weak_ptr<int>(alive_), f = std::move(f)](const auto& r) {
    if (alive.lock()) f(r);
  };
}

void begin::set_status(std::string_view s) {
  if (tetx_loginff) tetx_loginff->text = std::string(s);
}

void begin::set_running(bool on) {
  // Needed for the colour as well as for speed: the change below is relative, so a repeated call
  // would dim or brighten the image twice.
  if (on == running_) return;
  running_ = on;
  if (!but) return;
  if (auto* b = but->get<eng::Button>()) b->interactable = !on;
  // Dimmed while it does nothing, so the player sees the tap was taken.
  if (auto* img = but->get<eng::Image>()) {
    // Halving and doubling cancel out, so 0.8 goes to 0.4 and back to 0.8 without storing the
    // original colour. Alpha is left alone.
    const float k = on ? 0.5f : 2.0f;
    img->color = {img->color.r * k, img->color.g * k, img->color.b * k, img->color.a};
  }
}

void begin::enter_with_local_identifier() {
  eng::Runtime& rt = *eng::Runtime::current();
  if (image_Z) Veil_image_dis(image_Z, 0);
  eng::Prefs* p = rt.prefs;
  // A stored identifier is reused, so the player returns to the same account. Without a store a
  // fresh one is drawn on each entry and kept nowhere.
  if (p && p->has_key("tapid")) {
    globle::tapid = p->get_string("tapid");
  } else {
    globle::tapid = std::to_string(draw_identifier());
    if (p) {
      p->set_string("tapid", globle::tapid);
      p->save();
    }
  }
  // Must follow the assignment of globle::tapid, so that the identifier is in place when the main
  // scene starts.
  rt.load_scene("zhuye");
}

void begin::start() {
  eng::Runtime& rt = *eng::Runtime::current();
  if (but)
    if (auto* b = but->get<eng::Button>()) b->add_listener([this] { click(); });
  if (!denglu) {
    enter_with_local_identifier();
  } else if (!entry::services().login->available()) {
    // Asked for the login service, but this build has none: say so; the start button then
    // enters with the local account, so the game stays playable.
    set_status(entry::kLoginUnavailable);
  }
  if (rt.prefs && rt.prefs->has_key("soundZ")) {
    if (zhujiemian_s) zhujiemian_s->volume = rt.prefs->get_float("soundZ");
  } else {
    rt.log().debug("没找到");
  }
}

// Needs services().login to be set. Where the service is unavailable this enters locally and
// leaves running_ true, so a second tap can't load the scene again.
void begin::click() {
  if (running_) return;
  entry::LoginService& login = *entry::services().login;
  set_running(true);
  if (!login.available()) {
    enter_with_local_identifier();
    return;
  }
  login.initialise(game_config().login_client_id);
  login.log_in(while_alive([this](const entry::LoginOutcome& r) { login_done(r); }));
}

// Success and service_error both go on to the profile request, with the button still off;
// other_error ends the routine and turns it back on.
void begin::login_done(const entry::LoginOutcome& r) {
  eng::Runtime& rt = *eng::Runtime::current();
  switch (r.kind) {
    case entry::LoginOutcome::Kind::success:
      set_status("登陆成功");
      break;
    case entry::LoginOutcome::Kind::service_error:
      rt.log().debug("encounter exception:" + std::to_string(r.code) + " message:" + r.message);
      set_status(r.message);
      break;  // an account already signed in may still have a profile
    case entry::LoginOutcome::Kind::other_error:
      rt.log().warning("login failed: " + r.message);
      set_running(false);
      return;
  }
  entry::services().login->fetch_profile(
      while_alive([this](const entry::ProfileOutcome& p) { profile_done(p); }));
}

void begin::profile_done(const entry::ProfileOutcome& r) {
  eng::Runtime& rt = *eng::Runtime::current();
  if (!r.ok) {
    rt.log().error("profile request failed: " + r.error);
    set_running(false);
    return;
  }
  // The open identifier logs the account in: it is checked, never logged or shown.
  if (!entry::valid_open_id(r.open_id)) {
    rt.log().warning("the login service sent a malformed open identifier (" +
                     std::to_string(r.open_id.size()) + " bytes); not used");
    set_status("登录失败:账号标识无效");
    set_running(false);
    return;
  }
  rt.log().debug("profile received");
  set_status("等待实名验证");
  // Assigned after the check, so a malformed identifier leaves the former value untouched;
  // start_up below and the main scene both depend on it.
  globle::tapid = r.open_id;
  if (shiming) {
    entry::ComplianceService& kit = *entry::services().compliance;
    // The result handler is registered before start_up, so an answer given during start_up already
    // finds it. Errors are received by an empty handler.
    kit.initialise(game_config().login_client_id, false, false, false,
                   while_alive([this](const entry::ComplianceResult& c) { compliance_result(c); }),
                   [](const std::string&) {});
    kit.start_up(true, globle::tapid);
    ageRange = kit.current_age_limit();
    shiming1 = true;
  } else {
    rt.load_scene("zhuye");
  }
}

// Code 500 is the one result that enters the game. The others fall through to set_running(false),
// so the player can tap again; a code not listed leaves the status text as it was.
void begin::compliance_result(const entry::ComplianceResult& r) {
  eng::Runtime& rt = *eng::Runtime::current();
  entry::ComplianceService& kit = *entry::services().compliance;
  switch (r.code) {
    case 500:
      set_status("玩家年龄:" + std::to_string(kit.current_age_limit()));
      rt.load_scene("zhuye");
      kit.enter_game();
      return;  // the start button stays off: the main scene is on its way
    case 1000:
      set_status("退出账号");
      break;
    case 1001:
      set_status("点击切换账号按钮");
      break;
    case 1030:
      set_status("未成年玩家无法进入游戏");
      break;
    case 1095:
      set_status("未成年允许游戏弹窗");
      break;
    case 9002:
      set_status("实名过程中点击了关闭实名窗");
      break;
    default:
      break;
  }
  set_running(false);
}

void register_begin() {
  eng::BehaviourRegistry::add("begin", [](const eng::FieldReader& r) {
    auto b = std::make_unique<begin>();
    b->tetx_loginff = r.get_component<eng::Text>("tetx_loginff");
    b->zhujiemian_s = r.get_component<eng::AudioSource>("zhujiemian_s");
    b->but = r.get_object("but");
    // These two switches come from the game configuration, while the object references are read
    // from the scene's fields.
    b->denglu = game_config().denglu;
    b->shiming = game_config().shiming;
    b->image_Z = r.get_object("image_Z");
    return b;
  });
}
