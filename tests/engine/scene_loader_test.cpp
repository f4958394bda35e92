/*
 * Turns small YAML scenes into object trees and compares the result with what the text asked for,
 * then feeds in broken scenes and checks that the message names the right file and line. The tests
 * write their files into a temporary directory, load them through a SceneLoader and find objects
 * by path or slot. A probe behaviour, registered before the tests run, exposes how references,
 * defaults and copies come out. The last test loads the scenes of the source tree instead, and
 * holds them against their list of required slots.
 */
#include "engine/scene_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/layout.h"
#include "engine/lookup.h"
#include "engine/scroll_view.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Records what its fields resolved to.
struct Probe : eng::BehaviourOf<Probe> {
  // The same string as in the registration below and in the type key of the YAML.
  std::string_view kind() const override { return "test_probe"; }
  eng::Object* target = nullptr;
  eng::Text* label = nullptr;
  // The numbers start at 0 but the factory falls back to -1, and word starts empty but falls back
  // to "none". A test that sees -1 or "none" therefore knows the factory ran and found no key.
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string word;
  eng::Color tint;
  // Exchanges both pointers for their counterparts in the copy. The template test rests on this:
  // target must be the copy's own label there. A pointer field added to Probe needs a line of its
  // own here.
  void remap(const eng::CloneMap& m) override {
    target = m.map(target);
    label = m.map(label);
  }
};

// Initialising a constant at namespace scope runs the lambda before the tests start, so the type
// is known by the first load. The bool only gives the initialiser something to hold, and since
// nothing reads it, maybe_unused keeps the compiler quiet.
[[maybe_unused]] const bool registered = [] {
  eng::BehaviourRegistry::add("test_probe", [](const eng::FieldReader& f) {
    auto p = std::make_unique<Probe>();
    p->target = f.get_object("target");
    // Follows the path and then asks the object for the component. A path that leads to an object
    // without one is an error of its own, as the case "reference without the component" expects.
    p->label = f.get_component<eng::Text>("label");
    p->count = f.get_int("count", -1);
    p->speed = f.get_float("speed", -1);
    p->flag = f.get_bool("flag", false);
    p->word = f.get_string("word", "none");
    p->tint = f.get_color("tint", {});
    return p;
  });
  return true;
}();

// GoogleTest constructs the fixture anew for each test, so files written by one test are not in
// the directory of the next.
struct SceneFiles : ::testing::Test {
  support::TempDir tmp;
  // Takes a path relative to scenes/ and creates the directories on the way, so that
  // "panels/p.yaml" works without any setup.
  void write(const std::string& rel, const std::string& text) {
    fs::path p = tmp / "scenes" / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it closes at the end of this statement, so the text is on file
    // before a load reads it.
    std::ofstream(p) << text;
  }
  // Uses a loader with default options, under which an unknown behaviour is an error. The loader
  // is gone when this returns, while the scene lives on with the caller.
  std::unique_ptr<eng::Scene> load(std::string_view name = "main") {
    return eng::SceneLoader(tmp / "scenes").load(name);
  }
};

