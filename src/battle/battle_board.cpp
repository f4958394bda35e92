#include "battle/battle_board.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/panels.h"
#include "core/state_dump.h"
#include "data/globle.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/runtime.h"
#include "ui/effects/battle_effects.h"

namespace {

battle* g_current = nullptr;

constexpr eng::Color kHpTint{0.2784314f, 1, 0, 1};
constexpr eng::Color kHitTint{1, 0, 0, 1};
constexpr float kMoveStep = 2.273f;  // 110 steps of it cross one cell

int32_t sign(float v) {
  return (v > 0) - (v < 0);
}
int32_t sign(int32_t v) {
  return (v > 0) - (v < 0);
}

eng::Log& board_log() {
  auto* rt = eng::Runtime::current();
  if (!rt) throw std::logic_error("no runtime");
  return rt->log();
}

const jineng_gouzao& skill_record(int32_t jid) {
  if (jid < 0 || static_cast<size_t>(jid) >= globle::jineng_gouzao_sz.size())
    throw std::out_of_range("skill " + std::to_string(jid) + " is not in the skill catalogue of " +
                            std::to_string(globle::jineng_gouzao_sz.size()));
  return globle::jineng_gouzao_sz[static_cast<size_t>(jid)];
}

template <class T>
T* part(eng::Object* o, size_t k, const char* what) {
  T* c = eng::child_component<T>(o, k);
  if (!c)
    throw std::logic_error(o->path() + " has no " + what + " " + std::to_string(k) +
                           " that the battle board needs");
  return c;
}

// Moves a panel to the end of its parent's children, so it draws above the other panels.
void raise(eng::Object* o) {
  eng::Object* parent = o->parent();
  if (!parent || parent->children().back().get() == o) return;
  parent->add_child(o->detach());
}

void play_sound(eng::AudioSource* s) {
  if (s) s->play();
}

}  // namespace

battle* battle::current() {
  return g_current;
}

battle::~battle() {
  if (g_current == this) g_current = nullptr;
}

eng::Vec3 battle::cell_position(int32_t cell) const {
  return {chushiX + static_cast<float>(cell % 4) * 250,
          chushiY - static_cast<float>(cell / 4) * 250, 0};
}

void battle::start() {
  g_current = this;
  if (!fuqin || !erzi || !jieshu)
    throw std::logic_error("battle board without fuqin, erzi or jieshu");
  // A. The 25 panels, parked out of the grid. The parts are found once, by their order.
  list_Image_ss.clear();
  panels_.clear();
  for (int k = 0; k < kPanels; ++k) {
    eng::Object* o = eng::instantiate(*erzi->object(), fuqin);
    o->active = true;
    o->name = "juese" + std::to_string(k);
    o->position = {-444, 984, 0};
    list_Image_ss.push_back(o);
    Panel p;
    p.obj = o;
    p.group = &panel_group(o);
    p.hp = part<eng::Image>(o, 1, "image");
    p.nq = part<eng::Image>(o, 2, "image");
    p.portrait = part<eng::Image>(o, 3, "image");
    p.shield = part<eng::Image>(o, 7, "image");
    p.damage = part<eng::Text>(o, 0, "text");
    p.heal = part<eng::Text>(o, 1, "text");
    p.name = part<eng::Text>(o, 2, "text");
    p.hit = part<eng::Animator>(o, 0, "animator");
    p.effect = part<eng::Animator>(o, 1, "animator");
    panels_.push_back(p);
  }
  for (size_t s = 0; s < slots_.size(); ++s) {
    eng::Object* b = Button[s];
    if (!b) throw std::logic_error("battle board without skill slot " + std::to_string(s));
    SkillSlot& slot = slots_[s];
    slot.icon = part<eng::Image>(b, 0, "image");
    slot.ring = part<eng::Image>(b, 2, "image");
    slot.lock = part<eng::Image>(b, 3, "image");
    slot.label = part<eng::Text>(b, 0, "text");
    slot.cooldown = slot.ring->object()->get<jineng_cd>();
    if (!slot.cooldown)
      throw std::logic_error(slot.ring->object()->path() + " has no jineng_cd cooldown ring");
  }
  countdown_text_ = part<eng::Text>(jieshu, 3, "text");
  for (size_t i = 0; i < arry_text.size(); ++i)
    if (!arry_text[i]) throw std::logic_error("battle board without text " + std::to_string(i));
  ready_ = true;
}

