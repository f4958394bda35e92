/*
 * Turns server messages about treasures into the list, the detail panel and the worn treasure's
 * summary, and sends the player's requests. Requests name a treasure by its list position: a
 * tapped row goes through fabao_xq, which stores the position in fabao_int for the later rename,
 * wear and dismantle requests. The handlers of those three replies take what was sent from a sent_
 * slot, filled just before the request and emptied on use. Wearing, dismantling and class upgrades
 * end by asking for the list again, and its reply rebuilds the rows.
 */
#include "features/treasure.h"

#include <array>
#include <string>
#include <utility>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "net/request.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace treasure {

namespace {

using feature::in_range;

// Indexed by grade. Grade 0 is valid and shows as no word at all.
constexpr std::array<const char*, 4> kGrade = {"", "低阶", "中阶", "高阶"};
// Shares its index k with kSecondary, zhuye::fabao_fl, the buttons from 56 and the dialog cases
// from 14, so a reorder must touch them all.
constexpr std::array<const char*, 4> kPrimary = {"法强", "法防", "防御", "攻击"};
constexpr std::array<const char*, 4> kSecondary = {"法穿", "爆伤", "真伤", "破甲"};

// Does nothing when child k has no text.
void set_child_text(eng::Object* o, size_t k, std::string s) {
  if (eng::Text* t = eng::child_text(o, k)) t->text = std::move(s);
}

// The grade word of g, or nothing (with a warning) when g is not 0 to 3.
std::optional<std::string> grade_word(const zhuye& z, int32_t g, const char* what) {
  if (in_range(g, kGrade.size())) return std::string(kGrade[static_cast<size_t>(g)]);
  feature::warn(z, std::string(what) + ": grade " + std::to_string(g) + " is not 0 to 3; stopped");
  return std::nullopt;
}

// The cost grows with the level: level 3 shows 150 fragments and 3 pills. The product is widened
// to 64 bits because level comes from the server unchecked.
void summary_cost(zhuye& z, int32_t level) {
  eng::Object* s = z.image(36).object();
  set_child_text(s, 0, std::to_string(level) + "级法宝");
  set_child_text(
      s, 3, "法宝碎片X" + std::to_string(int64_t{level} * 50) + " 炼器丹X" + std::to_string(level));
}

void on_get_fabao(zhuye& z, const data::Fields& f) {
  std::vector<fabao> list;
  // Records start at field 1, so list position 0 comes from field 1.
  for (size_t k = 1; k < f.size(); ++k) {
    const auto v = feature::record(f.text(k), '[', 3, static_cast<int>(k));
    fabao b;
    b.name = std::string(v[0]);
    b.id = feature::value(v[1], static_cast<int>(k));
    b.shiyong = feature::value(v[2], static_cast<int>(k));
    list.push_back(std::move(b));
  }
  eng::Object& box = z.container(15);
  // Rows and list_Button_fabao go together, since the vector holds raw pointers to the rows.
  for (const auto& ch : box.children()) ch->destroy();
  z.list_Button_fabao.clear();
  z.list_fabao = std::move(list);
  for (size_t i = 0; i < z.list_fabao.size(); ++i) {
    eng::Object* row = eng::instantiate(z.button2(53), &box);
    row->active = true;
    z.list_Button_fabao.push_back(row);
    set_child_text(row, 0, z.list_fabao[i].name);
    set_child_text(row, 1, z.list_fabao[i].shiyong != 0 ? "戴" : "");
    // The listener keeps the position, not the id, so it is right only for the list these rows
    // were built from.
    const auto pos = static_cast<int32_t>(i);
    if (eng::Button* b = row->get<eng::Button>())
      b->add_listener([&z, pos] {
        zhuye::play(z.music);
        fabao_xq(z, pos);
      });
  }
}

void on_fabao_xq(zhuye& z, const data::Fields& f) {
  z.text(64).text = std::string(f.text(1));
  eng::Object* grades = z.image(35).object();
  for (size_t k = 0; k < 4; ++k) {
    const auto w = grade_word(z, f.int32(2 + k), "fabao_xq");
    if (!w) return;
    // Grades sit in the odd children: fields 2 to 5 fill children 1, 3, 5 and 7.
    set_child_text(grades, 1 + 2 * k, *w);
  }
}

void on_fabao_cn(zhuye& z, const data::Fields&) {
  // The new name comes from the slot fabao_cn filled, not from the reply. Emptying it means a
  // second reply cannot apply the same name again.
  const auto name = std::exchange(z.sent_fabao_cn, std::nullopt);
  if (!name) return feature::warn(z, "fabao_cn reply without a request; ignored");
  z.text(64).text = *name;
  z.xinxi_dis("改名成功!");
}

void on_get_fabaoXx(zhuye& z, const data::Fields& f) {
  z.text(65).text = std::string(f.text(1));
  for (size_t k = 0; k < 4; ++k) {
    // Each class takes a pair of fields, grade then level: k = 1 reads fields 4 and 5.
    const int32_t J = f.int32(2 + 2 * k);
    const int32_t V = f.int32(3 + 2 * k);
    const auto w = grade_word(z, J, "get_fabaoXx");
    if (!w) return;
    // Stored only after the grade check, so a grade outside 0 to 3 never reaches fb_sz_jie here.
    z.fb_sz_jie[k] = J;
    z.fb_sz_level[k] = V;
    eng::Object* row = &z.button2(56 + k);
    // Grade 2 at level 10 gives 20 here and 4 percent below. The 64-bit product holds even for the
    // largest int32 level.
    const int64_t jv = int64_t{J} * V;
    const std::string pct =
        data::format_float(static_cast<float>(J) * static_cast<float>(V) * 0.2f);
    set_child_text(row, 0, std::string(kPrimary[k]) + ":+" + pct + "%");
    set_child_text(row, 1, std::string(kSecondary[k]) + ":+" + std::to_string(jv));
    // Only rows 1 and 2 have a third bonus; the others get an empty text, which clears what stood
    // there.
    std::string third;
    if (k == 1) third = "爆减:+" + std::to_string(jv);
    if (k == 2) third = "血量:+" + pct + "%";
    set_child_text(row, 2, third);
    set_child_text(row, 3, "所需灵气:" + std::to_string(data::qixueneed_fabao(V)));
    set_child_text(row, 4,
                   *w + std::string(zhuye::fabao_fl[k]) + " Lv " + std::string(f.text(3 + 2 * k)));
  }
  const int32_t level = f.int32(10);
  z.fabao_level = level;
  eng::Object* s = z.image(36).object();
  summary_cost(z, level);
  set_child_text(s, 1, "每5秒产生" + std::string(f.text(11)) + "点灵气");
  set_child_text(s, 5, std::string(f.text(12)));
}

void on_get_fabaoXx2(zhuye& z, const data::Fields&) {
  z.text(65).text = "未穿戴";
  // Nothing is worn: the last treasure's classes must not feed the rows or the dialogs.
  z.fb_sz_level = {};
  z.fb_sz_jie = {};
  z.fabao_level = 0;
  for (size_t k = 0; k < 4; ++k) {
    eng::Object* row = &z.button2(56 + k);
    for (size_t t = 0; t < 3; ++t) set_child_text(row, t, "未穿戴");
    set_child_text(row, 3, "");
    set_child_text(row, 4, std::string(zhuye::fabao_fl[k]) + " Lv 0");
  }
  // The summary keeps its labels: no treasure costs nothing to raise, and the spirit energy
  // (text 5, "灵气:N" from the server) is the player's whether a treasure is worn or not.
  set_child_text(z.image(36).object(), 1, "每5秒产生0点灵气");
  summary_cost(z, 0);
}

void on_chuandai_fabao(zhuye& z, const data::Fields& f) {
  const int32_t shiyong = f.int32(1);
  const auto pos = std::exchange(z.sent_chuandai, std::nullopt);
  // Closes the detail panel before the slot is checked, so it closes for an ignored reply too.
  Veil_dis(&z.button2(54), 0);
  if (!pos || !in_range(*pos, z.list_fabao.size()))
    return feature::warn(z, "chuandai_fabao: no treasure it was sent for; ignored");
  const auto i = static_cast<size_t>(*pos);
  z.list_fabao[i].shiyong = shiyong;
  if (i < z.list_Button_fabao.size())
    set_child_text(z.list_Button_fabao[i], 1, shiyong != 0 ? "戴" : "");
  get_fabao(z);
}

void on_fabao_shengji(zhuye& z, const data::Fields& f) {
  const int32_t level = f.int32(1);
  z.fabao_level = level;  // the boost rows and their next request read it
  // Only the level and cost texts change; the spirit energy texts wait for the next get_fabaoXx.
  summary_cost(z, level);
}

void on_fabao_fenjie(zhuye& z, const data::Fields&) {
  Veil_dis(&z.button2(54), 0);
  const auto pos = std::exchange(z.sent_fabao_fenjie, std::nullopt);
  if (pos && in_range(*pos, z.list_fabao.size()))
    z.list_fabao.erase(z.list_fabao.begin() + *pos);
  else
    feature::warn(z, "fabao_fenjie: no treasure it was sent for");
  // Erasing shifts later treasures down while their rows keep the old positions: with position 1
  // of three gone, the treasure at 2 moves to 1. The reply to this request rebuilds the rows to
  // match.
  get_fabao(z);
}

void on_shengji_sx(zhuye& z, const data::Fields&) {
  get_fabao(z);
}

void on_dazao_fb(zhuye& z, const data::Fields&) {
  z.xinxi_dis("打造成功!");
}

std::optional<dialog::Prepared> case_upgrade(zhuye&) {
  dialog::Prepared p;
  p.title = "升级法宝";
  p.description = "升级需要法宝碎片和炼器丹.";
  p.detail = "成功升级后会提升灵气的获得";
  p.send = [](zhuye& z) { z.send_request("fabao_shengji", {""}); };
  return p;
}

std::optional<dialog::Prepared> case_dismantle(zhuye& z) {
  // Builds no dialog when fabao_int points outside the list, as it can after the list shrinks.
  if (!in_range(z.fabao_int, z.list_fabao.size())) return std::nullopt;
  dialog::Prepared p;
  p.title = "分解法宝";
  p.description = "分解后获得法宝碎片100";
  p.detail = "分解后此法宝将消失";
  // Copied when the dialog is built, so OK dismantles the treasure it was opened for even if
  // fabao_int changes meanwhile.
  const int32_t pos = z.fabao_int;
  p.send = [pos](zhuye& zz) {
    zz.sent_fabao_fenjie = pos;
    zz.send_request("fabao_fenjie", {std::to_string(pos)});
  };
  return p;
}

// Makes the builder for class k. The cost is worked out each time the dialog is built, from the
// level then in fb_sz_level, which is 0 when nothing is worn.
dialog::CaseBuilder case_class(size_t k) {
  return [k](zhuye& z) -> std::optional<dialog::Prepared> {
    const std::string name(zhuye::fabao_fl[k]);
    dialog::Prepared p;
    p.title = "升级" + name;
    p.description = "升级" + name + "提升玩家属性";
    p.detail =
        "升级" + name + "需要灵气:" + std::to_string(data::qixueneed_fabao(z.fb_sz_level[k]));
    p.send = [k](zhuye& zz) { zz.send_request("shengji_sx", {std::to_string(k)}); };
    return p;
  };
}

}  // namespace

