/*
 * Brews pills from recipes and tends four herb plots, keeping its progress on the shared zhuye
 * object. Choosing a recipe card resets the batch count, the start control checks the herbs and
 * freezes the order, and the fixed-step hook fills the furnace bar and then sends that order.
 * Plots follow a request and reply cycle: taps plant or harvest, and both replies ask for the plot
 * list again, so the screen follows the server's list. The catalogue must be filled before the
 * controls are bound, because the cards are made from it at that moment.
 */
#include "features/alchemy.h"

#include <array>
#include <cmath>
#include <string>

#include "core/dispatch.h"
#include "core/hooks.h"
#include "core/panels.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/feature_util.h"
#include "features/inventory.h"
#include "ui/bindings.h"
#include "ui/effects/daojishi.h"

namespace alchemy {

namespace {

using feature::in_range;

// Indexed by the rank number in the server's message, so the array's size is also the limit
// on_get_liandan checks: ranks 0 to 10 pass.
constexpr std::array<const char*, 11> kRank = {"s",  "一", "二", "三", "四", "五",
                                               "六", "气", "八", "九", "十"};
// Herb kind and slot k differ by this constant: k = 2 is kind 6, shown in text 40.
constexpr int32_t kFirstHerb = 4;  // herb kinds 4 to 7
constexpr int32_t kDay = 86400;

std::string herb_sprite(int32_t zid) {
  switch (zid) {
    case 4:
      return "hua/tongxincao";
    case 5:
      return "hua/longlingguo";
    case 6:
      return "hua/wannianseng";
    case 7:
      return "hua/bianhua";
    default:
      return "";
  }
}

// Returns null for an index outside the catalogue, which callers treat as "no recipe chosen". The
// pointer refers into the catalogue itself, so it must not be kept across a change to that table.
const danyao* recipe(int32_t k) {
  if (!in_range(k, globle::danyao_gouzao_sz.size())) return nullptr;
  return &globle::danyao_gouzao_sz[static_cast<size_t>(k)];
}

// The product is widened before multiplying because add_batch lets the count climb to INT32_MAX: 3
// herbs times 2147483647 batches is 6442450941, too large for 32 bits.
int64_t need_of(const danyao& d, int k, int32_t batches) {
  const std::array<int32_t, 4> df = {d.df1, d.df2, d.df3, d.df4};
  return int64_t{df[static_cast<size_t>(k)]} * batches;
}

// A bar's fill from progress and need; a need of 0 or less shows full.
float bar_fill(float have, float need) {
  // Written as a negation so that a NaN need would also take this branch; the division below sees
  // only positive needs.
  if (!(need > 0)) return 1;
  return have / need;
}

// Steps 2 and 3 of the recipe view, with liandan_int as it stands.
void draw_lines(zhuye& z, const danyao& d) {
  for (int k = 0; k < 4; ++k)
    z.text(38 + static_cast<size_t>(k)).text = inventory::ret_wid_count(z, kFirstHerb + k) + "/" +
                                               std::to_string(need_of(d, k, z.liandan_int));
  eng::Object* card = z.image(14).object();
  Veil_image_dis(card, 1);
  if (eng::Image* img = eng::child_image(card, 1)) img->sprite = d.pic;
  if (eng::Text* t = eng::child_text(card, 0))
    t->text = d.name + "X" + std::to_string(z.liandan_int);
}

// Reads every field before touching the panel, so a rank without a name leaves the old text and
// bar in place.
void on_get_liandan(zhuye& z, const data::Fields& f) {
  const int32_t rank = f.int32(1);
  const float have = f.float32(2);
  const float need = f.float32(3);
  if (!in_range(rank, kRank.size()))
    return feature::warn(z, "get_liandan: rank " + std::to_string(rank) + " has no name; ignored");
  eng::Object* panel = z.image(18).object();
  if (eng::Text* t = eng::child_text(panel, 0))
    t->text = std::string(kRank[static_cast<size_t>(rank)]) + "品炼丹师 " +
              data::format_float(have) + "/" + data::format_float(need);
  if (eng::Image* bar = eng::child_image(panel, 1)) bar->set_fill(bar_fill(have, need));
}

// Redrawing through chushi_liandan also puts the batch count back to 1. Image 15, hidden here, was
// shown by kaishi_liandan, and the closing request refreshes the rank progress.
void on_liandan_send(zhuye& z, const data::Fields&) {
  z.xinxi_dis("恭喜,炼丹成功.");
  chushi_liandan(z);
  Veil_image_dis(z.image(15).object(), 0);
  zhuye::play(z.chengg);
  get_liandan(z);
}

// Position in list_tian decides the widget: entry 0 is image 9, entry 3 is image 12. Positions
// past the end of the list are made transparent and lose their mark, but their objects stay, so
// they can still be tapped for planting.
void draw_plots(zhuye& z) {
  for (size_t i = 0; i < 4; ++i) {
    eng::Image& plot = z.image(9 + i);
    eng::Object* o = plot.object();
    if (i < z.list_tian.size()) {
      const tian_c& t = z.list_tian[i];
      plot.color = eng::Color{1, 1, 1, 1};
      if (eng::Image* mark = eng::child_image(o, 2)) Veil_image_dis(mark->object(), 1);
      if (eng::Text* txt = eng::child_text(o, 0)) {
        txt->text = globle::ret_time_str(t.time);
        // The countdown component on the text starts from the same seconds as the text just
        // written, so both must be set together.
        if (auto* d = txt->object()->get<daojishi>()) {
          d->jishi = t.time;
          d->jc = 0;
        }
      }
      plot.sprite = herb_sprite(t.zid);
    } else {
      plot.color.a = 0;
      if (eng::Image* c = eng::child_image(o, 2)) Veil_image_dis(c->object(), 0);
    }
  }
}

// Collects the plots in a local list and swaps it in only once all of them pass, so a rejected
// message leaves both list_tian and the drawing untouched.
void on_get_tian(zhuye& z, const data::Fields& f) {
  std::vector<tian_c> plots;
  for (size_t k = 1; k < f.size(); ++k) {
    const auto v = feature::record(f.text(k), '[', 3, static_cast<int>(k));
    tian_c t;
    t.zid = feature::value(v[0], static_cast<int>(k));
    t.time = feature::value(v[1], static_cast<int>(k));
    t.id = feature::value(v[2], static_cast<int>(k));
    // herb_sprite has pictures for just these four kinds, so others are refused before they are
    // stored.
    if (t.zid < kFirstHerb || t.zid > kFirstHerb + 3)
      return feature::warn(z,
                           "get_tian: herb " + std::to_string(t.zid) + " is not 4 to 7; ignored");
    plots.push_back(t);
  }
  if (plots.size() > 4) return feature::warn(z, "get_tian: more than four plots; ignored");
  z.list_tian = std::move(plots);
  draw_plots(z);
}

// Fields 2 and 3 are read twice: as text, to show the numbers exactly as sent, and as floats, for
// the bar. The stored level is what click_tian later uses for its early-harvest estimate.
void on_get_tian2(zhuye& z, const data::Fields& f) {
  const int32_t level = f.int32(1);
  const std::string have(f.text(2)), need(f.text(3));
  const float h = f.float32(2), n = f.float32(3);
  if (!in_range(level, zhuye::sztotxt.size()))
    return feature::warn(
        z, "get_tian2: herb-boy level " + std::to_string(level) + " has no numeral; ignored");
  z.yaotong_level = level;
  eng::Object* panel = z.image(39).object();
  if (eng::Text* t = eng::child_text(panel, 0))
    t->text =
        std::string(zhuye::sztotxt[static_cast<size_t>(level)]) + "级药童 " + have + "/" + need;
  if (eng::Image* bar = eng::child_image(panel, 1)) bar->set_fill(bar_fill(h, n));
  z.text(69).text = "一次收获的时间为24小时,每块田能收获材料" + data::format_double(yield(level)) +
                    ".时间没到可以提前收获,系统会按照已种植时间的比例来给奖励.";
}

// The reply's fields are not used; the newly planted herb appears when the plot list requested
// here comes back.
void on_zt_send(zhuye& z, const data::Fields&) {
  Veil_dis(&z.button(73), 0);
  get_tian(z);
}

void on_shouhuo(zhuye& z, const data::Fields& f) {
  const std::string amount(f.text(1));
  // Takes and clears the remembered herb in one step, so one request answers for one reply. The
  // message carries the amount but not the kind, which is why the name has to come from here.
  const auto zid = std::exchange(z.sent_shouhuo_zid, std::nullopt);
  if (!zid) return feature::warn(z, "shouhuo reply without a request; ignored");
  const std::string name = in_range(*zid, globle::wupin_gouzao_sz.size())
                               ? globle::wupin_gouzao_sz[static_cast<size_t>(*zid)].name
                               : "";
  z.xinxi_dis("成功收获:" + name + " X " + amount);
  Veil_dis(&z.button(74), 0);
  get_tian(z);
}

}  // namespace

// Each level adds a tenth of the base 12000: level 1 gives 12000, level 2 gives 13200 and level 6
// gives 18000.
double yield(int32_t level) {
  return ((static_cast<double>(level) - 1) * 0.1 + 1) * 12000;
}

// Scales the full yield by the share of the day already grown. With 21600 seconds left at level 1
// it is 64800 * 12000 / 86400 = 9000. Multiplying before dividing keeps the fraction, and 64 bits
// are needed because a full day at level 20 already makes 86400 * 34800, over three billion.
int64_t early_amount(int32_t t, int32_t level) {
  return (int64_t{kDay} - t) * static_cast<int64_t>(std::trunc(yield(level))) / kDay;
}

// Choosing a recipe, opening the screen and finishing a brew all come through here, so each starts
// again from one batch. Without a recipe the herb lines show dashes and the card is hidden.
void chushi_liandan(zhuye& z) {
  const danyao* d = recipe(z.danfang_int);
  if (!d) {
    for (size_t k = 38; k <= 41; ++k) z.text(k).text = "----";
    Veil_image_dis(z.image(14).object(), 0);
    return;
  }
  z.liandan_int = 1;
  draw_lines(z, *d);
}

void op_danfang(zhuye& z) {
  if (z.danyao_start != 0) return z.xinxi_dis("炼丹中......");
  Veil_dis(&z.button(82), 1);
}

void add_batch(zhuye& z) {
  // With no recipe chosen there is nothing to add to.
  const danyao* d = recipe(z.danfang_int);
  if (!d) return;
  // Stops at the maximum because going past it would be signed overflow, which is undefined.
  if (z.liandan_int < INT32_MAX) ++z.liandan_int;
  draw_lines(z, *d);
}

// Checks before changing anything: no brew running, a valid recipe, and enough of all four herbs.
// With 5 of a herb per batch and 3 batches, 15 must be in stock. No herbs are deducted here.
void kaishi_liandan(zhuye& z) {
  if (z.danyao_start != 0) return z.xinxi_dis("炼丹中......");
  const danyao* d = recipe(z.danfang_int);
  if (!d) return z.xinxi_dis("请选择正确的丹方!");
  for (int k = 0; k < 4; ++k)
    if (inventory::count_of(z, kFirstHerb + k) < need_of(*d, k, z.liandan_int))
      return z.xinxi_dis("材料不够,请仔细查看!");
  // What the bar's end sends is fixed now: the herbs were checked for exactly this.
  z.brew_sent = std::make_pair(z.danfang_int, z.liandan_int);
  // Setting 1 hands the brew to furnace_bar_step, and any value but 0 blocks a second start and
  // the recipe list.
  z.danyao_start = 1;
  Veil_image_dis(z.image(15).object(), 1);
  if (z.huo) {
    z.huo->loop = true;
    zhuye::play(z.huo);
  }
}

// Sends the pair saved at the start rather than the current count, which add_batch may have raised
// while the bar was filling. Taking the pair clears it, so a second call sends nothing.
void liandan_send(zhuye& z) {
  const auto brew = std::exchange(z.brew_sent, std::nullopt);
  if (!brew) return feature::warn(z, "brew bar full with no brew started; nothing sent");
  z.send_request("liandan_send", {std::to_string(brew->first), std::to_string(brew->second)});
}

void get_liandan(zhuye& z) {
  z.send_request("get_liandan", {""});
}

void get_tian(zhuye& z) {
  z.send_request("get_tian", {""});
}

void zt_send(zhuye& z, int32_t sz) {
  z.send_request("zt_send", {std::to_string(sz)});
}

// Chooses among three outcomes: a position without a plot opens planting, a ripe plot is harvested
// at once, and an unripe one shows an estimate to confirm. tian_int is set first because shouhuo
// reads it, directly or later from the confirm button.
void click_tian(zhuye& z, int32_t sz) {
  z.tian_int = sz;
  if (!in_range(sz, z.list_tian.size())) {
    Veil_dis(&z.button(73), 1);
    return;
  }
  const int32_t t = z.list_tian[static_cast<size_t>(sz)].time;
  if (t < 1) return shouhuo(z);
  z.text(37).text = "提前收获材料数量约为:" + std::to_string(early_amount(t, z.yaotong_level));
  Veil_dis(&z.button(74), 1);
}

void shouhuo(zhuye& z) {
  // Checked again because a new plot list may have arrived while the confirm panel was open.
  if (!in_range(z.tian_int, z.list_tian.size())) return;
  const tian_c& t = z.list_tian[static_cast<size_t>(z.tian_int)];
  // Remembered for the reply; the request itself names the plot by its server id, not by its
  // position.
  z.sent_shouhuo_zid = t.zid;
  z.send_request("shouhuo", {std::to_string(t.id)});
}

namespace {
// The furnace bar: fills over 500 steps once a brew starts, then sends the brew.
void furnace_bar_step(zhuye& z) {
  // Copied once so that the first step, which moves the state from 1 to 2, still goes on to add
  // its own 0.002 of fill.
  const int32_t state = z.danyao_start;
  if (state == 1) {
    z.image(17).set_fill(0);
    Veil_image_dis(z.image(16).object(), 1);
    z.danyao_start = 2;
  }
  if (state == 1 || state == 2) {
    eng::Image& bar = z.image(17);
    bar.set_fill(bar.fill() + 0.002f);
    if (bar.fill() >= 1) {
      // The state returns to 0 in the same step as the send, so a new brew can be started before
      // the server has answered.
      liandan_send(z);
      z.danyao_start = 0;
      Veil_image_dis(z.image(16).object(), 0);
      zhuye::stop(z.huo);
    }
  }
}
}  // namespace

void register_handlers() {
  hooks::add(hooks::Point::fixed_step, hooks::kFurnaceBar, furnace_bar_step);
  dispatch::add("get_liandan", on_get_liandan);
  dispatch::add("liandan_send", on_liandan_send);
  dispatch::add("get_tian", on_get_tian);
  dispatch::add("get_tian2", on_get_tian2);
  dispatch::add("zt_send", on_zt_send);
  dispatch::add("shouhuo", on_shouhuo);
}

// Meant to run once: a second call would add the listeners again and another full set of recipe
// cards.
void bind_controls(zhuye& z) {
  bind_tap(z, z.button(80), [&z] {
    chushi_liandan(z);
    get_liandan(z);
    Veil_dis(&z.button(81), 1);
  });
  close_on_own_tap(z, z.button(81));
  close_on_own_tap(z, z.button(82));
  bind_tap(z, z.button(83), [&z] { op_danfang(z); });
  bind_tap(z, z.button(84), [&z] { kaishi_liandan(z); });
  bind_tap(z, z.button2(83), [&z] { add_batch(z); });
  bind_tap(z, z.button(71), [&z] {
    Veil_dis(&z.button(72), 1);
    get_tian(z);
  });
  close_on_own_tap(z, z.button(72));
  bind_tap(z, z.button2(47), [&z] { Veil_dis(&z.button(72), 0); });
  // These buttons are children of the plot images and may be absent, hence the null check; the
  // listener plays the tap sound itself.
  for (int32_t i = 0; i < 4; ++i)
    if (eng::Button* b = eng::first_child_button(z.image(9 + static_cast<size_t>(i)).object()))
      b->add_listener([&z, i] {
        zhuye::play(z.music);
        click_tian(z, i);
      });
  close_on_own_tap(z, z.button(73));
  for (int32_t s = 0; s < 4; ++s)
    bind_tap(z, z.button(75 + static_cast<size_t>(s)), [&z, s] { zt_send(z, s); });
  close_on_own_tap(z, z.button(74));
  bind_tap(z, z.button(79), [&z] { shouhuo(z); });
  // One card per recipe.
  eng::Object& box = z.container(8);
  for (size_t k = 0; k < globle::danyao_gouzao_sz.size(); ++k) {
    const danyao& d = globle::danyao_gouzao_sz[k];
    eng::Object* row = eng::instantiate(*z.image(13).object(), &box);
    row->active = true;
    z.list_Image_danyao.push_back(row);
    if (eng::Image* img = eng::child_image(row, 1)) img->sprite = d.pic;
    if (eng::Text* t = eng::child_text(row, 0)) t->text = d.name;
    if (eng::Text* t = eng::child_text(row, 1)) t->text = d.miaoshu;
    if (eng::Text* t = eng::child_text(row, 2)) t->text = "选择";
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, k] {
        zhuye::play(z.music);
        // The card keeps its catalogue index, so recipe() finds the right row only while the
        // table's order is unchanged.
        z.danfang_int = static_cast<int32_t>(k);
        chushi_liandan(z);
        Veil_dis(&z.button(82), 0);
      });
  }
}

}  // namespace alchemy
