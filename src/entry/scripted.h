// The `scripted` providers: each call the game makes waits until the automation console (or a
// test) completes it, so that every outcome of the services can be played through the real
// scene code. Completions go through the runtime's task queue and run on the next frame.
// Completing a call that is not waiting throws std::runtime_error, which the console answers.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "entry/providers.h"

namespace entry {

class ScriptedLogin : public LoginService {
 public:
  bool available() const override { return true; }
  void initialise(const std::string& client_id) override;
  void log_in(std::function<void(const LoginOutcome&)> done) override;
  void fetch_profile(std::function<void(const ProfileOutcome&)> done) override;

  void complete_login(LoginOutcome outcome);
  void complete_profile(ProfileOutcome outcome);
  // What is waiting; never the identifier.
  nlohmann::json status() const;

 private:
  std::string client_id_;
  int initialised_ = 0;
  std::function<void(const LoginOutcome&)> login_;
  std::function<void(const ProfileOutcome&)> profile_;
};

class ScriptedCompliance : public ComplianceService {
 public:
  void initialise(const std::string& client_id, bool option1, bool option2, bool option3,
                  ResultCallback on_result, ErrorCallback on_error) override;
  void start_up(bool flag, const std::string& account) override;
  int32_t current_age_limit() override { return age_limit_; }
  void enter_game() override { ++entered_; }

  // The age limit the kit reports from now on.
  void set_age_limit(int32_t age) { age_limit_ = age; }
  // The kit's verdict; throws when the kit has not been started.
  void deliver_result(int32_t code);
  void deliver_error(std::string message);
  nlohmann::json status() const;

 private:
  ResultCallback on_result_;
  ErrorCallback on_error_;
  int initialised_ = 0;
  int started_ = 0;
  int entered_ = 0;
  bool has_account_ = false;
  int32_t age_limit_ = -1;
};

class ScriptedRewardAd;

class ScriptedAds : public AdService {
 public:
  void initialise(InitCallback done) override;
  std::shared_ptr<AdLoader> create_loader() override;
  void request_permission_if_necessary() override { ++permission_requests_; }

  void complete_init(bool success, std::string message);
  // Outcomes of the latest load request.
  void load_error(int32_t code, std::string message);
  void load_succeeds(bool express);
  void video_cached(bool with_ad);

  enum class Listener { main, again };
  // A callback of the latest loaded ad's interaction listener ("again" listener).
  void interaction(Listener which, const std::function<void(AdInteractionListener&)>& call);
  void download(const std::function<void(AdDownloadListener&)>& call);
  nlohmann::json status() const;
  // While set, callbacks run at once on a thread of their own instead of the main thread.
  void set_off_main_thread(bool on) { off_main_ = on; }

  // Called by the loader and the ads it makes.
  void record_load(const AdSlot& slot, std::shared_ptr<AdLoadListener> l, bool on_main);

 private:
  friend class ScriptedRewardAd;
  template <class T>
  void send(std::shared_ptr<T> target, bool on_main, std::function<void(T&)> call);
  bool off_main_ = false;
  InitCallback init_;
  int loaders_ = 0;
  int permission_requests_ = 0;
  int loads_ = 0;
  AdSlot last_slot_;
  std::shared_ptr<AdLoadListener> load_listener_;
  bool load_on_main_ = true;
  std::shared_ptr<ScriptedRewardAd> ad_;  // the latest ad handed out
  int ads_made_ = 0;
};

// Delivers `call` to `target` as the service would: through the task queue when asked to call
// back on the main thread, on the calling thread otherwise.
template <class T>
void deliver(std::shared_ptr<T> target, bool on_main, std::function<void(T&)> call) {
  if (!target) throw std::runtime_error("no listener is set for that callback");
  if (on_main)
    post_to_main([target, call = std::move(call)] { call(*target); });
  else
    call(*target);
}

}  // namespace entry
