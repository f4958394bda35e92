// The controller of the main scene: owns the connection, the mirrors of the server's data,
// the widget arrays every feature draws into, and the fixed-step loop.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/client_records.h"
#include "data/globle.h"
#include "engine/behaviour.h"
#include "engine/components.h"
#include "engine/log.h"
#include "net/link.h"

namespace eng {
class Runtime;
}
namespace entry {
class AdLoader;
class RewardAd;
}  // namespace entry

class zhuye : public eng::Behaviour {
 public:
  zhuye();
  ~zhuye() override;
  std::string_view kind() const override { return "zhuye"; }
  // One controller per scene; it is never copied from a template.
  std::unique_ptr<eng::Component> clone() const override;

  // The live controller of the main scene, or nullptr.
  static zhuye* current();

  // --- Connection: ipaddress, port, clientSocket, thread, message, vers live in the link.
  net::Link link;
  void ConnectToServer() { link.ConnectToServer(); }
  void ConnectToServer2() { link.ConnectToServer2(); }
  // Sends one message text. While the link is down the text is dropped and a reconnection
  // starts; a request the player made then gets the offline notice.
  bool SendMessage(const std::string& text);  // false: offline, not sent
  // The status line (named slot "lianjie") of the offline strip, its parent, shown while the
  // link is down; nullptr when absent.
  eng::Text* lianjie = nullptr;
  // The portrait (1-based) chosen in the profile since the last skin was put on; 0 for none.
  int64_t chosen_portrait = 0;
  // The wait before the next connection attempt after `failures` attempts in a row: about 1 s,
  // doubling up to 30 s; `jitter` (steps, at most a fifth of that either way) is added, and
  // the wait never passes 30 s.
  static uint64_t retry_base_steps(int failures);
  static uint64_t retry_delay_steps(int failures, int jitter);
  // A tap on the offline strip: the next attempt starts now, not when the back-off ends.
  void retry_now();
  static constexpr const char* kConnecting = "正在连接服务器…";
  // The server was reached but its certificate or the TLS handshake failed; nothing was sent.
  static constexpr const char* kTlsRefused = "无法建立安全连接:服务器证书未通过验证,正在重试…";
  static constexpr const char* kOffline = "网络未连接,请稍后再试";
  // Builds keyword|own fields...|password|id and sends it.
  bool send_request(std::string_view keyword, std::initializer_list<std::string_view> own_fields);

  // --- Error panel: a button whose first child text shows the error.
  eng::Object* endbutton = nullptr;

  // --- Widget arrays, assigned from the scene's slots when the controller wakes.
  std::vector<eng::Image*> arry_image;
  std::vector<eng::Text*> arry_text;
  std::vector<eng::Object*> arry_button;
  std::vector<eng::Object*> arry_button2;
  std::vector<eng::ScrollBar*> arry_scrollbar;
  std::vector<eng::InputField*> arry_input;
  std::vector<eng::Object*> fuqinC;
  // Slot access that names the slot when the scene lacks it (std::out_of_range).
  eng::Image& image(size_t n) const;
  eng::Text& text(size_t n) const;
  eng::Object& button(size_t n) const;
  eng::Object& button2(size_t n) const;
  eng::ScrollBar& scrollbar(size_t n) const;
  eng::InputField& input(size_t n) const;
  eng::Object& container(size_t n) const;

  // --- Audio sources (nullptr when the scene has none by that name).
  eng::AudioSource* music = nullptr;
  eng::AudioSource* huo = nullptr;
  eng::AudioSource* chengg = nullptr;
  eng::AudioSource* shengji = nullptr;
  eng::AudioSource* shandian = nullptr;
  eng::AudioSource* zhuti2 = nullptr;
  eng::AudioSource* atk = nullptr;
  eng::AudioSource* rehp = nullptr;
  std::string anniu;  // an audio clip nothing uses
  static void play(eng::AudioSource* s);
  static void stop(eng::AudioSource* s);

  // --- Loop state.
  bool xiu_send = false;
  float xiu_int = 0;
  int32_t danyao_start = 0;
  float fabao_jc = 0;

