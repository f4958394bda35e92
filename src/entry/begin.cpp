#include "entry/begin.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/game_config.h"
#include "data/globle.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "ui/panels.h"

int32_t begin::draw_identifier() {
  constexpr uint32_t lo = 11111111, span = 99999999 - 11111111;
  // Rejection sampling keeps the draw uniform over the range.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % span;
  for (;;) {
    uint32_t r = 0;
    ssize_t n = getrandom(&r, sizeof r, 0);
    if (n != static_cast<ssize_t>(sizeof r)) {
      if (n < 0 && errno == EINTR) continue;
      throw std::runtime_error(std::string("secure random source failed: ") + std::strerror(errno));
    }
    if (r < limit) return static_cast<int32_t>(lo + r % span);
  }
}

void begin::remap(const eng::CloneMap& m) {
  tetx_loginff = m.map(tetx_loginff);
  zhujiemian_s = m.map(zhujiemian_s);
  but = m.map(but);
  image_Z = m.map(image_Z);
}

void begin::start() {
  eng::Runtime& rt = *eng::Runtime::current();
  if (but)
    if (auto* b = but->get<eng::Button>()) b->add_listener([this] { click(); });
  if (!denglu) {
    if (image_Z) Veil_image_dis(image_Z, 0);
    eng::Prefs* p = rt.prefs;
    if (p && p->has_key("tapid")) {
      globle::tapid = p->get_string("tapid");
    } else {
      globle::tapid = std::to_string(draw_identifier());
      if (p) {
        p->set_string("tapid", globle::tapid);
        p->save();
      }
    }
    rt.load_scene("zhuye");
  }
  if (rt.prefs && rt.prefs->has_key("soundZ")) {
    if (zhujiemian_s) zhujiemian_s->volume = rt.prefs->get_float("soundZ");
  } else {
    rt.log().debug("没找到");
  }
}

void begin::click() {
  // The account-login SDK is not part of this build; the start button says so.
  if (tetx_loginff) tetx_loginff->text = "登录服务不可用";
}

void register_begin() {
  eng::BehaviourRegistry::add("begin", [](const eng::FieldReader& r) {
    auto b = std::make_unique<begin>();
    b->tetx_loginff = r.get_component<eng::Text>("tetx_loginff");
    b->zhujiemian_s = r.get_component<eng::AudioSource>("zhujiemian_s");
    b->but = r.get_object("but");
    b->denglu = game_config().denglu;
    b->shiming = game_config().shiming;
    b->image_Z = r.get_object("image_Z");
    return b;
  });
}
