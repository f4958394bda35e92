// The wiring of the shipped main screen, control by control, from the table in wiring.tsv; and
// how panels close: their close buttons, Escape, and an entry of the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/lookup.h"
#include "support/main_scene.h"
#include "ui/navigation.h"
#include "core/panels.h"

namespace {

using json = nlohmann::json;

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    m.start();
    if (HasFatalFailure()) return;
    snapshot(m.scene->root());
  }

  void snapshot(eng::Object& o) {
    if (auto* g = o.get<eng::CanvasGroup>()) initial[g] = *g;
    for (const auto& c : o.children()) snapshot(*c);
  }
  // Every group as the scene started.
  void reset() {
    for (auto& [g, s] : initial) {
      g->alpha = s.alpha;
      g->interactable = s.interactable;
      g->blocks_raycasts = s.blocks_raycasts;
    }
  }
  eng::Object* lookup(const std::string& sel) {
    const size_t colon = sel.find(':');
    const std::string kind = sel.substr(0, colon);
    if (kind == "row") return nullptr;
    return m.scene->slots.get(kind, std::stoul(sel.substr(colon + 1)));
  }
  // Shows every group from the widget up, as the player would have opened its panels.
  void reveal(eng::Object* o) {
    for (; o; o = o->parent())
      if (auto* g = o->get<eng::CanvasGroup>()) set_shown(*g, true);
  }

  void check_effect(const std::string& effect, size_t sent_before) {
    SCOPED_TRACE(effect);
    const size_t colon = effect.find(':');
    const std::string what = effect.substr(0, colon), arg = effect.substr(colon + 1);
    if (what == "send") {
      ASSERT_TRUE(m.peer.wait_for_message(sent_before + 1));
      const std::string got = m.peer.received()[sent_before];
      EXPECT_EQ(got.substr(0, got.find('|')), arg) << got;
    } else if (what == "show" || what == "hide") {
      EXPECT_EQ(m.shown(arg), what == "show");
    } else if (what == "text") {
      const size_t eq = arg.find('=');
      EXPECT_EQ(m.cmd("get " + arg.substr(0, eq))["text"], arg.substr(eq + 1));
    } else if (what == "pos") {
      const size_t eq = arg.find('=');
      json p = m.cmd("get " + arg.substr(0, eq))["position"];
      std::vector<std::string> xy = split(arg.substr(eq + 1), ',');
      ASSERT_EQ(xy.size(), 2u);
      EXPECT_NEAR(p[0].get<double>(), std::stod(xy[0]), 1e-3);
      EXPECT_NEAR(p[1].get<double>(), std::stod(xy[1]), 1e-3);
    } else {
      ADD_FAILURE() << "unknown effect";
    }
  }

  size_t catalogue(const std::string& name) {
    if (name == "@danyao") return globle::danyao_gouzao_sz.size();
    if (name == "@shangpin") return globle::shangpin_gouzao_sz.size();
    if (name == "@shangdian") return globle::shangdian_gouzao_sz.size();
    ADD_FAILURE() << "unknown catalogue " << name;
    return 0;
  }

  support::MainScene m;
  std::map<eng::CanvasGroup*, eng::CanvasGroup> initial;
};