void get_fabao(zhuye& z) {
  z.send_request("get_fabao", {""});
}

void fabao_xq(zhuye& z, int32_t xx) {
  z.fabao_int = xx;
  Veil_dis(&z.button2(54), 1);
  z.send_request("fabao_xq", {std::to_string(xx)});
}

void fabao_cn(zhuye& z) {
  std::string name = net::strip_typed(z.input(3).text);
  if (name.empty()) return z.xinxi_dis("输入框不能为空哦!");
  // Saved before sending, because on_fabao_cn shows this stripped text.
  z.sent_fabao_cn = name;
  z.send_request("fabao_cn", {name, std::to_string(z.fabao_int)});
}

void chuandai_fabao(zhuye& z) {
  z.sent_chuandai = z.fabao_int;
  z.send_request("chuandai_fabao", {std::to_string(z.fabao_int)});
}

void register_handlers() {
  dispatch::add("get_fabao", on_get_fabao);
  dispatch::add("fabao_xq", on_fabao_xq);
  dispatch::add("fabao_cn", on_fabao_cn);
  dispatch::add("get_fabaoXx", on_get_fabaoXx);
  dispatch::add("get_fabaoXx2", on_get_fabaoXx2);
  dispatch::add("chuandai_fabao", on_chuandai_fabao);
  dispatch::add("fabao_shengji", on_fabao_shengji);
  dispatch::add("fabao_fenjie", on_fabao_fenjie);
  dispatch::add("shengji_sx", on_shengji_sx);
  dispatch::add("dazao_fb", on_dazao_fb);
  dialog::add_case(12, case_upgrade);
  dialog::add_case(13, case_dismantle);
  // Class k gets case 14 + k, so cases 14 to 17 match the row buttons 56 to 59 bound below.
  for (size_t k = 0; k < 4; ++k) dialog::add_case(14 + static_cast<int32_t>(k), case_class(k));
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button2(50), [&z] {
    Veil_dis(&z.button2(51), 1);
    get_fabao(z);
  });
  close_on_own_tap(z, z.button2(51));
  close_on_own_tap(z, z.button2(54));
  bind_tap(z, z.button2(55), [&z] { fabao_cn(z); });
  bind_tap(z, z.button2(60), [&z] { chuandai_fabao(z); });
  bind_tap(z, z.button2(62), [&z] { dialog::xinxi_peizhi(z, 12); });
  bind_tap(z, z.button2(61), [&z] { dialog::xinxi_peizhi(z, 13); });
  for (size_t k = 0; k < 4; ++k)
    bind_tap(z, z.button2(56 + k),
             [&z, k] { dialog::xinxi_peizhi(z, 14 + static_cast<int32_t>(k)); });
}

}  // namespace treasure