battle::Panel& battle::panel(int32_t k, const char* what) {
  if (k < 0 || k >= static_cast<int32_t>(panels_.size()))
    throw std::out_of_range(std::string(what) + " " + std::to_string(k) +
                            " has no panel on the battle board");
  return panels_[static_cast<size_t>(k)];
}

void battle::fixed_step() {
  // A board whose scene lacks a part it needs said so when it started; it plays nothing.
  if (!ready_) return;
  countdown();
  end_delay();
  if (globle::ss_bat_star == 1) set_up();
  moves();
  intake();
  play();
  events();
  end_when_idle();
}

// 1. The secret-realm continuation: 10 down to 1 over 500 steps, then the next fight.
void battle::countdown() {
  if (globle::jjc) {
    ++jjc_jc;
    countdown_text_->text = "点击任意地方退出(" + std::to_string(10 - jjc_jc / 50) + ")";
    if (jjc_jc >= kCountdownSteps) {
      Veil_dis(jieshu, 0);
      jjc_jc = 0;
      globle::jjc_zd = true;
      globle::jjc = false;
    }
  } else if (jjc_jc != 0) {
    jjc_jc = 0;
  }
}

// 2. The end delay: 40 steps after the death that ends the battle, the result.
void battle::end_delay() {
  if (jieshu_jc == 0) return;
  ++jieshu_jc;
  if (jieshu_jc < kEndDelay) return;
  jieshu_jc = 0;
  arry_text[0]->text = globle::bat_jg == 1 ? "失败" : "胜利";
  arry_text[1]->text = globle::jg_str1;
  arry_text[2]->text = globle::jg_str2;
  for (Panel& p : panels_) Veil_image_dis(p.obj, 0);
  // No count left over from an earlier countdown: a result without one reads plain.
  countdown_text_->text = "点击任意地方退出";
  Veil_dis(jieshu, 1);
  jieshu_shown = true;
  board_log().debug(globle::bat_sty);
  // The climb goes on only after a floor won: a defeat would otherwise ask for the floor that
  // was just lost, again and again.
  if (globle::bat_sty == "mijing" && globle::bat_jg != 1) globle::jjc = true;
}

// 3. A new roster: the skill bar, the panels on their cells.
void battle::set_up() {
  globle::jn_sz.clear();
  for (const jineng& j : globle::list_jineng)
    if (j.shiyong == 1) globle::jn_sz.push_back(j.jid);
  for (size_t s = 0; s < slots_.size(); ++s) {
    SkillSlot& slot = slots_[s];
    const jineng_gouzao* r = nullptr;
    if (s < globle::jn_sz.size()) {
      try {
        r = &skill_record(globle::jn_sz[s]);
      } catch (const std::out_of_range& e) {
        // Shown once; the slot stays locked and the battle still plays.
        board_log().exception(e.what(), std::string("std::out_of_range: ") + e.what() +
                                            "\n  at battle set-up, skill slot " +
                                            std::to_string(s));
      }
    }
    if (r) {
      slot.icon->sprite = "jn_pic/" + r->pic;
      slot.label->text = r->name;
      slot.ring->set_fill(0);
      slot.lock->set_fill(0);
    } else {
      slot.icon->sprite = "jn_pic/dx";
      slot.ring->set_fill(1);
      slot.lock->set_fill(1);
      slot.label->text = "锁";
    }
  }
  globle::ss_bat_star = 0;
  globle::bat_jg = 0;
  globle::bat_jieshu = false;
  jieshu_jc = 0;
  idle_jc = 0;
  jieshu_shown = false;
  const size_t roster = globle::ss_bat_juese.size();
  for (size_t k = 0; k < panels_.size(); ++k) {
    Panel& p = panels_[k];
    if (k < roster) {
      const ss_bat_juese& c = globle::ss_bat_juese[k];
      Veil_image_dis(p.obj, 1);
      p.hp->color = kHpTint;
      globle::weizhi[k] = c.weizhi;
      p.obj->position = cell_position(c.weizhi);
      p.hp->set_fill(c.hp_bfb);
      p.nq->set_fill(0);
      p.portrait->sprite = c.pic;
      p.name->text = c.name;
    } else {
      Veil_image_dis(p.obj, 0);
    }
  }
  fit_grid();
}

