// Rewarded-video ads on the main screen: the ad panel's controls, and the listeners that turn
// the ad service's callbacks into the ad status line `information`. The service is asked to
// call back on the main thread; each callback checks it still, and off the main thread only
// logs (a loaded ad is handed over to the main thread and handled there whole).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "entry/providers.h"

class zhuye;

namespace ads {

// Binds `arry_button` 94 (open the panel and load), `arry_button2` 101 (show) and 93 (close).
void bind_controls(zhuye& z);

// Whether this runs on the main thread the controller recorded when it woke.
bool on_main_thread();

}  // namespace ads

// The outcome of a load.
class RewardVideoAdListener : public entry::AdLoadListener,
                              public std::enable_shared_from_this<RewardVideoAdListener> {
 public:
  explicit RewardVideoAdListener(zhuye* z);
  void on_error(int32_t code, const std::string& message) override;
  void on_ad_loaded(std::shared_ptr<entry::RewardAd> ad) override;
  void on_express_ad_loaded(std::shared_ptr<entry::RewardAd> ad) override;
  void on_video_cached() override;
  void on_video_cached(std::shared_ptr<entry::RewardAd> ad) override;

 private:
  zhuye* controller() const;
  zhuye* zhuye_;
  std::weak_ptr<int> alive_;
};

// The life of the shown ad; `again` prefixes every line for the ad offered after it.
class RewardAdInteractionListener : public entry::AdInteractionListener {
 public:
  explicit RewardAdInteractionListener(zhuye* z, bool again = false);
  void on_ad_show() override;
  void on_ad_video_bar_click() override;
  void on_ad_close() override;
  void on_video_skip() override;
  void on_video_complete() override;
  void on_video_error() override;
  void on_reward_verify(bool verify, int32_t amount, const std::string& name, int32_t type,
                        float propose) override;
  void on_reward_arrived(bool valid, int32_t type,
                         const std::optional<std::string>& extra_info) override;

 private:
  // Logs `text` + "  on main thread: " + the test, and shows `text` when on the main thread.
  void report(const std::string& text, bool error_log = false);
  zhuye* controller() const;
  zhuye* zhuye_;
  std::weak_ptr<int> alive_;
  std::string prefix_;
};

// The "again" ad: the same, with "again " in front and a close that does nothing.
class RewardAgainAdInteractionListener : public RewardAdInteractionListener {
 public:
  explicit RewardAgainAdInteractionListener(zhuye* z) : RewardAdInteractionListener(z, true) {}
};

class AppDownloadListener : public entry::AdDownloadListener {
 public:
  explicit AppDownloadListener(zhuye* z);
  void on_idle() override {}
  void on_download_active() override;
  void on_download_paused() override;
  void on_download_failed() override;
  void on_download_finished() override;
  void on_installed() override;

 private:
  void report(const std::string& text, const std::string& log_tail, bool error_log);
  zhuye* zhuye_;
  std::weak_ptr<int> alive_;
};