// Covers the whole vocabulary in one scene of two files. The included file hangs under
// holder/inner, so its objects are found by paths that start there and not at the root.
TEST_F(SceneFiles, BuildsObjectsComponentsSlotsAndIncludes) {
  write("main.yaml", R"(# comment
objects:
  - name: top
    rect: {position: [10, -20], size: [300, 40], pivot: [0, 1]}
    rotation: 45
    scale: [2, 3]
    active: false
    slot: [text 3, button 1]
    components:
      - text: {text: "修为 <color=#FF0000>+5</color>", color: [1, 0, 0], size: 24,
               align: center, valign: bottom, overflow: truncate}
      - button: {interactable: false}
  - name: holder
    rect: {stretch: true}
    children:
      - name: inner
  - include: panels/p.yaml
    under: holder/inner
)");
  // The slots arry_scrollbar and fuqinC are looked up further down as scrollbar and container: the
  // loader files these spellings under the other name. A component without properties, such as
  // layer_hit, may be a bare word instead of a mapping.
  write("panels/p.yaml", R"(objects:
  - name: bar
    slot: arry_scrollbar 2
    components:
      - scrollbar: {value: 0.25, vertical: true}
      - group: {alpha: 0, interactable: false, hit: false}
      - image: {sprite: jn_pic/dx, color: "#80FF0040", fill: 0.5, fill_method: radial}
      - animator: {params: {state: 2}}
      - audio: {clip: tap, volume: 0.5, loop: true}
      - input: {text: abc, placeholder: name, limit: 8}
      - renderer: {order: 3, keywords: [GLOW], colors: {_Glow: "#FFFFFF"}}
      - layer: {override: true, order: 5}
      - layer_hit
  - name: box
    slot: fuqinC 0
    components:
      - layout: {direction: grid, cell: [200, 96], spacing: 12, padding: 4}
      - scroll_view: {step: 40}
)");
  auto s = load();
  eng::Object* top = s->root().find("top");
  ASSERT_NE(top, nullptr);
  // Two numbers set x and y only. The third stays at 0 for a position and at 1 for a scale, so an
  // object scaled by [2, 3] keeps its depth.
  EXPECT_EQ(top->position, (eng::Vec3{10, -20, 0}));
  EXPECT_EQ(top->rect.size_delta, (eng::Vec2{300, 40}));
  EXPECT_EQ(top->rect.pivot, (eng::Vec2{0, 1}));
  EXPECT_EQ(top->rotation.z, 45);
  EXPECT_EQ(top->scale, (eng::Vec3{2, 3, 1}));
  EXPECT_FALSE(top->active);
  auto* t = top->get<eng::Text>();
  // The colour tag stays in the string as written; loading does not strip or interpret it.
  EXPECT_EQ(t->text, "修为 <color=#FF0000>+5</color>");
  // Three channels are enough for a colour, and alpha is then 1.
  EXPECT_EQ(t->color, (eng::Color{1, 0, 0, 1}));
  EXPECT_EQ(t->font_size, 24);
  EXPECT_EQ(t->halign, eng::HAlign::Center);
  EXPECT_EQ(t->valign, eng::VAlign::Bottom);
  EXPECT_EQ(t->overflow, eng::Overflow::Truncate);
  EXPECT_FALSE(top->get<eng::Button>()->interactable);
  // One object can fill several slots when the key holds a list.
  EXPECT_EQ(s->slots.get("text", 3), top);
  EXPECT_EQ(s->slots.get("button", 1), top);

  eng::Object* holder = s->root().find("holder");
  EXPECT_EQ(holder->rect.anchor_max, (eng::Vec2{1, 1}));
  // The file gives holder no size: stretch makes it span its parent, here the root, which measures
  // 1080 by 1920.
  EXPECT_EQ(holder->size(), (eng::Vec2{1080, 1920}));
  eng::Object* bar = s->root().find("holder/inner/bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(s->slots.get("scrollbar", 2), bar);
  EXPECT_EQ(s->slots.get("container", 0), s->root().find("holder/inner/box"));
  EXPECT_EQ(bar->get<eng::ScrollBar>()->value(), 0.25f);
  EXPECT_TRUE(bar->get<eng::ScrollBar>()->vertical);
  auto* g = bar->get<eng::CanvasGroup>();
  EXPECT_EQ(g->alpha, 0);
  EXPECT_FALSE(g->interactable);
  // The key hit in the file sets blocks_raycasts.
  EXPECT_FALSE(g->blocks_raycasts);
  auto* im = bar->get<eng::Image>();
  EXPECT_EQ(im->sprite, "jn_pic/dx");
  EXPECT_FLOAT_EQ(im->color.g, 1);
  // The last pair of hex digits is alpha: 40 is 64 in decimal, so 64 / 255, about 0.251. The
  // division is not exact, hence the tolerant comparison.
  EXPECT_FLOAT_EQ(im->color.a, 64 / 255.0f);
  EXPECT_EQ(im->fill(), 0.5f);
  EXPECT_EQ(im->fill_method, eng::FillMethod::Radial);
  EXPECT_EQ(bar->get<eng::Animator>()->get_integer("state"), 2);
  EXPECT_TRUE(bar->get<eng::AudioSource>()->loop);
  EXPECT_EQ(bar->get<eng::InputField>()->character_limit, 8);
  EXPECT_TRUE(bar->get<eng::Renderer>()->material.keyword_enabled("GLOW"));
  // The renderer on the same object has an order too, 3. Getting 5 here shows that the two do not
  // overwrite each other.
  EXPECT_EQ(bar->get<eng::DrawLayer>()->order, 5);
  EXPECT_NE(bar->get<eng::LayerHitTester>(), nullptr);
  auto* layout = s->slots.get("container", 0)->get<eng::LayoutGroup>();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->direction, eng::LayoutGroup::Direction::Grid);
  EXPECT_EQ(layout->cell, (eng::Vec2{200, 96}));
  EXPECT_EQ(layout->spacing, 12);
  auto* view = s->slots.get("container", 0)->get<eng::ScrollView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->step, 40);
}

