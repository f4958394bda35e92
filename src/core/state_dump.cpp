/*
 * Builds one JSON snapshot of the program's state. The macros give the record structs their
 * conversions, so whole vectors and arrays of records can be assigned straight into a JSON value.
 * dump_state puts the controller's data under "zhuye" and the globals under "globle", then lets
 * each registered section add its part to the same object. The sections sit in one process-wide
 * list that add_dump_section fills. The controller and the globals are only read, at the moment of
 * the call.
 */
#include "core/state_dump.h"

#include "core/zhuye.h"
#include "data/globle.h"
#include "data/records.h"

// Each macro defines to_json and from_json for one struct, with the member names as keys. They
// must stay in the global namespace beside the structs, because the JSON library finds them by
// argument-dependent lookup. A member added to a struct stays out of the dump until it is listed
// here, and a name that is not a member does not compile.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(wupin, id, wid, count, level)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(wuqi, id, wid, level, suo, style, shiyong, zs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(wuqi_xiangqing, id, level, suo, style, sudu, hp, atk, def, xixue,
                                   shuangbei, sibei, mat, mdf, suoding, shiyong, zs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(tian_c, zid, time, id)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(fabao, name, id, shiyong)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(pifu, id, pid, shiyong, pname, level)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(lt_str, tittle, nr)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(paihang, sz, name, jingjie)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(jineng, jid, wid, level, jieduan, shiyong)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ss_bat_juese, weizhi, name, hp_bfb, zhiye, pic)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ss_bat_log, subject, targer, sh, subject_bfb, target_bfb, cri,
                                   rehp, subject_nq, target_nq, jid, jineng_cd)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(rehp_c, bfb, wsz, rehp, zt, nq, jineng_cd, style)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ss_act_log, subject, targer, sh, subject_bfb, target_bfb, cri,
                                   rehp, zt, h_sz, q_sz, subject_nq, target_nq, jid, jineng_cd)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(wupin_gouzao, id, name, shuoming, pic, jinbi, jiage, leixing)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(jineng_gouzao, jid, name, shuoming, pic, nq, lq, maxJie)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(lm_sd_gouzao, sid, gx)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(hd_sd, name, pic, sl, miaoshu1, miaoshu2)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(danyao, name, miaoshu, pic, df1, df2, df3, df4)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(xianlv, name, miaoshu, pic)

