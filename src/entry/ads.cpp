/*
 * Runs the rewarded-ad flow of the main screen, from the panel's buttons to the listeners that
 * receive the service's callbacks. A load frees the held ad and passes a new listener to the
 * service; the loaded ad gets its own listeners and is then kept in the controller's rewardAd,
 * from which it is shown and, on close, released. Listeners hold a plain controller pointer plus a
 * weak token, and touch the controller only on the main thread while that token lives. Logging
 * happens on whichever thread the callback arrives.
 */
#include "entry/ads.h"

#include <charconv>
#include <thread>

#include "core/game_config.h"
#include "core/zhuye.h"
#include "engine/lookup.h"
#include "engine/runtime.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace {

// What the status line says when the service could not load an ad.
constexpr std::string_view kAdLoadFailed = "广告加载失败,请稍后再试";

std::string tf(bool b) {
  return b ? "True" : "False";
}

// A float in its shortest decimal form (1.5, 10, 0.1).
std::string float_text(float f) {
  // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
}

void log_line(const std::string& text, bool error_log) {
  eng::Runtime* rt = eng::Runtime::current();
  // Without a current runtime the line is dropped, so callbacks may log at a time when none
  // exists.
  if (!rt) return;
  if (error_log)
    rt->log().error(text);
  else
    rt->log().debug(text);
}

}  // namespace

namespace ads {

bool on_main_thread() {
  return std::this_thread::get_id() == zhuye::mainThreadId;
}

// The handlers capture z by reference, so the controller must outlive its buttons' bindings. Each
// tap on 94 starts a fresh load, which also gives up an ad that was ready but not shown.
void bind_controls(zhuye& z) {
  bind_tap(z, z.button(94), [&z] {
    Veil_dis(&z.button(95), 1);
    z.LoadRewardAd(game_config().ad_slot_id);
  });
  bind_tap(z, z.button2(101), [&z] { z.ShowRewardAd(); });
  bind_tap(z, z.button2(93), [&z] { Veil_dis(&z.button(95), 0); });
}

}  // namespace ads

// --- The controller's ad methods ---------------------------------------------------------

void zhuye::set_information(std::string_view s) {
  // Does nothing when there is no status object or it has no text child, so callers need not
  // check.
  if (eng::Text* t = information ? eng::child_text(information, 0) : nullptr)
    t->text = std::string(s);
}

int32_t zhuye::getScreenOrientationConfig() {
  return 0;  // the text "0" parsed
}

entry::AdLoader& zhuye::AdNative() {
  // The ads service must be set before the first load, as the pointer is dereferenced unchecked.
  entry::AdService& service = *entry::services().ads;
  // The loader is created on first use and kept for later loads, while the permission request is
  // repeated on each call.
  if (!adNative) adNative = service.create_loader();
  service.request_permission_if_necessary();
  return *adNative;
}

void zhuye::LoadRewardAd(const std::string& /*rit: the slot setting is used*/) {
  // A new load lets the service free the ad it replaces.
  if (rewardAd) rewardAd->release();
  // Stays null until on_ad_loaded stores the new ad, so a tap on show in between gets the "not
  // loaded" text instead of a released ad.
  rewardAd = nullptr;
  (void)getScreenOrientationConfig();
  entry::AdSlot slot;
  slot.code_id = game_config().ad_slot_id;
  slot.support_deep_link = true;
  slot.image_width = 1080;
  slot.image_height = 1920;
  slot.user_id = "user123";
  slot.media_extra = "media_extra";
  slot.orientation = entry::Orientation::horizontal;
  AdNative().load_reward_ad(slot, std::make_shared<RewardVideoAdListener>(this),
                            callbackOnMainThread);
}

void zhuye::ShowRewardAd() {
  // The ad stays in rewardAd while it plays; on_ad_close releases it.
  if (rewardAd) {
    rewardAd->show();
    return;
  }
  runtime().log().error("请先加载广告");
  set_information("广告未加载,刷新一下");
}