// The object early stands before the include that creates late, so neither reference could resolve
// while early itself is being read. The first path climbs from early to the root and down again;
// the one with a leading slash starts at the root.
TEST_F(SceneFiles, BehaviourReferencesResolveAfterTheWholeTreeIsBuilt) {
  write("main.yaml", R"(objects:
  - name: early
    behaviours:
      - {type: test_probe, target: ../late/deep, label: /late/deep, count: 7, speed: 1.5,
         flag: true, word: hi, tint: "#FF000080"}
      - {type: test_probe, target: ., label: ~}
  - include: panels/late.yaml
)");
  write("panels/late.yaml", R"(objects:
  - name: late
    children:
      - name: deep
        components: [text]
)");
  auto s = load();
  eng::Object* early = s->root().find("early");
  eng::Object* deep = s->root().find("late/deep");
  // The index counts the behaviours of this type on the object in file order: 0 is the fully
  // filled one, 1 the one with almost no keys.
  auto* p = early->get<Probe>(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->target, deep);
  EXPECT_EQ(p->label, deep->get<eng::Text>());
  EXPECT_EQ(p->count, 7);
  EXPECT_EQ(p->speed, 1.5f);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->word, "hi");
  EXPECT_FLOAT_EQ(p->tint.a, 128 / 255.0f);
  auto* q = early->get<Probe>(1);
  EXPECT_EQ(q->target, early);
  EXPECT_EQ(q->label, nullptr);  // a null reference names nothing
  EXPECT_EQ(q->count, -1);       // absent fields take the factory's default
  EXPECT_EQ(q->word, "none");
}

TEST_F(SceneFiles, TemplatesStayOutOfTheTreeAndUsesCopyThemWithTheirSlots) {
  // Inside a template a leading slash means the template's own top object, not the scene root, so
  // target and label lead to the same child by two routes. The slot text 9 is claimed by the copy
  // that a use makes.
  write("templates/rows.yaml", R"(templates:
  row:
    rect: {size: [500, 80]}
    components: [image, button]
    children:
      - name: label
        slot: text 9
        components: [text]
    behaviours:
      - {type: test_probe, target: label, label: /label}
)");
  // Keys beside use apply to the copy: it gets its own name, position and slot, while the size of
  // 500 by 80 still comes from the template.
  write("main.yaml", R"(objects:
  - include: templates/rows.yaml
  - name: list
    children:
      - use: row
        name: first
        position: [0, 100]
        slot: button2 4
)");
  auto s = load();
  const eng::Object* tmpl = s->find_template("row");
  ASSERT_NE(tmpl, nullptr);
  // Without a parent the template is out of reach of any path from the root, and only
  // find_template returns it.
  EXPECT_EQ(tmpl->parent(), nullptr);
  EXPECT_EQ(s->root().find("row"), nullptr);
  eng::Object* first = s->root().find("list/first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->position, (eng::Vec3{0, 100, 0}));
  EXPECT_EQ(first->rect.size_delta, (eng::Vec2{500, 80}));
  EXPECT_EQ(s->slots.get("button2", 4), first);
  EXPECT_EQ(s->slots.get("text", 9), first->find("label"));
  auto* p = first->get<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->target, first->find("label"));  // the copy's own label, not the template's
  EXPECT_EQ(p->label, first->find("label")->get<eng::Text>());
  // The template itself instantiates at run time too, references following the copy.
  eng::Object* more = eng::instantiate(*tmpl, s->root().find("list"));
  EXPECT_EQ(more->get<Probe>()->target, more->find("label"));
}

// One broken scene: files maps paths under scenes/ to their text, and an empty map means that not
// even main.yaml exists.
struct ErrorCase {
  const char* what;
  std::map<std::string, std::string> files;
  std::string where;    // "file:line" the message must start with (relative to scenes/)
  std::string message;  // a part of the message
};