  // --- Server mirrors.
  std::vector<wupin> list_wupin;
  std::vector<wuqi> list_wuqi;
  wuqi_xiangqing ls_wuqi_Xq;
  std::array<int32_t, 9> ls_suoding{};
  std::vector<tian_c> list_tian;
  std::vector<fabao> list_fabao;
  std::array<int32_t, 4> fb_sz_level{};
  std::array<int32_t, 4> fb_sz_jie{};
  std::vector<pifu> list_pifu;
  std::vector<paihang> list_paihang;
  std::vector<int32_t> list_zengyi;
  std::vector<int32_t> list_zhekou;
  std::vector<int32_t> list_youjian_id;
  std::vector<int32_t> list_xianlv_all;
  std::vector<int32_t> list_xianlv_qinmi;
  std::vector<int32_t> list_xianlv_shuangfei;
  std::array<std::string, 4> xm_id{"-1", "-1", "-1", "-1"};
  std::vector<std::string> list_str_lt;
  std::vector<lt_str> list_str_lt2;

  // --- Created rows.
  std::vector<eng::Object*> texts_list;
  std::vector<eng::Object*> xinxi_list;
  std::vector<eng::Object*> list_button;
  std::vector<eng::Object*> list_button_lt;
  std::vector<eng::Object*> list_Image_jj;
  std::vector<eng::Object*> list_Image_lmcy;
  std::vector<eng::Object*> list_Image_jineng;
  std::vector<eng::Object*> list_Image_xmshangpin;
  std::vector<eng::Object*> list_Image_paihang;
  std::vector<eng::Object*> list_Image_tunshiXz;
  std::vector<eng::Object*> list_Image_daolv;
  std::vector<eng::Object*> list_Image_tunshiXq;
  std::vector<eng::Object*> list_Image_danyao;
  std::vector<eng::Object*> list_Image_youjian;
  std::vector<eng::Object*> list_Image_mjrooms;
  std::vector<eng::Object*> list_Image_zengyi;
  std::vector<eng::Object*> list_Image_qiuyuan;
  std::vector<eng::Object*> list_Button_jiemian;
  std::vector<eng::Object*> list_Button_fabao;
  std::vector<eng::Object*> list_Button_shangpin;
  std::vector<eng::Object*> list_Button_pifu;
  std::vector<eng::Object*> list_Button_zs_jineng;

  // --- Selections and dialog state.
  int32_t wp_sz = 0, wp_zsz_int = 0, beibao_int = 0;
  int32_t xinxi_int = 0;
  // The request the open confirmation dialog sends on OK, captured when it opened.
  std::function<void(zhuye&)> xinxi_pending;
  bool xinxi_hide_item_panel = false;
  int32_t tian_int = 0, danfang_int = -1, liandan_int = 1, yaotong_level = 0;
  int32_t dijie_int = 0;
  int32_t xm_id_int = 0, int_sp = 0;
  int32_t pifu_int = 0, pifu_int2 = 0, tusnshi_int = 0;
  int32_t zs_jineng_int = 0;
  int32_t mojieBoss_level = 0, yuanzhu_int = -1, yuanzhu_dh = 0;
  // The chosen ally as it was when chosen: the player its row named (the request sends this)
  // and the name the party slot shows. yuanzhu_int is only the row it stood on.
  int32_t yuanzhu_sz = -1;
  std::string yuanzhu_name;
  int32_t int_shangpin = 0, zengyi_int = 0;
  int32_t fabao_int = 0, fabao_level = 0;
  int32_t xianlv_int = 0;