void zhuye::DisposeAds() {
  rewardAd = nullptr;
}

// --- Load -------------------------------------------------------------------------------

RewardVideoAdListener::RewardVideoAdListener(zhuye* z) : zhuye_(z), alive_(z->alive_token()) {}

// Gives null once the controller's token has expired, so a late callback does not follow a
// dangling pointer. The lock ends on return and does not keep the controller alive, which is why
// callers make the main-thread test first.
zhuye* RewardVideoAdListener::controller() const {
  return alive_.lock() ? zhuye_ : nullptr;
}

void RewardVideoAdListener::on_error(int32_t /*code*/, const std::string& message) {
  const bool main = ads::on_main_thread();
  // Logged before the thread test, so a failure reported on another thread still leaves a trace.
  log_line("OnRewardError: " + message + "  on main thread: " + tf(main), true);
  if (!main) return;
  // The service's own words are for the log; the player reads a plain sentence.
  if (zhuye* z = controller())
    z->set_information(message == entry::kAdsUnavailable ? std::string(entry::kAdsUnavailable)
                                                         : std::string(kAdLoadFailed));
}

void RewardVideoAdListener::on_ad_loaded(std::shared_ptr<entry::RewardAd> ad) {
  // Handled whole on the main thread: with its interaction listener set, the ad's close can
  // clear rewardAd. Off the main thread it is handed over through the task queue.
  if (!ads::on_main_thread()) {
    // The task holds shared references to this listener and the ad, so both survive until it runs.
    // shared_from_this needs the listener to be owned by a shared_ptr, as LoadRewardAd creates it.
    // On the main thread the second call passes the test above and does the real work.
    entry::post_to_main(
        [self = shared_from_this(), ad = std::move(ad)] { self->on_ad_loaded(ad); });
    return;
  }
  zhuye* z = controller();
  if (!z || !ad) return;
  (void)ad->media_extra_info();
  // A second ad arriving while one is held replaces it; the held one is freed first.
  if (z->rewardAd && z->rewardAd != ad) z->rewardAd->release();
  // All listeners are attached before the ad is stored in rewardAd, so ShowRewardAd cannot start
  // it without them.
  ad->set_interaction_listener(std::make_shared<RewardAdInteractionListener>(z),
                               zhuye::callbackOnMainThread);
  ad->set_again_interaction_listener(std::make_shared<RewardAgainAdInteractionListener>(z),
                                     zhuye::callbackOnMainThread);
  ad->set_download_listener(std::make_shared<AppDownloadListener>(z), zhuye::callbackOnMainThread);
  // Comes last because the move empties ad, which the calls above still need.
  z->rewardAd = std::move(ad);
}

void RewardVideoAdListener::on_express_ad_loaded(std::shared_ptr<entry::RewardAd>) {}

void RewardVideoAdListener::on_video_cached() {
  if (!ads::on_main_thread()) return;
  if (zhuye* z = controller()) z->set_information("广告就绪:可以观看");
}

// Only logs; the "ready" text for the player comes from the overload without an argument.
void RewardVideoAdListener::on_video_cached(std::shared_ptr<entry::RewardAd>) {
  log_line("OnRewardVideoCached RewardVideoAd ad on main thread: " + tf(ads::on_main_thread()),
           false);
}

// --- Interaction ------------------------------------------------------------------------

RewardAdInteractionListener::RewardAdInteractionListener(zhuye* z, bool again)
    : zhuye_(z), alive_(z->alive_token()), prefix_(again ? "again " : "") {}

zhuye* RewardAdInteractionListener::controller() const {
  return alive_.lock() ? zhuye_ : nullptr;
}

// The prefix is added to both the log and the status text, so the second ad's start reads "again
// rewardVideoAd show".
void RewardAdInteractionListener::report(const std::string& text, bool error_log) {
  const bool main = ads::on_main_thread();
  log_line(prefix_ + text + "  on main thread: " + tf(main), error_log);
  if (!main) return;
  if (zhuye* z = controller()) z->set_information(prefix_ + text);
}

