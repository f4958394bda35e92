#include "core/panels.h"

#include <stdexcept>
#include <string>

#include "engine/lookup.h"
#include "core/text_dis.h"

void set_shown(eng::CanvasGroup& g, bool shown) {
  g.alpha = shown ? 1.0f : 0.0f;
  g.interactable = shown;
  g.blocks_raycasts = shown;
}

eng::CanvasGroup& panel_group(eng::Object* obj) {
  if (!obj) throw std::invalid_argument("panel helper called without a widget");
  auto* g = obj->get<eng::CanvasGroup>();
  if (!g) throw std::logic_error("widget " + obj->path() + " has no group component");
  return *g;
}

float panel_alpha(const eng::Component* c) {
  if (!c || !c->object()) return -1;
  auto* g = c->object()->get<eng::CanvasGroup>();
  return g ? g->alpha : -1;
}

void Veil_dis(eng::Object* obj, int32_t sz) {
  set_shown(panel_group(obj), sz != 0);
}
void Veil_image_dis(eng::Object* obj, int32_t sz) {
  set_shown(panel_group(obj), sz != 0);
}
void Veil_text_dis(eng::Object* obj, int32_t sz) {
  set_shown(panel_group(obj), sz != 0);
}

namespace {

void start_line(eng::Object& line, std::string_view str) {
  eng::Text* msg = eng::child_text(&line, 1);
  if (!msg) throw std::logic_error("line " + line.path() + " has no child text 1");
  msg->text = std::string(str);
  line.position = {0, 80, 0};
  // A line hidden from outside mid-flight keeps its count; restart it so it rises from 80.
  for (auto& c : line.components())
    if (auto* f = dynamic_cast<text_dis*>(c.get())) f->jc = 0;
  set_shown(panel_group(&line), true);
}

}  // namespace

eng::Object* show_line(std::vector<eng::Object*>& pool, eng::Object& line_template,
                       eng::Object& container, std::string_view str) {
  for (eng::Object* line : pool) {
    auto* g = line->get<eng::CanvasGroup>();
    if (g && g->alpha == 0) {
      start_line(*line, str);
      return line;
    }
  }
  // The template stays hidden where it is; only copies float.
  eng::Object* line = eng::instantiate(line_template, &container);
  line->active = true;
  start_line(*line, str);
  pool.push_back(line);
  return line;
}
