// A main scene built in code for controller tests: every slot the spine and the first
// features use, a live runtime, and a fake server the controller connects to.
#pragma once

#include <memory>
#include <string>

#include "app/game.h"
#include "core/game_config.h"
#include "core/zhuye.h"
#include "data/globle.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "support/fake_peer.h"
#include "support/step_until.h"
#include "support/shop_widgets.h"
#include "support/social_widgets.h"
#include "support/temp_dir.h"
#include "ui/effects/daojishi.h"

namespace support {

inline eng::Object* make_widget(eng::Scene& s, eng::Object& parent, const std::string& name,
                                const char* kind, size_t index, bool panel = false) {
  eng::Object* o = parent.create_child(name);
  std::string k = kind;
  if (k == "text") o->add<eng::Text>();
  if (k == "image") o->add<eng::Image>();
  if (k == "button" || k == "button2" || k == "endbutton") {
    o->add<eng::Image>();
    o->add<eng::Button>();
  }
  if (k == "scrollbar") o->add<eng::ScrollBar>();
  if (k == "input") o->add<eng::InputField>();
  if (panel || k == "button" || k == "button2" || k == "endbutton") {
    auto* g = o->add<eng::CanvasGroup>();
    g->alpha = 0;
    g->interactable = false;
    g->blocks_raycasts = false;
  }
  s.slots.set(kind, index, o);
  return o;
}

class GameScene {
 public:
  explicit GameScene(bool connect_to_peer = true) : connect_to_peer_(connect_to_peer) {
    register_game();
    globle::reset_for_tests();
    globle::tapid = "12345678";
    game_config().server_address = "127.0.0.1";
    game_config().server_port = connect_to_peer ? peer.port() : 1;  // 1: refused
    game_config().contact = "";
    prefs = std::make_unique<eng::Prefs>(dir.path());
    rt.prefs = prefs.get();
    rt.log().set_stderr_enabled(false);
    auto s = std::make_unique<eng::Scene>("zhuye");
    eng::Object& root = s->root();
    eng::Object* end = make_widget(*s, root, "endbutton", "endbutton", 0);
    end->create_child("label")->add<eng::Text>();
    // The offline strip: a hidden button with a group, its status line inside (the button
    // slot it takes is given to button 0 below).
    eng::Object* strip = make_widget(*s, root, "connection_status", "button", 0);
    s->slots.set("lianjie", 0, strip->create_child("lianjie"));
    s->slots.get("lianjie")->add<eng::Text>();
    for (size_t i = 0; i < 70; ++i) make_widget(*s, root, "text" + std::to_string(i), "text", i);
    for (size_t i = 0; i < 48; ++i)
      make_widget(*s, root, "image" + std::to_string(i), "image", i, true);
    for (size_t i = 0; i < 85; ++i)
      make_widget(*s, root, "button" + std::to_string(i), "button", i);
    for (size_t i = 0; i < 93; ++i) {
      eng::Object* b = make_widget(*s, root, "button2_" + std::to_string(i), "button2", i);
      b->create_child("label")->add<eng::Text>();
    }
    // The ad offer: its opener, the panel, the show and close buttons and the status line.
    for (size_t i : {94, 95}) make_widget(*s, root, "button" + std::to_string(i), "button", i);
    // The heart-demon trial: opener 97 and panel 98.
    for (size_t i : {97, 98}) make_widget(*s, root, "button" + std::to_string(i), "button", i);
    // The tribulation panel: opener 87, panel 88, attempt 89, pill button 90 (one label),
    // chooser 91, confirm 92, result 93 (three texts).
    // The attribute panel 85 (fifteen texts) and its opener 86.
    for (size_t i = 85; i <= 93; ++i)
      make_widget(*s, root, "button" + std::to_string(i), "button", i);
    s->slots.get("button", 90)->create_child("t0")->add<eng::Text>();
    for (int i = 0; i < 15; ++i)
      s->slots.get("button", 85)->create_child("t" + std::to_string(i))->add<eng::Text>();
    for (int i = 0; i < 3; ++i)
      s->slots.get("button", 93)->create_child("t" + std::to_string(i))->add<eng::Text>();
    for (size_t i : {93, 101}) make_widget(*s, root, "button2_" + std::to_string(i), "button2", i);
    root.create_child("information")->add<eng::Text>();
    s->slots.set("information", 0, root.find("information"));
    for (size_t i = 0; i < 7; ++i) make_widget(*s, root, "bar" + std::to_string(i), "scrollbar", i);
    for (size_t i = 0; i < 6; ++i) make_widget(*s, root, "input" + std::to_string(i), "input", i);
    for (size_t i = 0; i < 20; ++i) {
      eng::Object* c = root.create_child("container" + std::to_string(i));
      s->slots.set("container", i, c);
    }
    // Image 19 carries the cultivation animation; image 36 holds six texts.
    s->slots.get("image", 19)->create_child("anim")->add<eng::Animator>();
    for (int i = 0; i < 6; ++i)
      s->slots.get("image", 36)->create_child("t" + std::to_string(i))->add<eng::Text>();
    // The speed-bonus rows, images 22 to 26: title, description, bonus, uses.
    for (size_t n = 22; n <= 26; ++n)
      for (int i = 0; i < 4; ++i)
        s->slots.get("image", n)->create_child("t" + std::to_string(i))->add<eng::Text>();
    // Image 5 is the realm chart's row template.
    s->slots.get("image", 5)->create_child("label")->add<eng::Text>();
    build_item_widgets(*s);
    build_crafting_widgets(*s);
    build_services_widgets(*s, root);
    // Texts shown and hidden as panels.
    for (size_t n : {43, 66}) s->slots.get("text", n)->add<eng::CanvasGroup>()->alpha = 0;
    // Text 2 is the line template: a group and a second text for the message.
    eng::Object* line = s->slots.get("text", 2);
    line->add<eng::CanvasGroup>()->alpha = 0;
    line->create_child("msg")->add<eng::Text>();
    for (const char* a :
         {"music", "huo", "chengg", "shengji", "shandian", "zhuti2", "atk", "rehp"}) {
      eng::Object* o = root.create_child(a);
      o->add<eng::AudioSource>();
      s->slots.set(a, 0, o);
    }
    add_social_widgets(*s);
    add_shop_widgets(*s);
    controller = root.create_child("controller")->add<zhuye>();
    scene = s.get();
    rt.set_scene(std::move(s));
  }

