/*
 * Fills the shared catalogue vectors from the gamedata tables, formats clock texts and resets the
 * state for tests. The loaders copy rows into static vectors that start empty, so a row's position
 * matches its source index only after a single load. Resetting empties those vectors, after which
 * the loaders can run again.
 */
#include "data/globle.h"

#include <string>

#include "gamedata/catalogue.h"

const std::array<std::string, 12> globle::nvzi_lt = {
    "今夜月色真美,想与你一同看.", "有你在身边,修行也不觉得苦了.", "愿与君长相守,共赴长生路.",
    "山高水远,我都陪你走.",       "你闭关的时候,我每天都在想你.", "若能与你白首,不羡仙.",
    "你眼里的光,比星河还亮.",     "等你渡劫归来,我为你煮一壶茶.", "一日不见,如隔三秋.",
    "此生得遇君,是我最大的幸运.", "我的心只为你一人跳动.",        "待到桃花开时,我们一起去看."};

namespace {
template <typename Row>
void append(std::vector<Row>& to, const std::vector<Row>& rows) {
  // Adds behind whatever is there: a second load would leave every row twice, with the first
  // copies still at their indices.
  to.insert(to.end(), rows.begin(), rows.end());
}
}  // namespace

void globle::chushihua_wupin() {
  append(wupin_gouzao_sz, gamedata::items());
}

void globle::chushihua_jineng() {
  append(jineng_gouzao_sz, gamedata::skills());
}

void globle::chushihua_xmshangdian() {
  append(shangpin_gouzao_sz, gamedata::sect_goods());
}

void globle::chushihua_hdshangdian() {
  append(shangdian_gouzao_sz, gamedata::event_goods());
}

void globle::chushihua_danyao() {
  append(danyao_gouzao_sz, gamedata::pills());
}

void globle::chushihua_xianlv() {
  append(xianlv_gouzao_sz, gamedata::companions());
}

std::string globle::ret_time_str(int32_t time) {
  // Components of a duration: truncating division keeps each one's sign for negative spans.
  const int32_t h = (time / 3600) % 24;
  // Each component drops the units above it: 86465 seconds give h = 0, m = 1, s = 5, so "1:5".
  const int32_t m = (time / 60) % 60;
  const int32_t s = time % 60;
  if (h > 0) return std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s);
  if (m > 0) return std::to_string(m) + ":" + std::to_string(s);
  return std::to_string(s);
}

void globle::reset_for_tests() {
  tapid.clear();
  password.clear();
  id.clear();
  username.clear();
  touxiang = 0;
  level = 0;
  jy.clear();
  ss_bat_star = 0;
  bat_jg = 0;
  jg_str1.clear();
  jg_str2.clear();
  bat_sty.clear();
  bat_jieshu = false;
  jjc = false;
  jjc_zd = false;
  ss_bat_juese.clear();
  battle_ss_log.clear();
  ss_log_rehp.clear();
  jn_sz.clear();
  // The arrays have a fixed size, so they are zeroed rather than cleared.
  weizhi.fill(0);
  jici.fill(0);
  list_jineng.clear();
  zhuanpan_sz.clear();
  wupin_gouzao_sz.clear();
  jineng_gouzao_sz.clear();
  shangpin_gouzao_sz.clear();
  shangdian_gouzao_sz.clear();
  danyao_gouzao_sz.clear();
  xianlv_gouzao_sz.clear();
}
