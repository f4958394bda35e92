#include "core/panels.h"

#include <algorithm>
#include <deque>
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

eng::Object* take_line(std::vector<eng::Object*>& pool, eng::Object& line_template,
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

constexpr float kRise = 5;  // a line's rise per fixed step (text_dis)

bool showing(const eng::Object* line) {
  const auto* g = line ? line->get<eng::CanvasGroup>() : nullptr;
  return g && g->alpha == 1;
}

// The lines of one container waiting for the newest to rise out of their way. It lives on the
// container, so the queue goes with the screen that shows it.
class line_feed final : public eng::BehaviourOf<line_feed> {
 public:
  std::string_view kind() const override { return "line_feed"; }

  std::vector<eng::Object*>* pool = nullptr;
  eng::Object* line_template = nullptr;
  eng::Object* newest = nullptr;
  std::deque<std::string> waiting;

  // True while the newest line is still rising within one line's height of the start.
  bool in_the_way() const {
    if (!showing(newest)) return false;
    // A line without its float never rises: waiting behind it would hold every later one.
    const auto* f = newest->get<text_dis>();
    if (!f || f->jc > 78) return false;  // no float, or holding at the top
    const float height = std::max(1.0f, newest->size().y);
    return newest->position.y < 80 + height;
  }
  void fixed_step() override {
    if (!pool) return;
    make_room_at_the_top();
    if (waiting.empty() || !line_template || in_the_way()) return;
    newest = take_line(*pool, *line_template, *object(), waiting.front());
    waiting.pop_front();
  }
  // Lines rise to one height and hold there: a line holding is cut short when the next one
  // would reach it within this step's rise.
  void make_room_at_the_top() {
    for (eng::Object* held : *pool) {
      const auto* f = held->get<text_dis>();
      if (!showing(held) || !f || f->jc <= 78) continue;
      const float height = std::max(1.0f, held->size().y);
      for (eng::Object* rising : *pool) {
        const auto* r = rising->get<text_dis>();
        if (rising == held || !showing(rising) || !r || r->jc > 78) continue;
        if (rising->position.y + kRise > held->position.y - height) {
          set_shown(panel_group(held), false);
          break;
        }
      }
    }
  }
  void remap(const eng::CloneMap& m) override {
    line_template = m.map(line_template);
    newest = m.map(newest);
  }
};

}  // namespace

eng::Object* show_line(std::vector<eng::Object*>& pool, eng::Object& line_template,
                       eng::Object& container, std::string_view str) {
  for (eng::Object* line : pool) {
    const eng::Text* msg = eng::child_text(line, 1);
    if (showing(line) && msg && msg->text == str) return line;
  }
  auto* feed = container.get<line_feed>();
  if (!feed) feed = container.add<line_feed>();
  feed->pool = &pool;
  feed->line_template = &line_template;
  if (std::find(feed->waiting.begin(), feed->waiting.end(), str) != feed->waiting.end())
    return nullptr;
  if (!feed->waiting.empty() || feed->in_the_way()) {
    feed->waiting.emplace_back(str);
    return nullptr;
  }
  feed->newest = take_line(pool, line_template, container, str);
  return feed->newest;
}

std::string newest_line(const eng::Object& container) {
  const auto* feed = container.get<line_feed>();
  if (!feed) return "";
  if (!feed->waiting.empty()) return feed->waiting.back();
  const eng::Text* msg = showing(feed->newest) ? eng::child_text(feed->newest, 1) : nullptr;
  return msg ? msg->text : "";
}

std::vector<std::string> waiting_lines(const eng::Object& container) {
  const auto* feed = container.get<line_feed>();
  if (!feed) return {};
  return {feed->waiting.begin(), feed->waiting.end()};
}
