/*
 * Requests companion data and actions from the server, and draws the replies as tiles, a detail
 * panel and short exchanges of lines. A tab's list reply goes to rebuild, which replaces the
 * tiles; tapping a tile stores its catalogue index in xianlv_int and asks for its details. Detail
 * and action requests go through send, which queues that index, and for_shown takes one index off
 * the queue for each reply, so the replies have to come back in the order of the requests. The
 * handlers then write the exchange to text 71, the intimacy to text 72 and the cultivation bar to
 * image 42.
 */
#include "features/companion.h"

#include <algorithm>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "engine/lookup.h"
#include "engine/markup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/chat.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace companion {

namespace {

constexpr eng::Color kTabOn{1, 1, 1, 1};
constexpr eng::Color kTabOff{0.48235294f, 0.48235294f, 0.48235294f, 1};
constexpr eng::Color kShade{0, 0, 0, 0.39215687f};
constexpr eng::Color kClear{0, 0, 0, 0};

// at() throws when xianlv_int is outside the catalogue, so the index must be checked first;
// for_shown does that before it runs a handler.
const xianlv& shown(const zhuye& z) {
  return globle::xianlv_gouzao_sz.at(static_cast<size_t>(z.xianlv_int));
}

// The player's own words are always shown masked; the name is the server's text.
std::string player_line() {
  // The name goes into rich-text markup, so it is escaped; a tag inside it would otherwise be read
  // as formatting.
  return "<color=blue>" + eng::escape_markup(globle::username) +
         ":</color><color=black>**,**********.</color>\n";
}
// Leaves the blue tag open: the caller's ending has to close it as well as carry the reply.
std::string stored_line(const zhuye& z, const char* ending) {
  return "<color=blue>" + shown(z).name + ending;
}
// Unlike stored_line, this closes the blue tag and opens a black one, so the ending has to close
// the black one and may add words before doing so.
std::string random_line(const zhuye& z, const char* ending) {
  return "<color=blue>" + shown(z).name + ":</color><color=black>" +
         globle::nvzi_lt[reply_line(line_source())] + ending;
}
constexpr const char* kIntimacyNote = "<color=yellow>亲密度+10</color>";

void intimacy(zhuye& z, const data::Fields& f, size_t k) {
  z.text(72).text = "亲密度:" + std::string(f.text(k));
}

// The cultivation bar of image 42 for a companion of level n with cultivation jy.
bool draw_bar(zhuye& z, std::string_view keyword, int32_t n, std::string_view jy, int field) {
  std::string realm;
  // Looked up before anything is drawn, so a false return leaves the caption and fill of image 42
  // as they were.
  if (!chat::realm_of(z.runtime().log(), keyword, n, realm)) return false;
  const int64_t need = data::need_jy(n);
  if (eng::Text* t = eng::child_text(z.image(42).object(), 0))
    t->text = realm + " " + std::string(jy) + "/" + std::to_string(need);
  // The fill is the fraction reached: a cultivation of 50 with a need of 200 gives 0.25. The
  // argument field is the position of jy in the reply.
  z.image(42).set_fill(data::parse_float(jy, field) / static_cast<float>(need));
  return true;
}

void rebuild(zhuye& z, const data::Fields& f, int tab) {
  std::vector<int32_t> list;
  for (size_t k = 1; k < f.size(); ++k) list.push_back(f.int32(k));
  const auto size = static_cast<int32_t>(globle::xianlv_gouzao_sz.size());
  // The whole list is checked before any state changes, so one bad index leaves the previous list
  // and tiles in place. With a catalogue of 10, indexes 0 to 9 pass, while 10 or -1 drops the
  // message.
  for (const int32_t c : list)
    if (c < 0 || c >= size) {
      z.runtime().log().warning(std::string(f.keyword()) + ": companion " + std::to_string(c) +
                                " is not in the catalogue; message dropped");
      return;
    }
  std::vector<int32_t>& target = tab == 0   ? z.list_xianlv_all
                                 : tab == 1 ? z.list_xianlv_qinmi
                                            : z.list_xianlv_shuangfei;
  target = list;
  eng::Object& box = z.container(18);
  // The tiles go; the tile template may sit among them, as row templates do, and stays.
  eng::Object* tmpl = z.image(40).object();
  for (const auto& child : box.children())
    if (child.get() != tmpl) child->destroy();
  // These are raw pointers to tiles that were just destroyed, so they must not outlive the loop
  // above.
  z.list_Image_daolv.clear();
  // Tab 0 draws the whole catalogue and uses the list only to tell whom to shade; the other tabs
  // draw just the list. With a catalogue of 4 and a list of 1 and 3, tab 0 draws 0 to 3 with 0 and
  // 2 shaded, and tab 1 draws 1 and 3.
  std::vector<int32_t> tiles;
  if (tab == 0)
    for (int32_t c = 0; c < size; ++c) tiles.push_back(c);
  else
    tiles = list;
  for (const int32_t c : tiles) {
    eng::Object* tile = eng::instantiate(*z.image(40).object(), &box);
    // Set explicitly, so that a template kept inactive still gives visible tiles.
    tile->active = true;
    z.list_Image_daolv.push_back(tile);
    const xianlv& x = globle::xianlv_gouzao_sz[static_cast<size_t>(c)];
    if (eng::Image* pic = eng::child_image(tile, 1)) pic->sprite = x.pic;
    if (eng::Text* t = eng::child_text(tile, 0)) t->text = x.name;
    // The listener keeps its own copy of the catalogue index but refers to z, which therefore has
    // to outlive the tile.
    if (eng::Button* b = eng::first_child_button(tile))
      b->add_listener([&z, c] {
        zhuye::play(z.music);
        // Has to come before daolv_xq, because send reads xianlv_int both for the request and for
        // the queue.
        z.xianlv_int = c;
        daolv_xq(z);
      });
    const bool stranger = tab == 0 && std::find(list.begin(), list.end(), c) == list.end();
    if (eng::Image* shade = eng::child_image(tile, 2)) shade->color = stranger ? kShade : kClear;
  }
  for (int t = 0; t < 3; ++t)
    if (eng::Text* caption = eng::child_text(&z.button2(72 + static_cast<size_t>(t)), 0))
      caption->color = t == tab ? kTabOn : kTabOff;
}

// Field 1 is the intimacy. When it is "0" the cultivation bar is hidden and fields 2 and 3 are not
// read; otherwise they give the level and the cultivation for draw_bar.
void on_daolv_xq(zhuye& z, const data::Fields& f) {
  Veil_dis(&z.button2(71), 1);
  const xianlv& x = shown(z);
  z.text(70).text = x.name;
  z.image(41).sprite = x.pic;
  z.text(71).text = x.miaoshu;
  intimacy(z, f, 1);
  if (f.text(1) != "0") {
    // If no realm is found, the name, picture, description and intimacy are already new, while
    // images 42 and 43 keep the visibility they had.
    if (!draw_bar(z, "daolv_xq", f.int32(2), f.text(3), 3)) return;
    Veil_image_dis(z.image(42).object(), 1);
  } else {
    Veil_image_dis(z.image(42).object(), 0);
  }
  Veil_image_dis(z.image(43).object(), f.text(4) == "0" ? 0 : 1);
}

// Sets the exchange and hides the dual-cultivation picture, as every action but a successful
// dual cultivation does.
void exchange(zhuye& z, std::string text) {
  z.text(71).text = std::move(text);
  Veil_image_dis(z.image(43).object(), 0);
}

// Codes are compared as text, so an unknown one falls through to the last line, which empties the
// exchange and hides image 43. Field 2, the new intimacy, is read only on success, so a refusal
// need not carry it.
void on_jiaotan(zhuye& z, const data::Fields& f) {
  const std::string_view code = f.text(1);
  if (code == "-1")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>抱歉,你我素不相识,话无可聊.</color>\n"));
  if (code == "0")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>抱歉,今天累了,我们改天再聊.</color>\n"));
  if (code == "1") {
    exchange(z, player_line() + random_line(z, "</color>\n") + kIntimacyNote);
    return intimacy(z, f, 2);
  }
  exchange(z, "");
}

// Success is code 2 here, since code 1 means the day's gifts are used up. A reply of "2" and "35"
// draws a random line with thanks and the yellow note, then sets text 72 to 亲密度:35.
void on_songli(zhuye& z, const data::Fields& f) {
  const std::string_view code = f.text(1);
  const std::string& name = shown(z).name;
  if (code == "-1")
    return exchange(z, player_line() + "<color=blue>" + name +
                           ":</color><color=black>你我素不相识,今日你送我如此大礼," + name +
                           "万万不敢接受</color>\n");
  if (code == "0")
    return exchange(
        z,
        player_line() +
            stored_line(z, ":</color><color=black>今年过节不收礼啊,收礼只收灵石啊....</color>\n") +
            "<color=yellow>不够2000灵石,送礼失败</color>");
  if (code == "1")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>够啦,够啦,今天的礼物收够了哦.</color>\n"));
  if (code == "2") {
    exchange(z, player_line() + random_line(z, ",谢谢你的礼物.</color>\n") + kIntimacyNote);
    return intimacy(z, f, 2);
  }
  exchange(z, "");
}

// Success, code 2, needs three more fields: intimacy in 2, level in 3 and cultivation in 4.
void on_duxiu(zhuye& z, const data::Fields& f) {
  const std::string_view code = f.text(1);
  if (code == "-1")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>你我素不相识,你的修为我承受不起.</color>\n"));
  if (code == "0")
    return exchange(z,
                    player_line() +
                        stored_line(z, ":</color><color=black>你行不行啊,渡修失败....</color>\n") +
                        "<color=yellow>修为不够,渡修失败.</color>");
  if (code == "1")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>今天收获的修为已经达到我的上限了.</color>\n"));
  if (code == "2") {
    exchange(z, player_line() + random_line(z, ",谢谢你的修为.</color>\n") + kIntimacyNote);
    intimacy(z, f, 2);
    // The result is ignored because nothing after it depends on the bar; the exchange and the
    // intimacy are already drawn.
    draw_bar(z, "duxiu", f.int32(3), f.text(4), 4);
    return;
  }
  exchange(z, "");
}

// This action leaves the intimacy text alone; its success reports the number of stones from field
// 2, shown as received.
void on_paiyoujienan(zhuye& z, const data::Fields& f) {
  const std::string_view code = f.text(1);
  if (code == "-1")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>你我素不相识,我的事不扰您挂心.</color>\n"));
  if (code == "0")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>今天没有烦心事啦,多谢关心.</color>\n"));
  if (code == "1")
    return exchange(z, player_line() + random_line(z, ",谢谢你的帮忙.</color>\n") +
                           "<color=yellow>" + shown(z).name +
                           "赠你玄冰石:" + std::string(f.text(2)) + "颗</color>");
  exchange(z, "");
}

void on_shuangxiu(zhuye& z, const data::Fields& f) {
  const std::string_view code = f.text(1);
  if (code == "-1")
    return exchange(
        z, player_line() +
               stored_line(
                   z,
                   ":</color><color=black>身无彩凤双飞翼,心有灵犀一点通,你我还未到达此关系,请回.</"
                   "color>\n") +
               "<color=yellow>亲密度达到100才能双修.</color>");
  if (code == "0")
    return exchange(
        z, player_line() +
               stored_line(z, ":</color><color=black>今天已经双修过啦。。。。。。.</color>\n"));
  if (code == "1") {
    // Does not go through exchange, which would hide image 43 just when it has to appear.
    z.text(71).text.clear();
    Veil_image_dis(z.image(43).object(), 1);
    return;
  }
  exchange(z, "");
}

// Results carry no companion number: each is drawn for the companion its request named (the
// one on show when nothing is pending), which must be one of the catalogue.
dispatch::Handler for_shown(void (*h)(zhuye&, const data::Fields&)) {
  return [h](zhuye& z, const data::Fields& f) {
    // Taps on companions 3 and then 5 leave 3, 5 in the queue, so the first reply is drawn for 3
    // and the second for 5. The entry is removed before the range check, so a dropped reply still
    // uses up its own and the next reply stays matched.
    if (!z.xianlv_pending.empty()) {
      z.xianlv_int = z.xianlv_pending.front();
      z.xianlv_pending.pop_front();
    }
    if (z.xianlv_int < 0 || static_cast<size_t>(z.xianlv_int) >= globle::xianlv_gouzao_sz.size()) {
      z.runtime().log().warning(std::string(f.keyword()) + ": no companion on show; dropped");
      return;
    }
    h(z, f);
  };
}

void send(zhuye& z, const char* keyword) {
  // Bounded: a server that never answers cannot grow it without end.
  constexpr size_t kMaxPending = 32;
  if (z.xianlv_pending.size() == kMaxPending) z.xianlv_pending.pop_front();
  // Queued ahead of the request, so the entry is there whenever its reply is handled.
  z.xianlv_pending.push_back(z.xianlv_int);
  z.send_request(keyword, {std::to_string(z.xianlv_int)});
}

}  // namespace