void battle::fit_grid() {
  // Only the cells of the roster matter: every move and advance stays between them.
  const size_t roster = std::min(globle::ss_bat_juese.size(), panels_.size());
  if (roster == 0) return;
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (size_t k = 0; k < roster; ++k) {
    const eng::Vec3 at = cell_position(globle::ss_bat_juese[k].weizhi);
    x0 = std::min(x0, at.x);
    x1 = std::max(x1, at.x);
    y0 = std::min(y0, at.y);
    y1 = std::max(y1, at.y);
  }
  const float w = x1 - x0 + kCardReach.x, h = y1 - y0 + kCardReach.y;
  const float s = std::clamp(std::min(kFitArea.x / w, kFitArea.y / h), kLeastScale, kMostScale);
  fuqin->scale = {s, s, 1};
  fuqin->position = {kFitCentre.x - s * (x0 + x1) / 2, kFitCentre.y - s * (y0 + y1) / 2, 0};
}

// 4. Moves: a panel slides one cell's width along each axis that differs, then snaps on.
void battle::moves() {
  const size_t n = std::min(globle::ss_bat_juese.size(), panels_.size());
  for (size_t k = 0; k < n; ++k) {
    const int32_t t = globle::ss_bat_juese[k].weizhi;
    if (globle::weizhi[k] == t) continue;
    const int32_t d = globle::weizhi[k];
    const int32_t dx = d % 4 - t % 4;
    const int32_t dy = d / 4 - t / 4;
    int32_t a = 0, b = 0;
    if ((dx != 0 || dy != 0) && globle::jici[k] < kMoveSteps) {
      b = sign(dx);
      a = sign(dy);
      ++globle::jici[k];
    } else {
      globle::weizhi[k] = t;
      globle::jici[k] = 0;
    }
    const float steps = static_cast<float>(globle::jici[k]);
    const eng::Vec3 at = cell_position(globle::weizhi[k]);
    panels_[k].obj->position = {at.x - static_cast<float>(b) * steps * kMoveStep,
                                at.y + static_cast<float>(a) * steps * kMoveStep, 0};
  }
}

void battle::start_cooldown(size_t slot, int32_t jid) {
  slots_[slot].cooldown->lq = skill_record(jid).lq;
  slots_[slot].ring->set_fill(1);
}

// 5. Intake: at most one action a step.
void battle::intake() {
  if (globle::battle_ss_log.empty()) return;
  // Taken off first, so an action the board cannot show fails once, not on every step.
  const ss_bat_log a = globle::battle_ss_log.front();
  globle::battle_ss_log.erase(globle::battle_ss_log.begin());
  ss_act_log act;
  act.subject = a.subject;
  act.targer = a.targer;
  act.sh = a.sh;
  act.subject_bfb = a.subject_bfb;
  act.target_bfb = a.target_bfb;
  act.cri = a.cri;
  act.rehp = a.rehp;
  act.zt = "start";
  act.h_sz = 0;
  act.q_sz = 0;
  act.subject_nq = a.subject_nq;
  act.target_nq = a.target_nq;
  act.jid = a.jid;
  act.jineng_cd = a.jineng_cd;
  Panel& s = panel(act.subject, "actor");
  panel(act.targer, "target");
  // Only the five slots of the bar; a sixth skill in use has no ring to start.
  const size_t slots = std::min(globle::jn_sz.size(), slots_.size());
  for (size_t i = 0; i < slots; ++i)
    if (act.jid == globle::jn_sz[i] && act.jineng_cd == 1) {
      board_log().debug(std::to_string(i) + "--" + std::to_string(act.jid));
      start_cooldown(i, act.jid);
    }
  if (act.jid >= 0) s.nq->set_fill(act.subject_nq / 100);
  // The actor crosses the board over the others: draw it on top of them.
  raise(s.obj);
  for (ss_act_log& slot : ss_act)
    if (slot.zt == "end") {
      slot = std::move(act);
      return;
    }
  ss_act.push_back(std::move(act));
}