TEST_F(Wiring, EveryControlOfTheTableDoesWhatItSays) {
  std::ifstream in(std::string(XIUXIAN_SOURCE_DIR) + "/tests/ui/wiring.tsv");
  ASSERT_TRUE(in) << "tests/ui/wiring.tsv";
  std::string line;
  int lineno = 0, rows = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE("wiring.tsv:" + std::to_string(lineno) + ": " + line);
    const std::vector<std::string> col = split(line, '\t');
    ASSERT_GE(col.size(), 3u) << "columns are separated by tabs";
    ++rows;
    reset();
    const std::string& sel = col[1];
    if (col[0] == "tap" || col[0] == "scroll") {
      eng::Object* o = lookup(sel);
      ASSERT_NE(o, nullptr) << "no widget " << sel;
      reveal(o);
      const size_t sent = m.peer.received().size();
      const int plays = m.music_plays();
      json r = col[0] == "tap" ? m.cmd("tap " + sel) : m.cmd("scroll " + sel + " " + col[2]);
      ASSERT_FALSE(r.contains("error")) << r.dump();
      const std::string& effects = col[0] == "tap" ? col[2] : col[3];
      if (effects != "-")
        for (const std::string& e : split(effects, ' ')) check_effect(e, sent);
      if (col[0] == "tap") {
        ASSERT_EQ(col.size(), 4u);
        EXPECT_EQ(m.music_plays() - plays, col[3] == "sound" ? 1 : 0) << "tap sound";
      }
      m.rt.step();
    } else if (col[0] == "rows") {
      const size_t want = col[2][0] == '@' ? catalogue(col[2]) : std::stoul(col[2]);
      if (want > 0) {
        EXPECT_FALSE(m.cmd("get row:" + sel + ":" + std::to_string(want - 1)).contains("error"));
      }
      EXPECT_TRUE(m.cmd("get row:" + sel + ":" + std::to_string(want)).contains("error"));
    } else if (col[0] == "same") {
      // The same widget: the same path and name from both selectors.
      json a = m.cmd("get " + sel), b = m.cmd("get " + col[2]);
      ASSERT_FALSE(a.contains("error")) << a.dump();
      EXPECT_EQ(a, b);
      EXPECT_EQ(m.controller->list_Button_jiemian.size(), 2u);
    } else {
      ADD_FAILURE() << "unknown kind of row " << col[0];
    }
  }
  EXPECT_GT(rows, 100);
}

// Rows that follow a catalogue show its entries.
TEST_F(Wiring, CatalogueRowsShowTheirEntries) {
  ASSERT_FALSE(globle::danyao_gouzao_sz.empty());
  const auto& recipe = globle::danyao_gouzao_sz[0];
  eng::Object* row = m.controller->list_Image_danyao[0];
  EXPECT_EQ(eng::child_text(row, 0)->text, recipe.name);
  EXPECT_EQ(eng::child_text(row, 1)->text, recipe.miaoshu);
  EXPECT_EQ(eng::child_image(row, 1)->sprite, recipe.pic);
  for (size_t k = 0; k < 8; ++k)
    EXPECT_EQ(eng::child_image(m.controller->list_Button_zs_jineng[k], 0)->sprite,
              "jn_pic/" + globle::jineng_gouzao_sz[k + 6].pic);
  // The chat rows come with as many empty chat records.
  ASSERT_EQ(m.controller->list_str_lt2.size(), 15u);
  for (const lt_str& r : m.controller->list_str_lt2) EXPECT_TRUE(r.tittle.empty() && r.nr.empty());
}

// Escape closes the topmost shown panel through its close control, one at a time; the battle
// board is closed only by its exit, so Escape leaves it and what is under it.
TEST_F(Wiring, EscapeClosesTheTopmostPanelFirst) {
  eng::Object& bag = m.controller->button(4);
  eng::Object& item = m.controller->button(5);
  Veil_dis(&bag, 1);
  Veil_dis(&item, 1);
  EXPECT_EQ(nav::topmost_open_panel(*m.scene), &item);
  const int plays = m.music_plays();
  ASSERT_EQ(m.cmd("key escape"), json({{"ok", true}}));
  EXPECT_FALSE(m.shown("button:5"));
  EXPECT_TRUE(m.shown("button:4"));
  EXPECT_EQ(m.music_plays() - plays, 1) << "as a tap on the close control";
  m.cmd("key escape");
  EXPECT_FALSE(m.shown("button:4"));
  EXPECT_EQ(nav::topmost_open_panel(*m.scene), nullptr);
  EXPECT_EQ(m.cmd("key escape"), json({{"ok", true}})) << "nothing open: nothing happens";
  EXPECT_TRUE(m.cmd("key space").contains("error"));

  // The sect panel closes only by its close button; the tribulation result by its own tap.
  Veil_dis(&m.controller->button(31), 1);
  m.cmd("key escape");
  EXPECT_FALSE(m.shown("button:31"));
  Veil_dis(&m.controller->button(88), 1);
  Veil_image_dis(m.controller->image(20).object(), 1);
  m.cmd("key escape");
  EXPECT_FALSE(m.shown("image:20"));
  EXPECT_FALSE(m.shown("button:88"));

  Veil_dis(&bag, 1);
  Veil_image_dis(m.controller->image(4).object(), 1);
  m.cmd("key escape");
  EXPECT_TRUE(m.shown("image:4"));
  EXPECT_TRUE(m.shown("button:4"));
  Veil_dis(&m.controller->button(27), 1);
  m.cmd("key escape");
  EXPECT_FALSE(m.shown("image:4")) << "the exit leaves the battle";
}

