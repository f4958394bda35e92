// The self-running effect components, driven through the runtime's steps and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "data/globle.h"
#include "engine/lookup.h"
#include "engine/runtime.h"
#include "ui/effects/battle_effects.h"
#include "ui/effects/daojishi.h"
#include "ui/effects/glinting.h"
#include "ui/effects/motion.h"
#include "ui/effects/register.h"
#include "core/text_dis.h"
#include "ui/effects/ui_depth.h"
#include "ui/effects/zhuanpan.h"
#include "core/panels.h"

namespace {

// Checks small timed components by counting: a test hangs one in a bare scene, sets its fields by
// hand, advances the runtime a known number of fixed steps or frames, and compares state just
// before and just after a turning point. The counts are therefore part of the contract, and a
// changed speed or an extra step at a turn fails here. Log receivers collect errors and exceptions
// for the tests that expect them. The pending wheel results are a process-wide global, so the
// fixture clears them on both sides of a test. The last test builds the components from scene data
// instead, through the registry and a map-backed reader.
class Effects : public ::testing::Test {
 protected:
  Effects() {
    // Silences stderr only; the receiver below still gets the messages, so expected errors can be
    // counted without cluttering the test output.
    rt.log().set_stderr_enabled(false);
    rt.log().add_receiver([this](const std::string& text, const std::string&, eng::LogType t) {
      if (t == eng::LogType::Error) errors.push_back(text);
      if (t == eng::LogType::Exception) exceptions.push_back(text);
    });
    auto s = std::make_unique<eng::Scene>("zhuye");
    // Taken before the move: ownership of the scene passes to the runtime, but the scene object
    // itself stays put, so the pointer remains valid.
    root = &s->root();
    rt.set_scene(std::move(s));
    globle::zhuanpan_sz.clear();
  }
  ~Effects() override { globle::zhuanpan_sz.clear(); }

  eng::Object* widget(const std::string& name, bool shown) {
    eng::Object* o = root->create_child(name);
    set_shown(*o->add<eng::CanvasGroup>(), shown);
    return o;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) rt.fixed_step();
  }
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) rt.frame(dt);
  }

  eng::Runtime rt;
  eng::Object* root = nullptr;
  std::vector<std::string> errors, exceptions;
};

// 15 seconds at 50 steps a second is 750 steps, about 1/750 of the ring per step. The checks at
// 745 and 755 leave room for rounding in the repeated subtraction.
TEST_F(Effects, CooldownOfFifteenSecondsEmptiesInAboutSevenHundredFiftySteps) {
  auto* quan = root->create_child("ring")->add<eng::Image>();
  auto* cd = root->create_child("skill")->add<jineng_cd>();
  cd->quan = quan;
  cd->lq = 15;
  quan->set_fill(0);
  steps(1);
  EXPECT_EQ(quan->fill(), 0) << "an empty ring stays empty";
  quan->set_fill(1);
  steps(745);
  EXPECT_GT(quan->fill(), 0);
  steps(10);
  EXPECT_EQ(quan->fill(), 0);
  cd->lq = 0;  // no length: over at once rather than dividing by zero
  quan->set_fill(1);
  steps(1);
  EXPECT_EQ(quan->fill(), 0);
}

// The fade takes 0.01 a frame: 0.99 is down to 0.49 after 50 frames and used up within 101. A full
// alpha of 1 is left alone, which is why the fading cases start at 0.99. In the last case
// interactable is already off at alpha 0, and hit testing then stays as it was, so the closing
// step runs only for a panel still marked interactable.
TEST_F(Effects, DeadFadesOnlyAPanelBetweenZeroAndOne) {
  struct Case {
    float start;
    bool interactable;
    int frames;
    float alpha;
    bool still_interactable;
    bool still_hit_testable;
  };
  for (Case c : {Case{1, true, 200, 1, true, true}, Case{0.99f, true, 50, 0.49f, true, true},
                 Case{0.99f, true, 101, 0, false, false}, Case{0, true, 1, 0, false, false},
                 Case{0, false, 10, 0, false, true}}) {
    eng::Object* w = widget("portrait", true);
    auto* g = w->get<eng::CanvasGroup>();
    g->alpha = c.start;
    g->interactable = c.interactable;
    w->add<dead>()->ima = w->add<eng::Image>();
    frames(c.frames);
    EXPECT_NEAR(g->alpha, c.alpha, 1e-4) << c.start << " after " << c.frames;
    EXPECT_EQ(g->interactable, c.still_interactable) << c.start << " after " << c.frames;
    EXPECT_EQ(g->blocks_raycasts, c.still_hit_testable);
    w->destroy();
    frames(1);
  }
}