  // The children the bag, equipment, skill and skin code counts on (child texts and images).
  static void build_item_widgets(eng::Scene& s) {
    auto texts = [](eng::Object* o, int n) {
      for (int i = 0; i < n; ++i) o->create_child("t" + std::to_string(i))->add<eng::Text>();
    };
    auto image_child = [](eng::Object* o, const char* name) {
      o->create_child(name)->add<eng::Image>();
    };
    // Bag slot template: icon (child image 1), then name, count, worn mark, reincarnation.
    eng::Object* slot = s.slots.get("button", 1);
    image_child(slot, "icon");
    texts(slot, 4);
    // Action and wear buttons carry a label.
    for (size_t n : {6, 7, 15}) texts(s.slots.get("button", n), 1);
    // Forge materials carry a count text.
    for (size_t n : {46, 47}) texts(s.slots.get("image", n), 1);
    // Skill card: icon, tier, use (label 1), upgrade (label 2), cost, name, description, rage.
    eng::Object* card = s.slots.get("image", 7);
    image_child(card, "icon");
    texts(card, 1);
    for (const char* b : {"use", "upgrade"}) {
      eng::Object* btn = card->create_child(b);
      btn->add<eng::Image>();
      btn->add<eng::Button>();
      texts(btn, 1);
    }
    texts(card, 4);
    // Devour row: picture, name, line, a button with its label.
    eng::Object* row = s.slots.get("image", 13);
    image_child(row, "picture");
    texts(row, 2);
    eng::Object* act = row->create_child("action");
    act->add<eng::Button>();
    texts(act, 1);
    // Skin button: label (text 0), picture (image 1), two more texts.
    eng::Object* skin = s.slots.get("button2", 28);
    image_child(skin, "picture");
    texts(skin, 2);
    // Skin detail: name is its label (text 0); images 1 to 3 follow.
    eng::Object* detail = s.slots.get("button2", 29);
    for (const char* n : {"box", "frame", "picture"}) image_child(detail, n);
    // Attributes: heading, level label, level, then five buttons with a name and a value.
    eng::Object* attrs = s.slots.get("image", 29);
    texts(attrs, 3);
    for (int a = 0; a < 5; ++a) {
      eng::Object* b = attrs->create_child("attr" + std::to_string(a));
      b->add<eng::Button>();
      texts(b, 2);
    }
  }

