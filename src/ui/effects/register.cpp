/*
 * Turns named scene fields into configured behaviours. Each add call pairs a type name with a fill
 * function, and the registry gets a factory that constructs the component, lets the fill function
 * copy fields from the reader into it, and hands over ownership. Registration itself builds no
 * component, so a name has to be registered before scene data that uses it is loaded.
 */
#include "ui/effects/register.h"

#include <memory>

#include "engine/behaviour.h"
#include "ui/effects/battle_effects.h"
#include "ui/effects/daojishi.h"
#include "ui/effects/glinting.h"
#include "ui/effects/motion.h"
#include "core/text_dis.h"
#include "ui/effects/ui_depth.h"
#include "ui/effects/zhuanpan.h"

namespace {

// T can't be deduced from the arguments, so callers name it; F is deduced from the lambda.
template <class T, class F>
void add(const char* name, F fill) {
  // Captures fill by value because the parameter is gone once add returns, while the factory runs
  // later.
  eng::BehaviourRegistry::add(name, [fill](const eng::FieldReader& r) {
    auto b = std::make_unique<T>();
    fill(*b, r);
    return b;
  });
}

}  // namespace

void register_effect_components() {
  using R = const eng::FieldReader&;
  add<jineng_cd>("jineng_cd", [](jineng_cd& b, R r) {
    b.quan = r.get_component<eng::Image>("quan");
    b.lq = r.get_float("lq", 3);
  });
  add<dead>("dead", [](dead& b, R r) { b.ima = r.get_component<eng::Image>("ima"); });
  add<hong_bai>("hong_bai", [](hong_bai& b, R r) {
    b.ima = r.get_component<eng::Image>("ima");
    b.ima2 = r.get_component<eng::Image>("ima2");
    b.jc = r.get_float("jc", 0);
    b.jc2 = r.get_float("jc2", 0);
  });
  add<chufa>("chufa", [](chufa& b, R r) { b.ainm = r.get_component<eng::Animator>("ainm"); });
  add<sh_pp>("sh_pp", [](sh_pp& b, R r) {
    b.pp = r.get_component<eng::Text>("pp");
    b.jc = r.get_int("jc", 0);
    b.sd = r.get_int("sd", 0);
    b.js = r.get_int("js", 0);
    b.chushi_yy = r.get_float("chushi_yy", 0);
  });
  add<text_dis>("text_dis", [](text_dis& b, R r) {
    b.tt_dis = r.get_component<eng::Text>("tt_dis");
    b.jc = r.get_int("jc", 0);
  });
  add<image_xiaoguo>("image_xiaoguo", [](image_xiaoguo& b, R r) {
    b.tuichu = r.get_component<eng::Button>("tuichu");
    b.pp = r.get_component<eng::Image>("pp");
    b.js = r.get_int("js", 0);
  });
  // xx and yy are not read here, so they stay 0 until the component's own code sets them.
  add<ui_xiaoguo>("ui_xiaoguo", [](ui_xiaoguo& b, R r) {
    b.but = r.get_component<eng::Button>("but");
    b.js = r.get_float("js", 0);
    b.go = r.get_int("go", 0);
  });
  add<xuanzhuan>("xuanzhuan", [](xuanzhuan& b, R r) {
    b.zhuanz = r.get_component<eng::Image>("zhuanz");
    b.sz = r.get_int("sz", 0);
    b.zjsz = r.get_int("zjsz", 0);
    // This assignment replaces the member's initialiser, so the default 5 stands in both places
    // and must be changed in both.
    b.sudu = r.get_int("sudu", 5);
  });
  add<daojishi>("daojishi", [](daojishi& b, R r) {
    b.jishi = r.get_int("jishi", 0);
    b.txt = r.get_component<eng::Text>("txt");
    b.jc = r.get_int("jc", 0);
  });
  add<zhuanpan>("zhuanpan", [](zhuanpan& b, R r) {
    b.jc = r.get_int("jc", 0);
    // -1 means no slot is lit: zhuanpan::frame then skips whitening an old slot and its first move
    // lights slot 0.
    b.cx = r.get_int("cx", -1);
    b.zp_ima = r.get_component<eng::Image>("zp_ima");
  });
  add<UIDepth>("UIDepth", [](UIDepth& b, R r) {
    // UIDepth::start adds 1, so the default 2 draws at order 3.
    b.order = r.get_int("order", 2);
    b.isUI = r.get_bool("isUI", true);
  });
  add<Glinting>("Glinting", [](Glinting& b, R r) {
    b.color = r.get_color("color", {1, 0, 1, 1});
    b.minBrightness = r.get_float("minBrightness", 0);
    b.maxBrightness = r.get_float("maxBrightness", 0.5f);
    b.rate = r.get_float("rate", 1);
    b._autoStart = r.get_bool("_autoStart", false);
    b._keyword = r.get_string("_keyword", "_EMISSION");
    b._colorName = r.get_string("_colorName", "_EmissionColor");
    b.gameO = r.get_object("gameO");
    // Values from scene data pass the same checks as an edit would.
    b.validate();
  });
}
