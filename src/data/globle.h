// Process-wide game state shared by every component of the client. Main thread only: the
// receive thread never touches it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "data/records.h"

struct globle {
  // Identity and progression. Texts the server has not sent yet are empty.
  static inline std::string tapid;
  static inline std::string password;  // session credential: never shown, logged or stored
  static inline std::string id;
  static inline std::string username;
  static inline int32_t touxiang = 0;
  static inline int32_t level = 0;  // 0 until the login reply, then 1..180
  static inline std::string jy;     // cultivation points as the server sent them

  // Battle hand-over between the battle messages and the battle board.
  static inline int32_t ss_bat_star = 0;
  static inline int32_t bat_jg = 0;
  static inline std::string jg_str1;
  static inline std::string jg_str2;
  static inline std::string bat_sty;
  // An "ss_js" has arrived since the board last set up a roster (its result may be 0).
  static inline bool bat_jieshu = false;
  static inline bool jjc = false;
  static inline bool jjc_zd = false;
  // Qualified type names: the members share the names of their record types.
  static inline std::vector<::ss_bat_juese> ss_bat_juese;
  static inline std::vector<::ss_bat_log> battle_ss_log;
  static inline std::vector<::rehp_c> ss_log_rehp;
  static inline std::vector<int32_t> jn_sz;
  static inline std::array<int32_t, 33> weizhi{};
  static inline std::array<int32_t, 33> jici{};

  // The player's learnt skills, in the order the server sent them.
  static inline std::vector<::jineng> list_jineng;

  // Name tables; fixed for the life of the process.
  static inline const std::array<std::string, 18>& jingjie = gamedata::realm_names;
  static inline const std::array<std::string, 10>& jieduan = gamedata::stage_names;
  static inline const std::array<std::string, 14> pic_zp = {
      "tongxincao",  "longlingguo", "wannianshen", "bianhua", "nvwashi",
      "tianlingzhu", "tianlingzhu", "gouyu",       "gouyu",   "xuanbingshi",
      "xuanbingshi", "lingshi",     "lingshi",     "lingshi"};
  static inline const std::array<std::string, 14> ms_zp = {
      "通心草X2000", "龙灵果X2000", "万年参X2000", "彼岸花X2000", "女娲石X200",
      "天灵珠X10",   "天灵珠X50",   "勾玉X10",     "勾玉X50",     "玄冰石X1",
      "玄冰石X5",    "灵石X100",    "灵石X1000",   "灵石X50000"};
  static const std::array<std::string, 12> nvzi_lt;

  // Turntable cells still to be revealed, consumed from the front.
  static inline std::deque<int32_t> zhuanpan_sz;

  // The catalogues as this client has loaded them (empty before start-up); the index is the
  // number the server sends. The rows are gamedata's.
  static inline std::vector<wupin_gouzao> wupin_gouzao_sz;
  static inline std::vector<jineng_gouzao> jineng_gouzao_sz;
  static inline std::vector<lm_sd_gouzao> shangpin_gouzao_sz;
  static inline std::vector<hd_sd> shangdian_gouzao_sz;
  static inline std::vector<::danyao> danyao_gouzao_sz;
  static inline std::vector<::xianlv> xianlv_gouzao_sz;

  // Each appends the shared catalogue's rows in index order; run once per process.
  static void chushihua_wupin();
  static void chushihua_jineng();
  static void chushihua_xmshangdian();
  static void chushihua_hdshangdian();
  static void chushihua_danyao();
  static void chushihua_xianlv();

  // Seconds as a clock text without leading zeros: 3661 -> "1:1:1", 125 -> "2:5", 59 -> "59".
  // Whole days are dropped. Negative spans keep their sign on each component, as the
  // components of a negative duration do.
  static std::string ret_time_str(int32_t time);

  // Restores every field to its initial value (catalogues emptied). Tests only.
  static void reset_for_tests();
};