// The red tint starts the count in jc. Green and blue gain 2.5/255 a frame, so frame 51 gives 51 *
// 2.5 / 255 = 0.5, just as the scale is back at 1. Frame 52 jumps to full white, and frame 53
// returns the count to 0, ready for the next tint.
TEST_F(Effects, RedTintPalesForFiftyOneFramesWhileShrinkingThenSnapsToWhite) {
  auto* portrait = root->create_child("portrait")->add<eng::Image>();
  auto* frame_img = root->create_child("frame")->add<eng::Image>();
  auto* hb = root->create_child("fx")->add<hong_bai>();
  hb->ima = portrait;
  hb->ima2 = frame_img;
  frames(3);
  EXPECT_EQ(hb->jc, 0) << "white is left alone";
  portrait->color = {1, 0, 0, 1};
  frames(1);
  EXPECT_NEAR(frame_img->object()->scale.x, 200.0f / 1020 + 1, 1e-5);
  // The pulse is flat: x and y grow, z keeps its 1.
  EXPECT_EQ(frame_img->object()->scale.z, 1);
  EXPECT_NEAR(portrait->color.g, 2.5f / 255, 1e-6);
  frames(50);
  EXPECT_NEAR(frame_img->object()->scale.y, 1, 1e-6);
  EXPECT_NEAR(portrait->color.b, 0.5f, 1e-6);
  EXPECT_LT(portrait->color.g, 1);
  frames(1);
  EXPECT_EQ(portrait->color, (eng::Color{1, 1, 1, 1}));
  EXPECT_EQ(hb->jc, 52);
  frames(1);
  EXPECT_EQ(hb->jc, 0);
}

TEST_F(Effects, ChufaResetsTheAnimatorValue) {
  auto* anim = root->create_child("anim")->add<eng::Animator>();
  anim->set_integer("zt", 1);
  auto* c = root->add<chufa>();
  c->ainm = anim;
  c->ceshi();
  EXPECT_EQ(anim->get_integer("zt"), 0);
}

