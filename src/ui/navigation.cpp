#include "ui/navigation.h"

#include <memory>
#include <string>

#include "engine/group.h"
#include "engine/pick.h"
#include "engine/runtime.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace nav {
namespace {

bool is_panel(const eng::Object& o) {
  return o.get<eng::Button>() && o.get<eng::CanvasGroup>() &&
         o.rect.anchor_min == eng::Vec2{0, 0} && o.rect.anchor_max == eng::Vec2{1, 1};
}

bool shown(const eng::Object& o) {
  return eng::effective_alpha(&o) > 0 && eng::can_tap(&o);
}

// The first shown "close" button under o in tree order, skipping panels nested in it.
eng::Button* find_close(const eng::Object& o) {
  for (const auto& c : o.children()) {
    if (is_panel(*c)) continue;
    if (c->name == "close")
      if (auto* b = c->get<eng::Button>(); b && shown(*c)) return b;
    if (eng::Button* b = find_close(*c)) return b;
  }
  return nullptr;
}

// What closes a shown panel: its shown close button, else its own backdrop when a tap on it
// does something; nullptr for a panel only its feature closes.
eng::Button* close_control(const eng::Object& panel) {
  if (eng::Button* b = find_close(panel)) return b;
  eng::Button* own = panel.get<eng::Button>();
  return own && !own->listeners.empty() ? own : nullptr;
}

// Panels that its feature alone closes, and those inside them, stay open.
bool closable(const eng::Object& panel) {
  for (const eng::Object* o = &panel; o; o = o->parent())
    if (is_panel(*o) && !close_control(*o)) return false;
  return true;
}

// Every "close" button under o, skipping panels nested in it.
void all_close(const eng::Object& o, std::vector<eng::Button*>& out) {
  for (const auto& c : o.children()) {
    if (is_panel(*c)) continue;
    if (c->name == "close")
      if (auto* b = c->get<eng::Button>()) out.push_back(b);
    all_close(*c, out);
  }
}

// The tab of an open page is lit; the others keep the colour the scene gave them.
constexpr eng::Color kLitTab{0.306f, 0.478f, 0.341f, 1};  // #4E7A57

struct Tab {
  eng::Image* image;
  eng::Color colour;
  eng::Object* page;
};

void light_tabs(const std::vector<Tab>& tabs) {
  for (const Tab& t : tabs) t.image->color = shown(*t.page) ? kLitTab : t.colour;
}

void collect(eng::Object& o, std::vector<eng::Object*>& out) {
  if (is_panel(o)) out.push_back(&o);
  for (const auto& c : o.children()) collect(*c, out);
}

}  // namespace

std::vector<eng::Object*> panels(const eng::Scene& scene) {
  std::vector<eng::DrawItem> order;
  eng::drawing_order(scene, order);
  std::vector<eng::Object*> out;
  for (const eng::DrawItem& it : order)
    if (is_panel(*it.object)) out.push_back(it.object);
  return out;
}

eng::Object* topmost_open_panel(const eng::Scene& scene) {
  std::vector<eng::DrawItem> order;
  eng::drawing_order(scene, order);
  return topmost_open_panel(order);
}

eng::Object* topmost_open_panel(const std::vector<eng::DrawItem>& order) {
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (it->alpha > 0 && it->hit_testable && is_panel(*it->object) && shown(*it->object))
      return it->object;
  return nullptr;
}

bool close_topmost(zhuye& z) {
  eng::Scene* scene = z.runtime().scene();
  if (!scene) return false;
  eng::Object* panel = topmost_open_panel(*scene);
  if (!panel) return false;
  eng::Button* control = close_control(*panel);
  if (!control) return false;
  control->click();
  return true;
}

void close_open_panels(zhuye& z) {
  eng::Scene* scene = z.runtime().scene();
  if (!scene) return;
  std::vector<eng::Object*> all;
  collect(scene->root(), all);
  std::vector<eng::Object*> to_hide;
  for (eng::Object* p : all)
    if (shown(*p) && closable(*p)) to_hide.push_back(p);
  for (eng::Object* p : to_hide) Veil_dis(p, 0);
}

void bind_menu(zhuye& z) {
  eng::Scene* scene = z.runtime().scene();
  if (!scene) return;
  auto tabs = std::make_shared<std::vector<Tab>>();
  for (size_t k = 0; k < kGroups; ++k) {
    eng::Object* tab = scene->slots.get("menu_tab", k);
    eng::Object* page = scene->slots.get("menu_page", k);
    if (!tab || !page) continue;
    if (auto* im = tab->get<eng::Image>()) tabs->push_back({im, im->color, page});
    bind_tap(z, *tab, [&z, page, tabs] {
      const bool was_open = shown(*page);
      close_open_panels(z);
      if (!was_open) Veil_dis(page, 1);
      light_tabs(*tabs);
    });
    close_on_own_tap(z, *page);
    page->get<eng::Button>()->add_listener([tabs] { light_tabs(*tabs); });
    if (eng::Object* grid = page->find("box") ? page->find("box")->find("grid") : nullptr)
      for (const auto& entry : grid->children())
        if (auto* b = entry->get<eng::Button>())
          b->add_listener([&z, tabs] {
            close_open_panels(z);
            light_tabs(*tabs);
          });
  }
  // The screen's own openers: the portrait (profile), the quest bar and the ad offer.
  for (eng::Object* opener : {&z.button2(17), &z.button2(9), &z.button(94)})
    if (auto* b = opener->get<eng::Button>())
      b->add_listener([&z, tabs] {
        close_open_panels(z);
        light_tabs(*tabs);
      });
}

void bind_close_buttons(zhuye& z) {
  eng::Scene* scene = z.runtime().scene();
  if (!scene) return;
  std::vector<eng::Object*> all;
  collect(scene->root(), all);
  for (eng::Object* panel : all) {
    auto* own = panel->get<eng::Button>();
    if (own->listeners.empty()) continue;
    std::vector<eng::Button*> closes;
    all_close(*panel, closes);
    for (eng::Button* close : closes)
      if (close->listeners.empty()) close->add_listener([own] { own->click(); });
  }
}

}  // namespace nav