void RewardAdInteractionListener::on_ad_show() {
  report("rewardVideoAd show");
}

void RewardAdInteractionListener::on_ad_video_bar_click() {
  report("rewardVideoAd bar click");
}

void RewardAdInteractionListener::on_ad_close() {
  // prefix_ doubles as the flag for the "again" ad, being empty for the first one.
  if (!prefix_.empty()) return;  // the "again" ad's close does nothing
  const bool main = ads::on_main_thread();
  log_line("rewardVideoAd close  on main thread: " + tf(main), false);
  if (!main) return;
  zhuye* z = controller();
  // rewardAd may already be null, since a new load or DisposeAds clears it too.
  if (z && z->rewardAd) {
    z->rewardAd->release();
    z->rewardAd = nullptr;
  }
}

void RewardAdInteractionListener::on_video_skip() {
  report("rewardVideoAd skip");
}

void RewardAdInteractionListener::on_video_complete() {
  report("rewardVideoAd complete");
}

void RewardAdInteractionListener::on_video_error() {
  report("rewardVideoAd error", true);
}

// Only reports: the reward type and propose value go to the status text alone, and ad_send is left
// to on_reward_arrived.
void RewardAdInteractionListener::on_reward_verify(bool verify, int32_t amount,
                                                   const std::string& name, int32_t type,
                                                   float propose) {
  const bool main = ads::on_main_thread();
  const std::string common =
      "verify:" + tf(verify) + " amount:" + std::to_string(amount) + " name:" + name;
  log_line(prefix_ + "rewardVideoAd " + common + " on main thread: " + tf(main), false);
  if (!main) return;
  if (zhuye* z = controller())
    z->set_information(prefix_ + common + " rewardType:" + std::to_string(type) +
                       " rewardPropose:" + float_text(propose));
}

void RewardAdInteractionListener::on_reward_arrived(bool valid, int32_t type,
                                                    const std::optional<std::string>& extra_info) {
  const bool main = ads::on_main_thread();
  // Built once because the log and the "again" status text use the same line; a missing extra_info
  // becomes empty text.
  const std::string line = prefix_ + "OnRewardArrived verify:" + tf(valid) +
                           " rewardType:" + std::to_string(type) +
                           " extraInfo:" + extra_info.value_or("") + " on main thread: " + tf(main);
  log_line(line, false);
  if (!main) return;
  zhuye* z = controller();
  if (!z) return;
  // The first ad's arrival calls ad_send on the controller, while the "again" ad's arrival only
  // changes the status text.
  if (prefix_.empty())
    z->ad_send();
  else
    z->set_information(line);
}

// --- Downloads --------------------------------------------------------------------------

AppDownloadListener::AppDownloadListener(zhuye* z) : zhuye_(z), alive_(z->alive_token()) {}

// log_tail goes to the log only, followed by True or False for the thread test; the player sees
// text alone.
void AppDownloadListener::report(const std::string& text, const std::string& log_tail,
                                 bool error_log) {
  const bool main = ads::on_main_thread();
  log_line(text + log_tail + tf(main), error_log);
  // The token is tested here directly, in the same order as elsewhere: thread first, then
  // controller.
  if (!main || !alive_.lock()) return;
  zhuye_->set_information(text);
}

void AppDownloadListener::on_download_active() {
  report("下载中，点击下载区域暂停", "  on main thread: ", false);
}

void AppDownloadListener::on_download_paused() {
  report("下载暂停，点击下载区域继续", "   on main thread: ", false);
}

// The one download state written to the error log; the others go to the debug log.
void AppDownloadListener::on_download_failed() {
  report("下载失败，点击下载区域重新下载", "  on main thread: ", true);
}

void AppDownloadListener::on_download_finished() {
  report("下载完成", "  on main thread: ", false);
}

void AppDownloadListener::on_installed() {
  report("安装完成，点击下载区域打开", "  on main thread: ", false);
}
