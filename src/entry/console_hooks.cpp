#include "entry/console_hooks.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "battle/battle_board.h"
#include "core/state_dump.h"
#include "core/zhuye.h"
#include "engine/console.h"

namespace {

std::vector<eng::Object*>* row_list(zhuye& z, std::string_view name) {
  struct Entry {
    std::string_view name;
    std::vector<eng::Object*> zhuye::*list;
  };
  static const Entry lists[] = {
      {"texts_list", &zhuye::texts_list},
      {"xinxi_list", &zhuye::xinxi_list},
      {"list_button", &zhuye::list_button},
      {"list_button_lt", &zhuye::list_button_lt},
      {"list_Image_jj", &zhuye::list_Image_jj},
      {"list_Image_lmcy", &zhuye::list_Image_lmcy},
      {"list_Image_jineng", &zhuye::list_Image_jineng},
      {"list_Image_xmshangpin", &zhuye::list_Image_xmshangpin},
      {"list_Image_paihang", &zhuye::list_Image_paihang},
      {"list_Image_tunshiXz", &zhuye::list_Image_tunshiXz},
      {"list_Image_daolv", &zhuye::list_Image_daolv},
      {"list_Image_tunshiXq", &zhuye::list_Image_tunshiXq},
      {"list_Image_danyao", &zhuye::list_Image_danyao},
      {"list_Image_youjian", &zhuye::list_Image_youjian},
      {"list_Image_mjrooms", &zhuye::list_Image_mjrooms},
      {"list_Image_zengyi", &zhuye::list_Image_zengyi},
      {"list_Image_qiuyuan", &zhuye::list_Image_qiuyuan},
      {"list_Button_jiemian", &zhuye::list_Button_jiemian},
      {"list_Button_fabao", &zhuye::list_Button_fabao},
      {"list_Button_shangpin", &zhuye::list_Button_shangpin},
      {"list_Button_pifu", &zhuye::list_Button_pifu},
      {"list_Button_zs_jineng", &zhuye::list_Button_zs_jineng},
  };
  for (const Entry& e : lists)
    if (e.name == name) return &(z.*e.list);
  // The battle board's combatant panels, index = combatant number.
  if (name == "list_Image_ss")
    return battle::current() ? &battle::current()->list_Image_ss : nullptr;
  return nullptr;
}

// row:LIST:K — entry K of one of the controller's lists of created rows.
eng::Object* select_row(std::string_view arg) {
  zhuye* z = zhuye::current();
  if (!z) throw std::runtime_error("no main controller in this scene");
  const size_t colon = arg.find(':');
  if (colon == std::string_view::npos) throw std::runtime_error("usage: row:LIST:K");
  std::vector<eng::Object*>* list = row_list(*z, arg.substr(0, colon));
  if (!list) throw std::runtime_error("no row list named " + std::string(arg.substr(0, colon)));
  const std::string_view num = arg.substr(colon + 1);
  size_t k = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), k);
  if (ec != std::errc() || end != num.data() + num.size())
    throw std::runtime_error("row index is not a number: " + std::string(num));
  return k < list->size() ? (*list)[k] : nullptr;
}

}  // namespace

void install_console_hooks(eng::Console& console) {
  console.state = [] { return dump_state(zhuye::current()); };
  console.inbound_pending = []() -> size_t {
    zhuye* z = zhuye::current();
    return z ? z->link.message.size() : 0;
  };
  console.inbound_received_count = []() -> uint64_t {
    zhuye* z = zhuye::current();
    return z ? z->link.message.pushed_total() : 0;
  };
  console.sound_sources = [] {
    std::vector<std::pair<std::string, eng::AudioSource*>> out;
    if (zhuye* z = zhuye::current()) {
      for (auto [name, src] : {std::pair{"music", z->music},
                               {"huo", z->huo},
                               {"chengg", z->chengg},
                               {"shengji", z->shengji},
                               {"shandian", z->shandian},
                               {"zhuti2", z->zhuti2},
                               {"atk", z->atk},
                               {"rehp", z->rehp}})
        if (src) out.emplace_back(name, src);
    }
    return out;
  };
  console.register_selector("row", select_row);
}
