// The static catalogues both peers know: items, skills, the two shops, pill recipes and dao
// companions, and the realm names. The index of a row is the number that goes over the wire.
// Each table is built on first use and never changes afterwards, so any thread may read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One item kind of the item catalogue.
struct wupin_gouzao {
  int32_t id = 0;  // not set by the catalogue, not read
  std::string name;
  std::string shuoming;
  std::string pic;
  int32_t jinbi = 0;  // not set, not read
  int32_t jiage = 0;
  int32_t leixing = 0;  // 0 none, 1 use, 2 sale only, 3 forge
};

// One skill of the skill catalogue; its id is its index.
struct jineng_gouzao {
  int32_t jid = 0;  // not set, not read
  std::string name;
  std::string shuoming;
  std::string pic;
  int32_t nq = 0;
  float lq = 0.0f;
  int32_t maxJie = 0;
};

// One good of the sect shop.
struct lm_sd_gouzao {
  int32_t sid = 0;
  int32_t gx = 0;
};

// One good of the event shop.
struct hd_sd {
  std::string name;
  std::string pic;
  int32_t sl = 0;
  std::string miaoshu1;
  std::string miaoshu2;  // not set, not read
};

// One pill recipe: df1..df4 are the amounts of herbs 4..7 one pill needs.
struct danyao {
  std::string name;
  std::string miaoshu;
  std::string pic;
  int32_t df1 = 0;
  int32_t df2 = 0;
  int32_t df3 = 0;
  int32_t df4 = 0;
};

// One dao companion.
struct xianlv {
  std::string name;
  std::string miaoshu;
  std::string pic;
};

namespace gamedata {

const std::vector<wupin_gouzao>& items();
const std::vector<jineng_gouzao>& skills();
const std::vector<lm_sd_gouzao>& sect_goods();
const std::vector<hd_sd>& event_goods();
const std::vector<danyao>& pills();
const std::vector<xianlv>& companions();

// Realm names (levels 1..180 are realm (level - 1) / 10, stage (level - 1) % 10).
inline const std::array<std::string, 18> realm_names = {
    "凡人", "出世", "练气", "筑基", "金丹", "元婴", "化神", "炼虚", "合体",
    "大成", "洞真", "散仙", "游仙", "地仙", "天仙", "金仙", "仙尊", "仙主"};
inline const std::array<std::string, 10> stage_names = {"一阶", "二阶", "三阶", "四阶", "五阶",
                                                        "六阶", "七阶", "八阶", "九阶", "巅峰"};

}  // namespace gamedata