// Every panel of the scene that has a close control closes by Escape, and each close button
// a panel shows closes it.
TEST_F(Wiring, EveryPanelClosesByEscapeAndByItsCloseButton) {
  int closable = 0;
  for (eng::Object* panel : nav::panels(*m.scene)) {
    SCOPED_TRACE(panel->path());
    if (panel == m.controller->endbutton || panel == m.controller->image(4).object()) continue;
    reset();
    reveal(panel);
    m.cmd("key escape");
    EXPECT_EQ(panel->get<eng::CanvasGroup>()->alpha, 0);
    ++closable;
    reset();
    reveal(panel);
    if (eng::Object* close = panel->find("close")) {
      ASSERT_FALSE(
          m.cmd("tap name:" + close->path().substr(close->path().find('/') + 1)).contains("error"));
      EXPECT_EQ(panel->get<eng::CanvasGroup>()->alpha, 0);
    }
  }
  EXPECT_GT(closable, 40);
}

// A menu entry closes its page and any open feature before opening its own; a tab opens its
// page, and a second tap on it closes it.
TEST_F(Wiring, AMenuEntryLeavesOnlyItsOwnFeatureOpen) {
  const json unlit = m.cmd("get name:menu/items")["color"];
  ASSERT_FALSE(m.cmd("tap name:menu/items").contains("error"));
  EXPECT_TRUE(m.shown("name:menu_items"));
  EXPECT_NE(m.cmd("get name:menu/items")["color"], unlit) << "the open page's tab is lit";
  ASSERT_FALSE(m.cmd("tap button:2").contains("error"));
  EXPECT_TRUE(m.shown("button:4"));
  EXPECT_FALSE(m.shown("name:menu_items"));
  EXPECT_EQ(m.cmd("get name:menu/items")["color"], unlit);
  Veil_dis(&m.controller->button(5), 1);  // the item panel stacks on the bag
  ASSERT_FALSE(m.cmd("tap name:menu/social").contains("error"));
  EXPECT_FALSE(m.shown("button:4"));
  EXPECT_FALSE(m.shown("button:5"));
  EXPECT_TRUE(m.shown("name:menu_social"));
  ASSERT_FALSE(m.cmd("tap button2:5").contains("error"));
  EXPECT_TRUE(m.shown("button2:6"));
  Veil_dis(&m.controller->button(8), 1);  // a dialog over the rankings
  EXPECT_TRUE(m.shown("button2:6")) << "a dialog stacks on its panel";
  Veil_dis(&m.controller->button(8), 0);
  Veil_dis(&m.controller->button2(6), 0);
  m.cmd("tap name:menu/crafting");
  m.cmd("tap name:menu/crafting");
  EXPECT_FALSE(m.shown("name:menu_crafting"));
  EXPECT_TRUE(m.cmd("tap button:80").contains("error")) << "entries of a closed page are hidden";
  // The battle board stays whatever the menu does.
  Veil_image_dis(m.controller->image(4).object(), 1);
  m.cmd("tap name:menu/crafting");
  EXPECT_TRUE(m.shown("image:4"));
}

}  // namespace