namespace {

// Main thread only, filled at start-up.
std::vector<DumpSection>& sections() {
  // A function-local static is built on the first call, so a section can be registered from
  // another file's static initialiser without depending on the order of initialisation.
  static std::vector<DumpSection> s;
  return s;
}

// Rows are widgets, which have no JSON form, so only their names are written. A null row becomes
// an empty string to keep the positions aligned: rows a, null, b give ["a", "", "b"]. Starting
// from array() makes an empty list come out as [] and not as null.
nlohmann::json row_names(const std::vector<eng::Object*>& rows) {
  auto out = nlohmann::json::array();
  for (auto* r : rows) out.push_back(r ? r->name : std::string());
  return out;
}

nlohmann::json dump_globle() {
  nlohmann::json g;
  // The account identifier logs the account in (an open identifier from the login service
  // is its secret): only whether there is one.
  g["tapid_set"] = !globle::tapid.empty();
  // Also reduced to a flag, since send_request puts this value into the requests it builds. A new
  // global that holds a credential needs the same treatment.
  g["password_set"] = !globle::password.empty();
  g["id"] = globle::id;
  g["username"] = globle::username;
  g["touxiang"] = globle::touxiang;
  g["level"] = globle::level;
  g["jy"] = globle::jy;
  g["ss_bat_star"] = globle::ss_bat_star;
  g["bat_jg"] = globle::bat_jg;
  g["jg_str1"] = globle::jg_str1;
  g["jg_str2"] = globle::jg_str2;
  g["bat_sty"] = globle::bat_sty;
  g["bat_jieshu"] = globle::bat_jieshu;
  g["jjc"] = globle::jjc;
  g["jjc_zd"] = globle::jjc_zd;
  g["ss_bat_juese"] = globle::ss_bat_juese;
  g["battle_ss_log"] = globle::battle_ss_log;
  g["ss_log_rehp"] = globle::ss_log_rehp;
  g["jn_sz"] = globle::jn_sz;
  g["weizhi"] = globle::weizhi;
  g["jici"] = globle::jici;
  g["list_jineng"] = globle::list_jineng;
  g["zhuanpan_sz"] = globle::zhuanpan_sz;
  g["wupin_gouzao_sz"] = globle::wupin_gouzao_sz;
  g["jineng_gouzao_sz"] = globle::jineng_gouzao_sz;
  g["shangpin_gouzao_sz"] = globle::shangpin_gouzao_sz;
  g["shangdian_gouzao_sz"] = globle::shangdian_gouzao_sz;
  g["danyao_gouzao_sz"] = globle::danyao_gouzao_sz;
  g["xianlv_gouzao_sz"] = globle::xianlv_gouzao_sz;
  return g;
}

// The keys repeat the member names by hand or through the macros below, so a renamed member needs
// its handwritten key renamed too.
nlohmann::json dump_zhuye(const zhuye& z) {
  nlohmann::json j;
  j["ipaddress"] = z.link.ipaddress;
  j["port"] = z.link.port;
  j["vers"] = z.link.vers;
  j["connected"] = z.link.connected();
  j["connecting"] = z.link.connecting();
  j["tls"] = z.link.tls;
  j["tls_refused"] = z.link.tls_refused();
  j["status_line"] = z.lianjie ? z.lianjie->text : std::string();
  j["message"] = z.link.message.snapshot(globle::password);
  j["xiu_send"] = z.xiu_send;
  j["xiu_int"] = z.xiu_int;
  j["danyao_start"] = z.danyao_start;
  j["fabao_jc"] = z.fabao_jc;
  // The ad objects are opaque here, so only whether each pointer is set is written. This also
  // works with their types merely declared.
  j["adNative"] = static_cast<bool>(z.adNative);
  j["rewardAd"] = static_cast<bool>(z.rewardAd);
  j["list_wupin"] = z.list_wupin;
  j["list_wuqi"] = z.list_wuqi;
  j["ls_wuqi_Xq"] = z.ls_wuqi_Xq;
  j["ls_suoding"] = z.ls_suoding;
  j["list_tian"] = z.list_tian;
  j["list_fabao"] = z.list_fabao;
  j["fb_sz_level"] = z.fb_sz_level;
  j["fb_sz_jie"] = z.fb_sz_jie;
  j["list_pifu"] = z.list_pifu;
  j["list_paihang"] = z.list_paihang;
  j["list_zengyi"] = z.list_zengyi;
  j["list_zhekou"] = z.list_zhekou;
  j["list_youjian_id"] = z.list_youjian_id;
  j["list_xianlv_all"] = z.list_xianlv_all;
  j["list_xianlv_qinmi"] = z.list_xianlv_qinmi;
  j["list_xianlv_shuangfei"] = z.list_xianlv_shuangfei;
  j["xm_id"] = z.xm_id;
  j["list_str_lt"] = z.list_str_lt;
  j["list_str_lt2"] = z.list_str_lt2;
// The # operator turns the argument into the key, so key and member cannot drift apart:
// XX_ROWS(texts_list) writes j["texts_list"] from z.texts_list.
#define XX_ROWS(field) j[#field] = row_names(z.field)
  XX_ROWS(texts_list);
  XX_ROWS(xinxi_list);
  XX_ROWS(list_button);
  XX_ROWS(list_button_lt);
  XX_ROWS(list_Image_jj);
  XX_ROWS(list_Image_lmcy);
  XX_ROWS(list_Image_jineng);
  XX_ROWS(list_Image_xmshangpin);
  XX_ROWS(list_Image_paihang);
  XX_ROWS(list_Image_tunshiXz);
  XX_ROWS(list_Image_daolv);
  XX_ROWS(list_Image_tunshiXq);
  XX_ROWS(list_Image_danyao);
  XX_ROWS(list_Image_youjian);
  XX_ROWS(list_Image_mjrooms);
  XX_ROWS(list_Image_zengyi);
  XX_ROWS(list_Image_qiuyuan);
  XX_ROWS(list_Button_jiemian);
  XX_ROWS(list_Button_fabao);
  XX_ROWS(list_Button_shangpin);
  XX_ROWS(list_Button_pifu);
  XX_ROWS(list_Button_zs_jineng);
#undef XX_ROWS
// Same pattern for members that convert to JSON directly.
#define XX_INT(field) j[#field] = z.field
  XX_INT(wp_sz);
  XX_INT(wp_zsz_int);
  XX_INT(beibao_int);
  XX_INT(xinxi_int);
  XX_INT(tian_int);
  XX_INT(danfang_int);
  XX_INT(liandan_int);
  XX_INT(yaotong_level);
  XX_INT(dijie_int);
  XX_INT(xm_id_int);
  XX_INT(int_sp);
  XX_INT(pifu_int);
  XX_INT(pifu_int2);
  XX_INT(tusnshi_int);
  XX_INT(zs_jineng_int);
  XX_INT(mojieBoss_level);
  XX_INT(yuanzhu_int);
  XX_INT(yuanzhu_dh);
  XX_INT(yuanzhu_sz);
  j["yuanzhu_name"] = z.yuanzhu_name;
  XX_INT(int_shangpin);
  XX_INT(zengyi_int);
  XX_INT(fabao_int);
  XX_INT(fabao_level);
  XX_INT(xianlv_int);
#undef XX_INT
  return j;
}

}  // namespace

// Without a controller "zhuye" is an empty object, so readers find the key either way. Sections
// run last, in the order they were registered, and receive the whole object: one that writes
// "zhuye" or "globle" replaces what is there. An exception from a section leaves this function,
// and no dump is returned.
nlohmann::json dump_state(const zhuye* z) {
  nlohmann::json out;
  out["zhuye"] = z ? dump_zhuye(*z) : nlohmann::json::object();
  out["globle"] = dump_globle();
  for (const DumpSection& section : sections()) section(out);
  return out;
}

// Duplicates are not detected, so a section added twice runs twice per dump. There is no removal
// either: whatever a section captures must stay valid for as long as dumps are taken.
void add_dump_section(DumpSection section) {
  sections().push_back(std::move(section));
}

// The vector converts to a JSON array through the ss_act_log macro above. Keeping the conversion
// here lets callers work with the header, which only declares the struct.
nlohmann::json dump_rows(const std::vector<ss_act_log>& rows) {
  return rows;
}
