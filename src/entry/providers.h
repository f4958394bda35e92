// The platform services the game talks to: the store's account login, its real-name and age
// compliance check, and rewarded-video ads. They live outside this program; a provider stands
// in for each, chosen by the settings `login_provider` and `ad_provider`:
//   none      the default: the services answer that they are not in this build;
//   scripted  every completion waits until the automation console delivers it.
// Every completion reaches the game on the main thread, through the runtime's task queue
// (ad callbacks when asked to, as the game always does).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace entry {

// --- Account login -----------------------------------------------------------------------

struct LoginOutcome {
  enum class Kind { success, service_error, other_error };
  Kind kind = Kind::success;
  int32_t code = 0;     // service_error: the service's own code
  std::string message;  // the error's message; may be empty
};

struct ProfileOutcome {
  bool ok = false;
  std::string open_id;  // the account's open identifier: it logs the account in, keep it secret
  std::string error;    // when !ok
};

class LoginService {
 public:
  virtual ~LoginService() = default;
  // False when this build has no login service; the entry scene then uses a local account.
  virtual bool available() const = 0;
  virtual void initialise(const std::string& client_id) = 0;
  virtual void log_in(std::function<void(const LoginOutcome&)> done) = 0;
  virtual void fetch_profile(std::function<void(const ProfileOutcome&)> done) = 0;
};

// --- Real-name and age compliance --------------------------------------------------------

struct ComplianceResult {
  int32_t code = 0;
};

class ComplianceService {
 public:
  using ResultCallback = std::function<void(const ComplianceResult&)>;
  using ErrorCallback = std::function<void(const std::string& message)>;
  virtual ~ComplianceService() = default;
  virtual void initialise(const std::string& client_id, bool option1, bool option2, bool option3,
                          ResultCallback on_result, ErrorCallback on_error) = 0;
  virtual void start_up(bool flag, const std::string& account) = 0;
  virtual int32_t current_age_limit() = 0;
  virtual void enter_game() = 0;
};

// --- Rewarded-video ads ------------------------------------------------------------------

enum class Orientation { vertical, horizontal };

// What one load asks for.
struct AdSlot {
  std::string code_id;
  bool support_deep_link = false;
  int32_t image_width = 0, image_height = 0;
  std::string user_id;
  std::string media_extra;
  Orientation orientation = Orientation::vertical;
};

// The life of a shown ad (and of the "again" ad the service may offer after it).
class AdInteractionListener {
 public:
  virtual ~AdInteractionListener() = default;
  virtual void on_ad_show() = 0;
  virtual void on_ad_video_bar_click() = 0;
  virtual void on_ad_close() = 0;
  virtual void on_video_skip() = 0;
  virtual void on_video_complete() = 0;
  virtual void on_video_error() = 0;
  virtual void on_reward_verify(bool verify, int32_t amount, const std::string& name, int32_t type,
                                float propose) = 0;
  virtual void on_reward_arrived(bool valid, int32_t type,
                                 const std::optional<std::string>& extra_info) = 0;
};

// Download and install states of an advertised app.
class AdDownloadListener {
 public:
  virtual ~AdDownloadListener() = default;
  virtual void on_idle() = 0;
  virtual void on_download_active() = 0;
  virtual void on_download_paused() = 0;
  virtual void on_download_failed() = 0;
  virtual void on_download_finished() = 0;
  virtual void on_installed() = 0;
};

// A loaded rewarded ad.
class RewardAd {
 public:
  virtual ~RewardAd() = default;
  virtual std::string media_extra_info() = 0;
  virtual void set_interaction_listener(std::shared_ptr<AdInteractionListener> l,
                                        bool on_main_thread) = 0;
  virtual void set_again_interaction_listener(std::shared_ptr<AdInteractionListener> l,
                                              bool on_main_thread) = 0;
  virtual void set_download_listener(std::shared_ptr<AdDownloadListener> l,
                                     bool on_main_thread) = 0;
  virtual void show() = 0;
  virtual void release() = 0;
};

// The outcome of one load, and the caching that follows it.
class AdLoadListener {
 public:
  virtual ~AdLoadListener() = default;
  virtual void on_error(int32_t code, const std::string& message) = 0;
  virtual void on_ad_loaded(std::shared_ptr<RewardAd> ad) = 0;
  virtual void on_express_ad_loaded(std::shared_ptr<RewardAd> ad) = 0;
  virtual void on_video_cached() = 0;
  virtual void on_video_cached(std::shared_ptr<RewardAd> ad) = 0;
};

class AdLoader {
 public:
  virtual ~AdLoader() = default;
  virtual void load_reward_ad(const AdSlot& slot, std::shared_ptr<AdLoadListener> listener,
                              bool on_main_thread) = 0;
};

class AdService {
 public:
  using InitCallback = std::function<void(bool success, const std::string& message)>;
  virtual ~AdService() = default;
  virtual void initialise(InitCallback done) = 0;
  virtual std::shared_ptr<AdLoader> create_loader() = 0;
  virtual void request_permission_if_necessary() = 0;
};

// --- The process's providers -------------------------------------------------------------

struct Services {
  std::unique_ptr<LoginService> login;
  std::unique_ptr<ComplianceService> compliance;
  std::unique_ptr<AdService> ads;
};

// The providers in use; `none` until install_providers chooses others.
Services& services();
// Installs the providers named by the settings ("none" or "scripted"); throws on another name.
// The compliance check comes from the same store as the login, so it follows login_kind.
void install_providers(std::string_view login_kind, std::string_view ad_kind);

// The messages of the `none` providers.
inline constexpr std::string_view kLoginUnavailable = "登录服务不可用:此版本未接入账号登录服务";
inline constexpr std::string_view kAdsUnavailable = "广告服务不可用:此版本未接入广告服务";

// Runs `task` on the main thread: through the runtime's task queue (dropped when there is no
// runtime, as nothing could receive it).
void post_to_main(std::function<void()> task);

// The form the server accepts for an account identifier from the login service: 1 to 64 of
// A-Z a-z 0-9 . _ - + = /
bool valid_open_id(std::string_view id);

}  // namespace entry