  // The children alchemy, the fields and the treasures count on.
  static void build_crafting_widgets(eng::Scene& s) {
    auto texts = [](eng::Object* o, int n) {
      for (int i = 0; i < n; ++i) o->create_child("t" + std::to_string(i))->add<eng::Text>();
    };
    auto image = [](eng::Object* o, const char* name) {
      eng::Object* c = o->create_child(name);
      c->add<eng::Image>();
      c->add<eng::CanvasGroup>();
      return c;
    };
    // Plots: the clock text with its countdown, a button, the ripe mark (child image 2).
    for (size_t n = 9; n <= 12; ++n) {
      eng::Object* plot = s.slots.get("image", n);
      eng::Object* clock = plot->create_child("clock");
      auto* d = clock->add<daojishi>();
      d->txt = clock->add<eng::Text>();
      eng::Object* b = plot->create_child("tap");
      b->add<eng::Image>();
      b->add<eng::Button>();
      image(plot, "mark");
    }
    // Furnace card, rank and herb-boy panels: a text and an image (its picture or bar).
    for (size_t n : {14, 18, 39}) {
      texts(s.slots.get("image", n), 1);
      image(s.slots.get("image", n), "inner");
    }
    texts(s.slots.get("image", 35), 8);    // grade names and words
    texts(s.slots.get("button2", 53), 1);  // list button: name (label), worn mark
    for (size_t n = 56; n <= 59; ++n) texts(s.slots.get("button2", n), 4);
  }

  // Sign-in (button 96), the boost row template (image 38: a text and its tap), the spirit
  // pool's figures (image 44: three texts) and cost (image 45: one text).
  static void build_services_widgets(eng::Scene& s, eng::Object& root) {
    make_widget(s, root, "button96", "button", 96);
    eng::Object* row = s.slots.get("image", 38);
    row->add<eng::Button>();
    row->create_child("line")->add<eng::Text>();
    for (int i = 0; i < 3; ++i)
      s.slots.get("image", 44)->create_child("t" + std::to_string(i))->add<eng::Text>();
    s.slots.get("image", 45)->create_child("t0")->add<eng::Text>();
  }

  // Runs the controller's wake and start (the first step does it, then handles nothing), and,
  // when the scene talks to the fake server, steps on until the connection stands and the
  // login request is out. Nothing is armed before a login reply, so these steps change nothing.
  void start() {
    rt.step();
    if (connect_to_peer_) step_until([this] { return controller->link.connected(); });
  }
  // Steps until `done` holds (support/step_until.h).
  template <class Pred>
  bool step_until(Pred done) {
    return support::step_until(rt, done);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) rt.step();
  }
  // Queues texts as the receive thread would.
  void inbound(const std::string& text) { controller->link.message.push_back(text); }
  // Queues a text and handles it on the next step.
  void handle(const std::string& text) {
    inbound(text);
    step();
  }

  eng::Text& text(size_t n) { return *scene->slots.get("text", n)->get<eng::Text>(); }
  eng::Image& image(size_t n) { return *scene->slots.get("image", n)->get<eng::Image>(); }
  eng::Object& button2(size_t n) { return *scene->slots.get("button2", n); }
  eng::Object& endbutton() { return *scene->slots.get("endbutton"); }

  FakePeer peer;
  TempDir dir;
  std::unique_ptr<eng::Prefs> prefs;
  eng::Runtime rt;
  eng::Scene* scene = nullptr;
  zhuye* controller = nullptr;

 private:
  bool connect_to_peer_;
};

}  // namespace support