// 6. Play: wind-up, advance, hit.
void battle::play() {
  for (ss_act_log& a : ss_act) {
    if (a.zt == "end") continue;
    const bool bad = a.subject < 0 || a.subject >= kPanels || a.targer < 0 || a.targer >= kPanels;
    if (bad) {
      a.zt = "end";  // fails once
      panel(a.subject, "actor");
      panel(a.targer, "target");
    }
    Panel& S = panels_[static_cast<size_t>(a.subject)];
    Panel& T = panels_[static_cast<size_t>(a.targer)];
    const int32_t ws = globle::weizhi[static_cast<size_t>(a.subject)];
    const int32_t wt = globle::weizhi[static_cast<size_t>(a.targer)];
    if (a.zt == "start") {
      ++a.h_sz;
      const int32_t cs = ws % 4, ct = wt % 4, rs = ws / 4, rt = wt / 4;
      const float ox = cs < ct ? -2.0f : cs == ct ? 0.0f : 2.0f;
      const float oy = rs < rt ? 2.0f : rs == rt ? 0.0f : -2.0f;
      S.obj->position.x += ox;
      S.obj->position.y += oy;
      if (a.h_sz > kWindUpSteps - 1) {
        a.h_sz = 0;
        a.zt = "q_yidong";
      }
    }
    if (a.zt != "q_yidong") continue;
    ++a.q_sz;
    board_log().debug(std::to_string(a.subject) + "==" + std::to_string(a.targer));
    const float dx = S.obj->position.x - T.obj->position.x;
    const float dy = S.obj->position.y - T.obj->position.y;
    S.obj->position.x -= 10.0f * static_cast<float>(sign(dx));
    S.obj->position.y -= 10.0f * static_cast<float>(sign(dy));
    if (!(std::fabs(dx) <= 120 || std::fabs(dx) > 800 || std::fabs(dy) > 800)) continue;
    // The hit.
    play_sound(atk);
    a.q_sz = 0;
    a.zt = "click";
    if (a.rehp != 0) {
      S.heal->text = "+" + std::to_string(a.rehp);
      Veil_text_dis(S.heal->object(), 1);
    }
    const char* label = a.cri == -2 ? " 六倍" : a.cri == -1 ? " 三倍" : a.cri == 1 ? " 暴击" : "";
    T.damage->text = "-" + std::to_string(a.sh) + label;
    Veil_text_dis(T.damage->object(), 1);
    S.hp->set_fill(a.subject_bfb);
    T.hp->set_fill(a.target_bfb);
    S.nq->set_fill(a.subject_nq / 100);
    T.nq->set_fill(a.target_nq / 100);
    if (a.subject_bfb <= 0) {
      S.group->alpha = 0.99f;
      if (globle::bat_jg != 0) jieshu_jc = 1;
    }
    if (a.target_bfb <= 0) {
      T.group->alpha = 0.99f;
      if (globle::bat_jg != 0) jieshu_jc = 1;
    }
    if (a.jid == -2) Veil_image_dis(T.shield->object(), 0);
    T.hit->set_integer("zt", 1);
    T.portrait->color = kHitTint;
    S.obj->position = cell_position(ws);
    T.obj->position = cell_position(wt);
    a.zt = "end";
  }
}

// 7. Heal and status events.
void battle::events() {
  for (rehp_c& e : globle::ss_log_rehp) {
    if (e.zt != "start") continue;
    e.zt = "end";  // before anything can fail: an event is shown at most once
    std::vector<Panel*> affected;
    if (!e.wsz.empty())
      for (std::string_view piece : data::split(e.wsz, '['))
        affected.push_back(&panel(data::parse_int(piece, 1), "combatant"));
    const size_t slots = std::min(globle::jn_sz.size(), slots_.size());
    auto cooldowns = [&](int32_t jid) {
      if (e.jineng_cd != 1) return;
      for (size_t s = 0; s < slots; ++s)
        if (globle::jn_sz[s] == jid) start_cooldown(s, jid);
    };
    if (e.style == 0) {
      for (Panel* p : affected) {
        p->heal->text = "+" + std::to_string(e.rehp);
        Veil_text_dis(p->heal->object(), 1);
        p->nq->set_fill(e.nq / 100);
        p->effect->set_integer("zt", 1);
      }
      arry_text[3]->text = skill_record(2).name;
      Veil_text_dis(arry_text[3]->object(), 1);
      cooldowns(2);
    } else if (e.style == 11 || e.style == 12 || e.style == 13) {
      for (Panel* p : affected) p->effect->set_integer("zt", 1);
      cooldowns(e.style);
    } else if (e.style == 1) {
      for (Panel* p : affected) Veil_image_dis(p->shield->object(), 1);
      cooldowns(4);
    }
    play_sound(rehp);
  }
}