  // Requests whose reply names no piece or skin act on the one the latest such request was
  // sent for. Only the latest: a refused request gets a notice instead of its reply, so an
  // older one may never be answered.
  std::optional<int32_t> sent_wuqi_chushou, sent_dazao_zhuansheng;
  std::optional<int32_t> sent_fenjie_pifu, sent_pifu_chuanxie;
  std::optional<std::pair<int32_t, std::string>> sent_pifu_cname;  // skin id, name sent
  std::optional<std::pair<int32_t, int32_t>> sent_tunshi;          // devourer id, victim id
  // The running brew: recipe and batches as they were when the furnace started.
  std::optional<std::pair<int32_t, int32_t>> brew_sent;
  std::optional<int32_t> sent_shouhuo_zid;   // the herb of the plot a harvest was sent for
  std::optional<std::string> sent_fabao_cn;  // the treasure name sent
  std::optional<int32_t> sent_chuandai, sent_fabao_fenjie;  // list positions sent

  // --- Text tables.
  static inline const std::array<std::string_view, 11> sztotxt = {
      "零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  static inline const std::array<std::string_view, 4> fabao_fl = {"洞察", "身法", "气劲", "力道"};

  // --- Advertising (src/entry/ads.cpp).
  eng::Object* information = nullptr;  // the ad status line
  std::shared_ptr<entry::AdLoader> adNative;
  std::shared_ptr<entry::RewardAd> rewardAd;
  static inline std::thread::id mainThreadId;
  static inline bool callbackOnMainThread = true;
  void callbackmethod(bool success, const std::string& message);
  static int32_t getScreenOrientationConfig();
  // The ad loader, made on first use; every read asks for the service's permissions.
  entry::AdLoader& AdNative();
  void LoadRewardAd(const std::string& rit);
  void ShowRewardAd();
  void DisposeAds();
  // The reward hook: a reward changes nothing and sends nothing.
  void ad_send() {}
  // Writes the ad status line.
  void set_information(std::string_view s);
  // Expires with the controller; the ad listeners hold it so a late callback finds no one.
  std::weak_ptr<int> alive_token() const { return alive_; }

  // --- Lifecycle.
  void awake() override;
  void start() override;
  void fixed_step() override;
  // Escape closes the topmost open panel.
  void key_pressed(eng::Key key) override;

  // The engine's log callback: shows exceptions on the error panel.
  void handler(const std::string& logstring, const std::string& stackTrace, eng::LogType type);
  // Handles one message text.
  void fenxi_get(std::string str);

  // Volume handlers of scroll bars 2, 3 and 4.
  void zhujiemianValueChanged(float value);
  void battleValueChanged(float value);
  void anniuValueChanged(float value);

  // Formulas the Parts name as methods of the controller.
  static int64_t need_jy(int32_t jingjie);
  static int32_t qixueneed_fabao(int32_t jingjie);
  static std::string return_str(int32_t sz);

  // A feedback line was shown since the last step (the layer that places them reads it).
  bool line_started = false;
  // Fixed steps run since the start.
  uint64_t steps() const { return steps_; }
  // Feedback lines (pools texts_list / xinxi_list, template text 2, containers 0 and 2).
  void xinxi_dis(std::string_view str);
  void text_dis_f(std::string_view str);

  // Binds every control of the main screen (see ui/main_screen.cpp).
  void chushihua_start();

  eng::Runtime& runtime() const;

  // --- Social: the mail row that shows each entry of list_youjian_id.
  std::vector<size_t> list_youjian_row;
  // The mail each claim named, oldest first: a reply may carry no id and comes back in order,
  // so it removes the mail that was claimed.
  std::deque<int32_t> youjian_pending;
  // The companion each details or action request named, oldest first: replies carry no
  // number and come back in order, so each is drawn for the companion it was asked for.
  std::deque<int32_t> xianlv_pending;

 private:
  void assign_slots();
  void restore_volumes();
  // Once a step: takes the outcome of a connection attempt, notices a lost link, and starts
  // the next attempt when its back-off has run out.
  void tend_link();
  void show_connection_state();
  int log_receiver_ = 0;
  uint64_t steps_ = 0;
  uint64_t retry_at_step_ = 0;  // the next attempt starts on this step
  int failures_ = 0;            // attempts since the last connection that carried traffic
  uint64_t pushed_at_connect_ = 0;
  bool automatic_ = false;  // the fixed step is sending, not the player
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