// The rise is 5 units a step: 59 steps lift it from 100 to 395. Step 60 hides it and puts it at
// chushi_yy, not at the height it was shown from; x is kept while z goes from 7 to 0. The count js
// also returns to 0, so the next showing gets its full length.
TEST_F(Effects, PopUpRisesWhileShownThenHidesBackAtItsStartHeight) {
  eng::Object* w = widget("pop", false);
  w->position = {30, 100, 7};
  auto* pop = root->add<sh_pp>();
  pop->pp = w->add<eng::Text>();
  pop->jc = 10;
  pop->sd = 2;
  pop->chushi_yy = -20;
  steps(5);
  EXPECT_EQ(w->position.y, 100) << "a hidden pop-up stays still";
  Veil_text_dis(w, 1);
  steps(59);
  EXPECT_EQ(w->position.y, 100 + 59 * 5);
  EXPECT_EQ(w->get<eng::CanvasGroup>()->alpha, 1);
  steps(1);
  EXPECT_EQ(w->get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_EQ(w->position, (eng::Vec3{30, -20, 0}));
  EXPECT_EQ(pop->js, 0);
}

// The float needs a fully shown caption: at alpha 0.5 neither its count nor its height changes in
// ten steps.
TEST_F(Effects, CaptionWithAPartialAlphaDoesNotFloat) {
  eng::Object* w = widget("line", true);
  w->get<eng::CanvasGroup>()->alpha = 0.5f;
  auto* f = w->add<text_dis>();
  f->tt_dis = w->add<eng::Text>();
  steps(10);
  EXPECT_EQ(f->jc, 0);
  EXPECT_EQ(w->position.y, 0);
}

// Frame 300 does three things at once: hides the picture, shows the exit button so that it takes
// taps, and resets js. The 400 frames after it are longer than a whole period, so a count that ran
// on while hidden would show.
TEST_F(Effects, PictureHidesAfterThreeHundredFramesAndRevealsTheExit) {
  eng::Object* pic = widget("pic", true);
  eng::Object* exit = widget("exit", false);
  auto* fx = root->add<image_xiaoguo>();
  fx->pp = pic->add<eng::Image>();
  fx->tuichu = exit->add<eng::Button>();
  frames(299);
  EXPECT_EQ(pic->get<eng::CanvasGroup>()->alpha, 1);
  EXPECT_EQ(exit->get<eng::CanvasGroup>()->alpha, 0);
  frames(1);
  EXPECT_EQ(pic->get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_TRUE(exit->get<eng::CanvasGroup>()->blocks_raycasts);
  EXPECT_EQ(fx->js, 0);
  frames(400);
  EXPECT_EQ(fx->js, 0) << "a hidden picture does not count";
}

// At 0.5 a step, 80 steps lift the button 40 units, from 20 to 60. The step that finds the limit
// only flips go to 1 and moves nothing, so the descent begins one step later, at 59.5.
TEST_F(Effects, ButtonBobsFortyUnitsAroundWhereItRestedAtStart) {
  eng::Object* b = root->create_child("gift");
  b->position = {10, 20, 0};
  auto* fx = root->add<ui_xiaoguo>();
  fx->but = b->add<eng::Button>();
  steps(80);
  EXPECT_EQ(b->position, (eng::Vec3{10, 60, 0}));
  steps(1);
  EXPECT_EQ(b->position.y, 60) << "turning costs a step";
  EXPECT_EQ(fx->go, 1);
  steps(1);
  EXPECT_EQ(b->position.y, 59.5f);
  float lo = 1e9f, hi = -1e9f;
  // A full sweep of 80 units takes 160 steps, so 800 steps reach both ends more than once. Halves
  // are exact in binary, which allows comparing the extremes for equality: 20 - 40 and 20 + 40.
  for (int i = 0; i < 800; ++i) {
    steps(1);
    lo = std::min(lo, b->position.y);
    hi = std::max(hi, b->position.y);
  }
  EXPECT_EQ(lo, -20);
  EXPECT_EQ(hi, 60);
}

// One degree every 5 steps makes 360 * 5 = 1800 steps a turn. The angle is allowed to show -360,
// with the counter sz already back at 0, so the next move gives -1 rather than -361.
TEST_F(Effects, TurningImageMakesAFullCircleInEighteenHundredStepsAndWraps) {
  auto* img = root->create_child("wheel")->add<eng::Image>();
  auto* fx = root->add<xuanzhuan>();
  fx->zhuanz = img;
  steps(4);
  EXPECT_EQ(img->object()->rotation.z, 0);
  steps(1);
  EXPECT_EQ(img->object()->rotation.z, -1);
  steps(1795);
  EXPECT_EQ(img->object()->rotation.z, -360);
  EXPECT_EQ(fx->sz, 0);
  steps(5);
  EXPECT_EQ(img->object()->rotation.z, -1);
}

// With no time left the first step writes the ripe text. From 61, the fiftieth step takes one
// second off and redraws the clock; the text is untouched in between. Reaching 0 still shows the
// zero time for a step, and the ripe text follows on the next.
TEST_F(Effects, CountdownTicksEveryFiftyStepsThenShowsRipe) {
  auto* txt = root->create_child("clock")->add<eng::Text>();
  auto* fx = root->add<daojishi>();
  fx->txt = txt;
  steps(1);
  EXPECT_EQ(txt->text, "已成熟");
  fx->jishi = 61;
  txt->text = "x";
  steps(49);
  EXPECT_EQ(txt->text, "x");
  steps(1);
  EXPECT_EQ(fx->jishi, 60);
  EXPECT_EQ(txt->text, globle::ret_time_str(60));
  steps(60 * 50);
  EXPECT_EQ(fx->jishi, 0);
  EXPECT_EQ(txt->text, globle::ret_time_str(0));
  steps(1);
  EXPECT_EQ(txt->text, "已成熟");
  EXPECT_EQ(fx->jc, 0);
}

// The wheel: its own image, then 28 images (slot k lights image 2k + 1), then 20 texts.
class Wheel : public Effects {
 protected:
  Wheel() {
    eng::Object* w = root->create_child("wheel");
    w->add<eng::Image>();
    for (int i = 0; i < 28; ++i) w->create_child("img" + std::to_string(i))->add<eng::Image>();
    for (int i = 0; i < 20; ++i) w->create_child("txt" + std::to_string(i))->add<eng::Text>();
    fx = root->add<zhuanpan>();
    fx->zp_ima = w->get<eng::Image>();
  }
  // Index 0 is the wheel's own image, so slot 0 is index 1 and slot 13 is index 27, the last but
  // one of the 28 children.
  eng::Color slot(int k) { return eng::child_image(fx->zp_ima->object(), 2 * k + 1)->color; }
  std::string text(size_t k) { return eng::child_text(fx->zp_ima->object(), k)->text; }
  static constexpr eng::Color kRed{1, 0, 0, 1}, kWhite{1, 1, 1, 1};
  zhuanpan* fx = nullptr;
};

// The light moves one slot every 16 frames, starting from cx = -1, so slot 0 lights on frame 16
// and slot 3 on frame 64. With two results pending the prize goes to text 18, with one to text 19:
// 20 less the number pending. Setting jc to -60 makes the rest 60 + 16 = 76 frames before the next
// move.
TEST_F(Wheel, LightWalksToThePrizeWritesItAndRests) {
  frames(20);
  EXPECT_EQ(fx->jc, 0) << "idle without pending results";
  globle::zhuanpan_sz = {3, 5};
  frames(15);
  EXPECT_EQ(slot(0), kWhite);
  frames(1);
  EXPECT_EQ(slot(0), kRed);
  frames(16);
  EXPECT_EQ(slot(0), kWhite);
  EXPECT_EQ(slot(1), kRed);
  frames(32);
  EXPECT_EQ(slot(3), kRed);
  EXPECT_EQ(text(18), globle::ms_zp[3]);
  EXPECT_EQ(globle::zhuanpan_sz.size(), 1u);
  EXPECT_EQ(fx->jc, -60);
  frames(75);
  EXPECT_EQ(slot(3), kRed) << "the light rests 76 frames on the prize";
  frames(1);
  EXPECT_EQ(slot(4), kRed);
  frames(16);
  EXPECT_EQ(text(19), globle::ms_zp[5]);
  EXPECT_TRUE(globle::zhuanpan_sz.empty());
  frames(100);
  EXPECT_EQ(slot(5), kRed) << "nothing pending: the wheel stops";
}

// Starting at slot 12, the first move lights 13 and the second goes to 0, which is also the prize
// and so empties the queue.
TEST_F(Wheel, LightWrapsAfterTheFourteenthSlot) {
  fx->cx = 12;
  globle::zhuanpan_sz = {0};
  frames(16);
  EXPECT_EQ(slot(13), kRed);
  frames(16);
  EXPECT_EQ(slot(13), kWhite);
  EXPECT_EQ(slot(0), kRed);
  EXPECT_TRUE(globle::zhuanpan_sz.empty());
}

// Slots run from 0 to 13, so 14 could never be reached and would keep the light circling. It is
// dropped with one error and costs no time: slot 1 is still reached at frame 32, the second move.
TEST_F(Wheel, AResultThatNamesNoSlotIsDroppedWithAnError) {
  globle::zhuanpan_sz = {14, 1};
  frames(32);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(text(19), globle::ms_zp[1]);
  EXPECT_TRUE(globle::zhuanpan_sz.empty());
}

// The layer gets order + 1: the default 2 gives 3, and 5 gives 6, replacing the 9 already set. The
// hit tester has to come with the new layer for the widget to keep taking taps.
TEST_F(Effects, UIDepthGivesAWidgetItsOwnLayerThatStillTakesTaps) {
  eng::Object* w = root->create_child("panel");
  w->add<UIDepth>();
  eng::Object* with_layer = root->create_child("top");
  with_layer->add<eng::DrawLayer>()->order = 9;
  with_layer->add<UIDepth>()->order = 5;
  steps(1);
  ASSERT_NE(w->get<eng::DrawLayer>(), nullptr);
  EXPECT_TRUE(w->get<eng::DrawLayer>()->override_sorting);
  EXPECT_EQ(w->get<eng::DrawLayer>()->order, 3);
  EXPECT_NE(w->get<eng::LayerHitTester>(), nullptr);
  EXPECT_EQ(with_layer->get<eng::DrawLayer>()->order, 6);
  EXPECT_EQ(with_layer->get<eng::DrawLayer>(1), nullptr) << "an existing layer is reused";
}

// With isUI off the same order + 1 goes to the renderers instead, 7 giving 8, on the object itself
// and down to a grandchild, and no draw layer is added.
TEST_F(Effects, UIDepthForRenderersSetsEveryRendererBelow) {
  eng::Object* w = root->create_child("fx");
  auto* a = w->add<eng::Renderer>();
  auto* b = w->create_child("child")->create_child("grandchild")->add<eng::Renderer>();
  auto* d = w->add<UIDepth>();
  d->isUI = false;
  d->order = 7;
  steps(1);
  EXPECT_EQ(a->sorting_order, 8);
  EXPECT_EQ(b->sorting_order, 8);
  EXPECT_EQ(w->get<eng::DrawLayer>(), nullptr);
}

// The checks run in order on values already corrected. A minimum of 1.5 becomes 0 first, so it
// then lies below 0.5 and no ordering message follows; 0.5 with -0.5 likewise passes once the
// maximum is 1. Equal values are refused, while a rate of exactly 30 is accepted.
TEST_F(Effects, GlintingValidationResetsEachValueWithItsMessageInOrder) {
  struct Case {
    float mn, mx, rate;
    std::vector<std::string> messages;
    float want_mn, want_mx, want_rate;
  };
  const std::string m1 = "最低亮度超出取值范围[0, 1]，已重置为0。";
  const std::string m2 = "最高亮度超出取值范围[0, 1]，已重置为1。";
  const std::string m3 =
      "最低亮度[MinBrightness]必须低于最高亮度[MaxBrightness]，已分别重置为0/1！";
  const std::string m4 = "闪烁频率超出取值范围[0.2, 30.0]，已重置为1.0。";
  for (const Case& c :
       {Case{0.2f, 0.6f, 2, {}, 0.2f, 0.6f, 2}, Case{0.8f, 0.5f, 1, {m3}, 0, 1, 1},
        Case{-1, 2, 0.1f, {m1, m2, m4}, 0, 1, 1}, Case{1.5f, 0.5f, 31, {m1, m4}, 0, 0.5f, 1},
        Case{0.5f, -0.5f, 1, {m2}, 0.5f, 1, 1}, Case{0.5f, 0.5f, 30, {m3}, 0, 1, 30}}) {
    errors.clear();
    Glinting g;
    g.color = {0, 1, 1, 1};
    g.minBrightness = c.mn;
    g.maxBrightness = c.mx;
    g.rate = c.rate;
    g.validate();
    EXPECT_EQ(errors, c.messages) << c.mn << " " << c.mx << " " << c.rate;
    EXPECT_EQ(g.minBrightness, c.want_mn);
    EXPECT_EQ(g.maxBrightness, c.want_mx);
    EXPECT_EQ(g.rate, c.want_rate);
    EXPECT_FLOAT_EQ(g._deltaBrightness, c.want_mx - c.want_mn);
    EXPECT_FLOAT_EQ(g._h, 0.5f);
    EXPECT_FLOAT_EQ(g._s, 1);
  }
}

// Each frame moves _v by (0.5 - 0) * 1 * 0.125 = 0.0625. Frame 8 reaches 0.5, which does not yet
// turn it; frame 9 overshoots to 0.5625, and the seven falling frames up to 16 bring it to 0.125.
// Stopping freezes _v and switches the emission keyword off.
TEST_F(Effects, GlowSwingsBetweenTheBrightnessesAndStops) {
  eng::Object* target = root->create_child("sword");
  auto* r = target->add<eng::Renderer>();
  auto* g = root->add<Glinting>();
  g->gameO = target;
  g->maxBrightness = 0.5f;
  g->rate = 1;
  frames(1);
  EXPECT_FALSE(r->material.keyword_enabled("_EMISSION")) << "no auto start";
  g->StartGlinting();
  EXPECT_TRUE(r->material.keyword_enabled("_EMISSION"));
  // Steps of 1/16: exact in binary, so the turns come where the arithmetic says.
  frames(1, 0.125f);
  EXPECT_EQ(g->_v, 0.0625f);
  eng::Color want = eng::from_hsv(5.0f / 6, 1, 0.0625f);
  eng::Color got = r->material.colors.at("_EmissionColor");
  EXPECT_NEAR(got.r, want.r, 1e-5);
  EXPECT_NEAR(got.b, want.b, 1e-5);
  float hi = 0;
  for (int i = 0; i < 15; ++i) {
    frames(1, 0.125f);
    hi = std::max(hi, g->_v);
  }
  EXPECT_EQ(hi, 0.5625f) << "one step past the top before turning, unclamped";
  EXPECT_EQ(g->_v, 0.125f) << "falling back after two seconds";
  g->StopGlinting();
  float v = g->_v;
  frames(5, 0.1f);
  EXPECT_EQ(g->_v, v);
  EXPECT_FALSE(r->material.keyword_enabled("_EMISSION"));
}

// The second component has no gameO set and no renderer beside it. Its failure at start is logged
// as one exception and does not keep the first from glowing.
TEST_F(Effects, GlintingWithAutoStartNeedsARendererOnItsObject) {
  auto* ok = root->create_child("a")->add<eng::Renderer>();
  auto* g = root->add<Glinting>();
  g->gameO = ok->object();
  g->_autoStart = true;
  auto* bad = root->create_child("b")->add<Glinting>();
  bad->_autoStart = true;
  frames(1);
  EXPECT_TRUE(ok->material.keyword_enabled("_EMISSION"));
  EXPECT_EQ(exceptions.size(), 1u) << "a missing renderer is reported, not a crash";
}

// References inside the template must be redirected to the matching widgets of the copy. _material
// points into a renderer, so it has to be derived again from the copy's own; carried over as it
// is, it would tint the template.
TEST_F(Effects, CopiesOfATemplateReferToTheirOwnWidgets) {
  eng::Object tmpl("row");
  auto* img = tmpl.add<eng::Image>();
  auto* ring = tmpl.create_child("ring")->add<eng::Image>();
  auto* outside = root->add<eng::Image>();
  auto* hb = tmpl.add<hong_bai>();
  hb->ima = img;
  hb->ima2 = outside;
  tmpl.add<jineng_cd>()->quan = ring;
  auto* gl = tmpl.add<Glinting>();
  gl->gameO = &tmpl;
  gl->_renderer = tmpl.add<eng::Renderer>();
  gl->_material = &gl->_renderer->material;
  eng::Object* copy = eng::instantiate(tmpl, root);
  EXPECT_EQ(copy->get<hong_bai>()->ima, copy->get<eng::Image>());
  EXPECT_EQ(copy->get<hong_bai>()->ima2, outside) << "a reference outside stays";
  EXPECT_EQ(copy->get<jineng_cd>()->quan, copy->find("ring")->get<eng::Image>());
  EXPECT_EQ(copy->get<Glinting>()->gameO, copy);
  EXPECT_EQ(copy->get<Glinting>()->_material, &copy->get<eng::Renderer>()->material);
}

// Scene data as plain maps: numbers, flags and object paths relative to the carrier.
class MapReader : public eng::FieldReader {
 public:
  // Keeps self without owning it; object paths are resolved from there, and "." names self.
  MapReader(eng::Object* self, std::map<std::string, std::string> f)
      : self_(self), f_(std::move(f)) {}
  bool has(std::string_view k) const override { return f_.count(std::string(k)) > 0; }
  int32_t get_int(std::string_view k, int32_t d) const override {
    return has(k) ? std::stoi(f_.at(std::string(k))) : d;
  }
  float get_float(std::string_view k, float d) const override {
    return has(k) ? std::stof(f_.at(std::string(k))) : d;
  }
  bool get_bool(std::string_view k, bool d) const override {
    return has(k) ? f_.at(std::string(k)) == "true" : d;
  }
  std::string get_string(std::string_view k, std::string_view d) const override {
    return has(k) ? f_.at(std::string(k)) : std::string(d);
  }
  // Ignores the map, so a component made through this reader keeps its default colour.
  eng::Color get_color(std::string_view, eng::Color d) const override { return d; }
  eng::Object* get_object(std::string_view k) const override {
    return has(k) ? self_->find(f_.at(std::string(k))) : nullptr;
  }
  eng::Object* self() const override { return self_; }

 private:
  eng::Object* self_;
  std::map<std::string, std::string> f_;
};

TEST_F(Effects, SceneDataMakesEachComponentWithItsDefaults) {
  register_effect_components();
  eng::Object* self = root->create_child("self");
  self->add<eng::Image>();
  MapReader empty(self, {});
  // Reports an unregistered name and returns null; a fatal assertion cannot be used here because
  // the lambda returns a value.
  auto make = [&](const char* name, const eng::FieldReader& r) {
    const eng::BehaviourFactory* f = eng::BehaviourRegistry::find(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? (*f)(r) : nullptr;
  };
  for (const char* n :
       {"jineng_cd", "dead", "hong_bai", "chufa", "sh_pp", "text_dis", "image_xiaoguo",
        "ui_xiaoguo", "xuanzhuan", "daojishi", "zhuanpan", "UIDepth", "Glinting"}) {
    auto b = make(n, empty);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind(), n);
  }
  EXPECT_EQ(dynamic_cast<jineng_cd&>(*make("jineng_cd", empty)).lq, 3);
  EXPECT_EQ(dynamic_cast<xuanzhuan&>(*make("xuanzhuan", empty)).sudu, 5);
  EXPECT_EQ(dynamic_cast<zhuanpan&>(*make("zhuanpan", empty)).cx, -1);
  auto depth = make("UIDepth", empty);
  EXPECT_EQ(dynamic_cast<UIDepth&>(*depth).order, 2);
  EXPECT_TRUE(dynamic_cast<UIDepth&>(*depth).isUI);
  auto glow = make("Glinting", empty);
  auto& g = dynamic_cast<Glinting&>(*glow);
  EXPECT_EQ(g.color, (eng::Color{1, 0, 1, 1}));
  EXPECT_EQ(g.maxBrightness, 0.5f);
  EXPECT_EQ(g._keyword, "_EMISSION");
  EXPECT_EQ(g._colorName, "_EmissionColor");
  // Empty until glinting starts, so making the component alone runs nothing.
  EXPECT_FALSE(g._glinting.has_value());

  auto cd = make("jineng_cd", MapReader(self, {{"quan", "."}, {"lq", "15"}}));
  EXPECT_EQ(dynamic_cast<jineng_cd&>(*cd).quan, self->get<eng::Image>());
  EXPECT_EQ(dynamic_cast<jineng_cd&>(*cd).lq, 15);
  errors.clear();
  // 0.8 is not below 0.5, so the factory's validation logs the ordering message once.
  make("Glinting", MapReader(self, {{"minBrightness", "0.8"}, {"maxBrightness", "0.5"}}));
  EXPECT_EQ(errors.size(), 1u) << "scene values pass the editor's checks";
}

}  // namespace