TEST_F(SceneFiles, ErrorsNameFileAndLine) {
  const ErrorCase cases[] = {
      {"unknown component",
       {{"main.yaml", "objects:\n  - name: a\n    components:\n      - sprite: {}\n"}},
       "main.yaml:4",
       "unknown component kind 'sprite'"},
      {"unknown behaviour",
       {{"main.yaml", "objects:\n  - name: a\n    behaviours:\n      - {type: nope}\n"}},
       "main.yaml:4",
       "unknown behaviour type 'nope'"},
      {"bad number",
       {{"main.yaml", "objects:\n  - name: a\n    components:\n      - group: {alpha: lots}\n"}},
       "main.yaml:4",
       "alpha must be a number"},
      {"out of range",
       {{"main.yaml", "objects:\n  - name: a\n    components:\n      - image: {fill: 2}\n"}},
       "main.yaml:4",
       "fill runs from 0 to 1"},
      {"a wheel step that moves nothing",
       {{"main.yaml", "objects:\n  - name: a\n    components:\n      - scroll_view: {step: 0}\n"}},
       "main.yaml:4",
       "step must be more than 0"},
      {"bad colour",
       {{"main.yaml",
         "objects:\n  - name: a\n    components:\n      - text: {color: \"#12345\"}\n"}},
       "main.yaml:4",
       "color must be"},
      {"bad enum",
       {{"main.yaml", "objects:\n  - name: a\n    components:\n      - text: {align: middle}\n"}},
       "main.yaml:4",
       "align must be one of left, center, right"},
      {"unknown property",
       {{"main.yaml",
         "objects:\n  - name: a\n    components:\n      - button: {clickable: true}\n"}},
       "main.yaml:4",
       "unknown key 'clickable' in button"},
      {"unknown key",
       {{"main.yaml", "objects:\n  - name: a\n    colour: red\n"}},
       "main.yaml:3",
       "unknown key 'colour'"},
      {"no name",
       {{"main.yaml", "objects:\n  - components: [text]\n"}},
       "main.yaml:2",
       "needs a name"},
      {"missing include",
       {{"main.yaml", "objects:\n  - name: a\n  - include: panels/none.yaml\n"}},
       "main.yaml:3",
       "missing include"},
      {"include escapes",
       {{"main.yaml", "objects:\n  - include: ../secret.yaml\n"}},
       "main.yaml:2",
       "inside the scenes directory"},
      {"include cycle",
       {{"main.yaml", "objects:\n  - include: a.yaml\n"},
        {"a.yaml", "objects:\n  - include: main.yaml\n"}},
       "a.yaml:2",
       "include cycle"},
      {"bad under",
       {{"main.yaml", "objects:\n  - include: a.yaml\n    under: nowhere\n"},
        {"a.yaml", "objects: []\n"}},
       "main.yaml:3",
       "no object 'nowhere'"},
      {"unresolved reference",
       {{"main.yaml",
         "objects:\n  - name: a\n    behaviours:\n      - {type: test_probe,\n         target: "
         "../b}\n"}},
       "main.yaml:5",
       "reference '../b' in target does not resolve"},
      {"reference without the component",
       {{"main.yaml",
         "objects:\n  - name: a\n    behaviours:\n      - {type: test_probe, label: .}\n"}},
       "main.yaml:4",
       "label: canvas/a has no text"},
      {"template escapes",
       {{"main.yaml",
         "templates:\n  t:\n    behaviours:\n      - {type: test_probe, target: ../x}\nobjects:\n  "
         "- name: x\n"}},
       "main.yaml:4",
       "does not resolve"},
      {"duplicate slot",
       {{"main.yaml", "objects:\n  - name: a\n    slot: button 1\n  - include: p.yaml\n"},
        {"p.yaml", "objects:\n  - name: b\n\n    slot: arry_button 1\n"}},
       "p.yaml:4",
       "duplicate slot button 1 (first at "},
      {"template used twice with a slot",
       {{"main.yaml", "templates:\n  t: {slot: endbutton}\nobjects:\n  - use: t\n  - use: t\n"}},
       "main.yaml:5",
       "duplicate slot endbutton"},
      {"slot without its component",
       {{"main.yaml", "objects:\n  - name: a\n    slot: text 0\n"}},
       "main.yaml:3",
       "slot text 0 needs a text component"},
      {"slot without number",
       {{"main.yaml", "objects:\n  - name: a\n    slot: image\n"}},
       "main.yaml:3",
       "needs a number"},
      {"unknown template",
       {{"main.yaml", "objects:\n  - use: nothing\n"}},
       "main.yaml:2",
       "unknown template 'nothing'"},
      {"duplicate template",
       {{"main.yaml", "templates:\n  t: {}\nobjects:\n  - include: p.yaml\n"},
        {"p.yaml", "templates:\n  t: {}\n"}},
       "p.yaml:2",
       "already declared at"},
      {"syntax",
       {{"main.yaml", "objects:\n  - name: a\n    components: [text\n"}},
       "main.yaml:",
       "end of sequence"},
      {"no scene", {}, "main.yaml:1", "no such scene file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case wrote. Otherwise an old a.yaml or p.yaml could satisfy an
    // include, and the "no scene" case would find the last main.yaml.
    fs::remove_all(tmp / "scenes");
    for (auto& [name, text] : c.files) write(name, text);
    try {
      load();
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "loaded without an error";
    } catch (const eng::SceneError& e) {
      std::string msg = e.what();
      std::string where = (tmp / "scenes" / c.where).string();
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // starts-with check. The expected prefix is the full path of the file followed by the line.
      EXPECT_EQ(msg.rfind(where, 0), 0u) << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
    }
  }
}

// Covers an empty name, a climb out of the directory, a capital letter, a slash and an extension.
TEST_F(SceneFiles, BadSceneNamesAreRefused) {
  for (const char* name : {"", "../etc/passwd", "Zhuye", "a/b", "a.yaml"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(load(name), eng::SceneError);
  }
}

TEST_F(SceneFiles, SkippingUnknownBehavioursListsThem) {
  write("main.yaml",
        "objects:\n  - name: a\n    behaviours: [{type: game_only}, {type: test_probe}]\n");
  // The loader needs a name here because the list of skipped types is read from it after the load.
  // The known behaviour beside the skipped one must still be built.
  eng::SceneLoader loader(tmp / "scenes", {.skip_unknown_behaviours = true});
  auto s = loader.load("main");
  EXPECT_NE(s->root().find("a")->get<Probe>(), nullptr);
  EXPECT_EQ(loader.skipped_behaviours(), std::vector<std::string>{"game_only"});
}

// The requirements are grouped by scene, so text 5 under other does not concern main and must not
// be reported. Of main's own, text 0 and image 1 are met. The range 1-2 asks for both numbers,
// which leaves image 2 empty, and endbutton is filled by an object that has no button: two
// problems in all. The load itself accepts that endbutton, so only this check notices.
TEST_F(SceneFiles, SlotRequirementsReportWhatIsMissing) {
  write("main.yaml", R"(objects:
  - name: a
    slot: text 0
    components: [text]
  - name: b
    slot: [image 1, endbutton]
    components: [image]
)");
  write("slots.yaml", R"(main:
  endbutton: button
  text: {0: text}
  image: {1-2: image}
other:
  text: {5: text}
)");
  auto problems = eng::check_required_slots(*load(), tmp / "scenes" / "slots.yaml");
  // Stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("slot endbutton (canvas/b) has no button"), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("no widget in slot image 2"), std::string::npos) << problems[1];
}

// Every scene that ships loads, and carries each slot the code names (assets/scenes/slots.yaml).
TEST(ShippedScenes, LoadAndHaveEveryRequiredSlot) {
  fs::path dir = fs::path(XIUXIAN_SOURCE_DIR) / "assets" / "scenes";
  fs::path slots = dir / "slots.yaml";
  std::vector<std::string> scenes;
  // Only files directly in the directory count as scenes: the iterator does not descend, so
  // includes kept in subdirectories are left out, and slots.yaml is excluded by name. The stem
  // drops the extension, which load does not accept.
  for (auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".yaml" && e.path() != slots)
      scenes.push_back(e.path().stem().string());
  // With no scenes found the loop below would check nothing and still pass.
  ASSERT_FALSE(scenes.empty());
  for (auto& name : scenes) {
    SCOPED_TRACE(name);
    // The game's behaviours are not linked into the engine tests; their scene data is still
    // checked here, and the game's tests load the same scenes with every behaviour present.
    eng::SceneLoader loader(dir, {.skip_unknown_behaviours = true});
    std::unique_ptr<eng::Scene> s;
    ASSERT_NO_THROW(s = loader.load(name));
    // A slot may require a behaviour that was skipped in this very load, and its absence is then
    // expected. Such a problem is recognised by its wording: if a type foo was skipped, "has no
    // foo component" is ignored, while a missing button is still a failure. The loader is made
    // anew for each scene, so the skipped list never carries over from another.
    for (auto& problem : eng::check_required_slots(*s, slots)) {
      bool about_skipped = false;
      for (auto& type : loader.skipped_behaviours())
        about_skipped |= problem.find("has no " + type + " component") != std::string::npos;
      if (!about_skipped) ADD_FAILURE() << problem;
    }
  }
  auto zhuye = eng::SceneLoader(dir, {.skip_unknown_behaviours = true}).load("zhuye");
  // The slot endbutton goes without a number, unlike text or image.
  eng::Object* end = zhuye->slots.get("endbutton");
  ASSERT_NE(end, nullptr);
  // The group starts at alpha 0, so the end button is invisible when the scene opens, yet it must
  // already carry its text.
  EXPECT_EQ(end->get<eng::CanvasGroup>()->alpha, 0);
  EXPECT_NE(eng::child_text(end, 0), nullptr);
}

}  // namespace
