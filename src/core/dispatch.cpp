/*
 * Maps the keyword at the head of a server message to the function that handles it. A fixed
 * catalogue names the keywords that may have a handler, and a hash table private to this unit,
 * filled at run time, holds the handlers. Feature units call add while the game registers itself;
 * the main controller later calls find for an incoming message and skips the message on nullptr.
 * Registration therefore has to come before the messages that need it. The table borrows its keys
 * from the catalogue, so callers may pass short-lived text to add, find and in_catalogue.
 */
#include "core/dispatch.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace dispatch {

// The header's extern declaration gives this const array external linkage; without it the array
// would be private to this unit. The list fills its 107 places exactly. One entry more does not
// compile until the size is raised here and in the header; one fewer leaves an empty view at the
// end, and the empty keyword would then count as catalogued. Lookups compare whole keywords, so
// "wupin_add" and "wupin_add2" may stand in either order. A repeated entry would appear twice in
// the result of registered.
const std::array<std::string_view, 107> kInboundKeywords = {"login",
                                                            "jingjie",
                                                            "xiulian",
                                                            "bushi",
                                                            "fabaoXl",
                                                            "wupin_add2",
                                                            "wupin_add",
                                                            "jineng_add",
                                                            "jineng_add2",
                                                            "wupin_jian",
                                                            "getwupin",
                                                            "getwuqi",
                                                            "getjineng",
                                                            "getpifu",
                                                            "lixian",
                                                            "zhuxian",
                                                            "wuqi_xianqing",
                                                            "dazao_zhuansheng",
                                                            "xinxi",
                                                            "wuqi_add",
                                                            "pifu_add",
                                                            "wuqi_chushou",
                                                            "suoding_send",
                                                            "wuqi_xilian",
                                                            "chuan_xie",
                                                            "ss_js",
                                                            "ss_a",
                                                            "ss_a2",
                                                            "ss_aw",
                                                            "ss_b",
                                                            "ss_rep",
                                                            "xianmeng_no",
                                                            "xianmeng_yes",
                                                            "xianmeng_yes2",
                                                            "lmxq_get",
                                                            "tuichu_xm",
                                                            "chat",
                                                            "linggen_get",
                                                            "jineng_shiyong",
                                                            "jineng_shengji",
                                                            "get_tian",
                                                            "get_tian2",
                                                            "zt_send",
                                                            "shouhuo",
                                                            "liandan_send",
                                                            "get_liandan",
                                                            "shuxing_get",
                                                            "dujie_send",
                                                            "xwdan",
                                                            "jsdan",
                                                            "addxl_get",
                                                            "qiandao",
                                                            "getmijing",
                                                            "paihang",
                                                            "qiuyuan_ph",
                                                            "paihang2",
                                                            "renwu_lingqu",
                                                            "jiaru_xianmeng",
                                                            "get_xm_fb",
                                                            "jjc_get",
                                                            "change_name",
                                                            "touxiang_xz",
                                                            "youjian_get",
                                                            "lingqu_youjian",
                                                            "pifu_dianji",
                                                            "dele_tunshi",
                                                            "shuaxin_pf",
                                                            "pifu_chuanxie",
                                                            "tunshi",
                                                            "get_tunshi",
                                                            "xingxiang_sx",
                                                            "pifu_cname",
                                                            "fenjie_pifu",
                                                            "tuoguan",
                                                            "mojieBoss_get_n",
                                                            "mojieBoss_get_y",
                                                            "send_mjlevel",
                                                            "dazao_fb",
                                                            "get_fabao",
                                                            "fabao_xq",
                                                            "fabao_cn",
                                                            "get_fabaoXx",
                                                            "get_fabaoXx2",
                                                            "chuandai_fabao",
                                                            "fabao_shengji",
                                                            "fabao_fenjie",
                                                            "shengji_sx",
                                                            "get_zengyi",
                                                            "zengyi_sx",
                                                            "mijing_ff",
                                                            "daolv_get0",
                                                            "daolv_get1",
                                                            "daolv_get2",
                                                            "daolv_xq",
                                                            "jiaotan",
                                                            "songli",
                                                            "duxiu",
                                                            "paiyoujienan",
                                                            "shuangxiu",
                                                            "get_lingchi",
                                                            "zhuansheng_get",
                                                            "liji_zhuansheng",
                                                            "xuexi_jineng",
                                                            "chongzhi_jineng",
                                                            "hdsd_goumai",
                                                            "get_zhekou",
                                                            "liulian"};

namespace {
// Keys view the catalogue's own storage, which lives for the whole process.
std::unordered_map<std::string_view, Handler>& table() {
  // Built on the first call, so a unit that registers during static initialisation still finds a
  // live map. The map does not own the characters of its keys: a view of a temporary string would
  // be left dangling, so insertions have to use the catalogue's entry.
  static std::unordered_map<std::string_view, Handler> t;
  return t;
}
}  // namespace

// Tests membership, not whether a handler exists: a catalogued keyword without a handler gives
// true here and nullptr from find. The match is exact and case-sensitive, so "ss_a" is not taken
// for "ss_a2", and an empty keyword gives false.
bool in_catalogue(std::string_view keyword) {
  for (auto k : kInboundKeywords)
    if (k == keyword) return true;
  return false;
}

// Checks the catalogue first, so a misspelt keyword fails at registration and not later as a
// message that is silently skipped. h must hold a callable: an empty std::function would be stored
// too, find would return a non-null pointer to it, and calling it throws std::bad_function_call.
void add(std::string_view keyword, Handler h) {
  for (auto k : kInboundKeywords)
    if (k == keyword) {
      // The key is k, the catalogue's view, and not the caller's keyword, whose characters may be
      // gone after the call. Registering a keyword again replaces its handler without a warning,
      // so the last one wins.
      table().insert_or_assign(k, std::move(h));
      return;
    }
  // Reached only when no entry matched, with the table unchanged. The view becomes a std::string
  // because a literal cannot be joined to a string_view with +.
  throw std::invalid_argument("not an inbound keyword: " + std::string(keyword));
}

// The pointer leads into the table and stays valid while more keywords are added, since a rehash
// of an unordered_map does not move its elements. Registering the same keyword again assigns to
// the same Handler, so a pointer held from before then reaches the new function.
const Handler* find(std::string_view keyword) {
  auto& t = table();
  // Uses find and not operator[], which would insert an empty handler for an unknown keyword,
  // under a key that views the caller's text.
  auto it = t.find(keyword);
  return it == t.end() ? nullptr : &it->second;
}

// Loops over the catalogue and not the map, so the result has catalogue order and does not depend
// on hashing: after adding "chat" and then "login" it gives login, chat. The views refer to string
// literals, so they outlive the vector. With no handlers the vector is empty.
std::vector<std::string_view> registered() {
  std::vector<std::string_view> out;
  for (auto k : kInboundKeywords)
    if (table().count(k)) out.push_back(k);
  return out;
}

}  // namespace dispatch