// The tab lists are not wrapped in for_shown: they need no selected companion, and their requests
// put nothing in the queue that could be taken off.
void register_handlers() {
  dispatch::add("daolv_get0", [](zhuye& z, const data::Fields& f) { rebuild(z, f, 0); });
  dispatch::add("daolv_get1", [](zhuye& z, const data::Fields& f) { rebuild(z, f, 1); });
  dispatch::add("daolv_get2", [](zhuye& z, const data::Fields& f) { rebuild(z, f, 2); });
  dispatch::add("daolv_xq", for_shown(on_daolv_xq));
  dispatch::add("jiaotan", for_shown(on_jiaotan));
  dispatch::add("songli", for_shown(on_songli));
  dispatch::add("duxiu", for_shown(on_duxiu));
  dispatch::add("paiyoujienan", for_shown(on_paiyoujienan));
  dispatch::add("shuangxiu", for_shown(on_shuangxiu));
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button2(68), [&z] {
    Veil_dis(&z.button2(69), 1);
    chushi_daolv(z, 0);
  });
  bind_tap(z, z.button2(70), [&z] { Veil_dis(&z.button2(69), 0); });
  for (int32_t t = 0; t < 3; ++t)
    bind_tap(z, z.button2(72 + static_cast<size_t>(t)), [&z, t] { chushi_daolv(z, t); });
  close_on_own_tap(z, z.button2(71));
  bind_tap(z, z.button2(75), [&z] { send(z, "jiaotan"); });
  bind_tap(z, z.button2(76), [&z] { send(z, "songli"); });
  bind_tap(z, z.button2(77), [&z] { send(z, "duxiu"); });
  bind_tap(z, z.button2(78), [&z] { send(z, "paiyoujienan"); });
  bind_tap(z, z.button2(79), [&z] { send(z, "shuangxiu"); });
}

// Draws nothing itself; the tiles and tab captions change when the list reply reaches rebuild.
void chushi_daolv(zhuye& z, int32_t sz) {
  z.send_request("daolv_get", {std::to_string(sz)});
}

// The detail panel opens in on_daolv_xq once the reply is there, not at the tap.
void daolv_xq(zhuye& z) {
  send(z, "daolv_xq");
}

// The table must not be empty, as size() - 1 would wrap around to the largest size_t.
size_t reply_line(std::mt19937& rng) {
  // Every line of the table, the last one included.
  std::uniform_int_distribution<size_t> pick(0, globle::nvzi_lt.size() - 1);
  return pick(rng);
}

// Seeded once, on the first call. It is returned by reference so that each draw advances the same
// generator; a copy would repeat its numbers.
std::mt19937& line_source() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

}  // namespace companion