// A battle whose result has arrived but that has no death left to show (a time-out, a boss
// that survives, a result of 0) ends too, once nothing has been in play for a while: the
// player always gets the result and the way out.
void battle::end_when_idle() {
  const bool known = globle::bat_jieshu || globle::bat_jg != 0;
  bool busy = !known || jieshu_shown || jieshu_jc != 0 || !globle::battle_ss_log.empty() ||
              globle::ss_bat_star != 0;
  for (const ss_act_log& a : ss_act) busy = busy || a.zt != "end";
  for (const rehp_c& e : globle::ss_log_rehp) busy = busy || e.zt == "start";
  const size_t n = std::min(globle::ss_bat_juese.size(), panels_.size());
  for (size_t k = 0; k < n && !busy; ++k)
    busy = globle::weizhi[k] != globle::ss_bat_juese[k].weizhi;
  if (busy) {
    idle_jc = 0;
    return;
  }
  if (++idle_jc >= kIdleEndSteps) {
    idle_jc = 0;
    jieshu_jc = 1;
  }
}

namespace {

// Stands in for an effect animation clip with an end event: while its animator's "zt" is 1
// the image flashes and fades over a few frames, then `chufa.ceshi()` sets "zt" back to 0.
class texiao_anim : public eng::BehaviourOf<texiao_anim> {
 public:
  static constexpr int kFrames = 24;
  std::string_view kind() const override { return "texiao_anim"; }
  eng::Animator* ainm = nullptr;
  eng::Image* ima = nullptr;
  float peak = 0.8f;  // opacity at the start of the flash
  int frame_count = 0;

  void frame(float) override {
    if (!ainm || !ima) return;
    if (ainm->get_integer("zt") != 1) {
      frame_count = 0;
      ima->color.a = 0;
      return;
    }
    ++frame_count;
    ima->color.a = peak * (1 - static_cast<float>(frame_count) / kFrames);
    if (frame_count >= kFrames) {
      frame_count = 0;
      ima->color.a = 0;
      if (auto* c = object()->get<chufa>())
        c->ceshi();
      else
        ainm->set_integer("zt", 0);
    }
  }
  void remap(const eng::CloneMap& m) override {
    ainm = m.map(ainm);
    ima = m.map(ima);
  }
};

}  // namespace

void register_battle_board() {
  eng::BehaviourRegistry::add("battle", [](const eng::FieldReader& r) {
    auto b = std::make_unique<battle>();
    b->fuqin = r.get_object("fuqin");
    b->batjiemian = r.get_component<eng::Image>("batjiemian");
    b->erzi = r.get_component<eng::Image>("erzi");
    b->jieshu = r.get_object("jieshu");
    b->atk = r.get_component<eng::AudioSource>("atk");
    b->rehp = r.get_component<eng::AudioSource>("rehp");
    for (size_t s = 0; s < b->Button.size(); ++s)
      b->Button[s] = r.get_object("Button" + std::to_string(s));
    b->js = r.get_int("js", 0);
    b->chushiX = r.get_float("chushiX", -375);
    b->chushiY = r.get_float("chushiY", 915);
    for (size_t i = 0; i < b->arry_text.size(); ++i)
      b->arry_text[i] = r.get_component<eng::Text>("arry_text" + std::to_string(i));
    return b;
  });
  eng::BehaviourRegistry::add("texiao_anim", [](const eng::FieldReader& r) {
    auto b = std::make_unique<texiao_anim>();
    b->ainm = r.get_component<eng::Animator>("ainm");
    b->ima = r.get_component<eng::Image>("ima");
    b->peak = r.get_float("peak", 0.8f);
    return b;
  });
  add_dump_section([](nlohmann::json& out) {
    if (const battle* b = battle::current())
      out["battle"] = {{"jieshu_jc", b->jieshu_jc},
                       {"jjc_jc", b->jjc_jc},
                       {"idle_jc", b->idle_jc},
                       {"jieshu_shown", b->jieshu_shown},
                       {"ss_act", dump_rows(battle::ss_act)}};
  });
}
