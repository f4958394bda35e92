// The feedback lines as the main scene declares them.
#include <gtest/gtest.h>

#include <memory>

#include "engine/lookup.h"
#include "engine/runtime.h"
#include "engine/scene_loader.h"
#include "ui/effects/register.h"
#include "core/text_dis.h"
#include "core/panels.h"

namespace {

// Loads the shipped scene, takes its caption template and two containers from their slots, and
// lets one line float in each container. The effects must be registered before loading, since the
// loader skips behaviours it does not know and the template would come without its float. The
// lines are copies, so at the end the template must be where it was, still hidden and still the
// one in its slot.
TEST(FeedbackScene, LinesFromTheMainSceneFloatWhileTheTemplateStaysHidden) {
  register_effect_components();
  eng::Runtime rt;
  rt.log().set_stderr_enabled(false);
  const std::string assets = XIUXIAN_SOURCE_DIR "/assets";
  // Only the effects are under test here; other behaviours of the scene are left out.
  eng::SceneLoader loader(assets + "/scenes", {.skip_unknown_behaviours = true});
  std::unique_ptr<eng::Scene> scene = loader.load("zhuye");
  // Other slots may be reported here; only those this test uses must be in order.
  for (const std::string& p : eng::check_required_slots(*scene, assets + "/scenes/slots.yaml"))
    EXPECT_TRUE(p.find("text 2") == std::string::npos && p.find("container") == std::string::npos)
        << p;
  eng::Object* tmpl = scene->slots.get("text", 2);
  ASSERT_NE(tmpl, nullptr);
  ASSERT_NE(tmpl->get<text_dis>(), nullptr);
  EXPECT_EQ(tmpl->get<text_dis>()->tt_dis, tmpl->get<eng::Text>());
  eng::Object& messages = scene->slots.at("container", 2);
  eng::Object& gains = scene->slots.at("container", 0);
  eng::Scene* s = scene.get();
  rt.set_scene(std::move(scene));

  std::vector<eng::Object*> xinxi_list, texts_list;
  eng::Object* m = show_line(xinxi_list, *tmpl, messages, "购买成功!");
  eng::Object* g = show_line(texts_list, *tmpl, gains, "<color=#FFD700>修为+120</color>");
  // Index 0 is the caption on the line itself; the message is written to the text below it.
  EXPECT_EQ(eng::child_text(m, 1)->text, "购买成功!");
  rt.fixed_step();
  EXPECT_EQ(m->position.y, 85);
  EXPECT_EQ(g->position.y, 85);
  for (int i = 0; i < 200; ++i) rt.fixed_step();
  EXPECT_EQ(m->get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_EQ(tmpl->position, (eng::Vec3{0, 80, 0}));
  EXPECT_EQ(tmpl->get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_EQ(s->slots.get("text", 2), tmpl);
}

}  // namespace
