/*
 * Stands in for the login, compliance and ad services by storing what the game hands over until a
 * later call supplies the outcome. Game-side calls such as log_in, start_up and load_reward_ad
 * record callbacks, listeners and counters. The completing and delivering calls then pass an
 * outcome back, and throw when nothing is there to receive it. Login, profile and
 * ad-initialisation callbacks are used up by one outcome, while compliance callbacks and ad
 * listeners stay for further events. Ad events go through send, which picks the thread they run
 * on.
 */
#include "entry/scripted.h"

#include <stdexcept>
#include <thread>

namespace entry {

// --- Login -------------------------------------------------------------------------------

void ScriptedLogin::initialise(const std::string& client_id) {
  client_id_ = client_id;
  ++initialised_;
}

// A second call before completion replaces the waiting callback, and the first one is then not
// called.
void ScriptedLogin::log_in(std::function<void(const LoginOutcome&)> done) {
  login_ = std::move(done);
}

void ScriptedLogin::fetch_profile(std::function<void(const ProfileOutcome&)> done) {
  profile_ = std::move(done);
}

void ScriptedLogin::complete_login(LoginOutcome outcome) {
  if (!login_) throw std::runtime_error("no login call is waiting");
  // The exchange empties the slot before the task is queued. A second completion therefore throws
  // until log_in is called again, and a new login started from inside done is not wiped out.
  post_to_main(
      [done = std::exchange(login_, nullptr), outcome = std::move(outcome)] { done(outcome); });
}

void ScriptedLogin::complete_profile(ProfileOutcome outcome) {
  if (!profile_) throw std::runtime_error("no profile request is waiting");
  post_to_main(
      [done = std::exchange(profile_, nullptr), outcome = std::move(outcome)] { done(outcome); });
}

// The waiting flags turn false as soon as an outcome is queued, which can be before the game's
// callback has run.
nlohmann::json ScriptedLogin::status() const {
  return {{"initialised", initialised_},
          {"client_id", client_id_},
          {"login_waiting", static_cast<bool>(login_)},
          {"profile_waiting", static_cast<bool>(profile_)}};
}

// --- Compliance --------------------------------------------------------------------------

void ScriptedCompliance::initialise(const std::string&, bool, bool, bool, ResultCallback on_result,
                                    ErrorCallback on_error) {
  on_result_ = std::move(on_result);
  on_error_ = std::move(on_error);
  ++initialised_;
}

void ScriptedCompliance::start_up(bool, const std::string& account) {
  // Only whether an account was given is kept, so status() can report that without showing the
  // account itself.
  has_account_ = !account.empty();
  ++started_;
}

void ScriptedCompliance::deliver_result(int32_t code) {
  // Both calls are needed: start_up without a result callback from initialise throws here too.
  if (!started_ || !on_result_) throw std::runtime_error("the compliance check has not started");
  // The callback is copied, not moved out, so several codes can be delivered one after another
  // following a single start_up.
  post_to_main([cb = on_result_, code] { cb(ComplianceResult{code}); });
}

void ScriptedCompliance::deliver_error(std::string message) {
  if (!started_ || !on_error_) throw std::runtime_error("the compliance check has not started");
  post_to_main([cb = on_error_, message = std::move(message)] { cb(message); });
}

nlohmann::json ScriptedCompliance::status() const {
  return {{"initialised", initialised_},
          {"started", started_},
          {"account_given", has_account_},
          {"entered", entered_},
          {"age_limit", age_limit_}};
}

// --- Ads ---------------------------------------------------------------------------------

class ScriptedRewardAd : public RewardAd {
 public:
  explicit ScriptedRewardAd(int number) : serial(number) {}
  std::string media_extra_info() override {
    // Counted so that status() shows whether the game asked for the extra info; the answer itself
    // is an empty JSON object.
    ++extra_reads;
    return "{}";
  }
  void set_interaction_listener(std::shared_ptr<AdInteractionListener> l, bool on_main) override {
    interaction = std::move(l);
    interaction_on_main = on_main;
  }
  void set_again_interaction_listener(std::shared_ptr<AdInteractionListener> l,
                                      bool on_main) override {
    again = std::move(l);
    again_on_main = on_main;
  }
  void set_download_listener(std::shared_ptr<AdDownloadListener> l, bool on_main) override {
    download = std::move(l);
    download_on_main = on_main;
  }
  void show() override { ++shows; }
  // Only sets a mark: the listeners stay attached, but ScriptedAds::interaction refuses to send
  // events once it is set.
  void release() override { released = true; }

  nlohmann::json status() const {
    return {{"serial", serial},
            {"shows", shows},
            {"released", released},
            {"extra_reads", extra_reads},
            {"interaction_listener", static_cast<bool>(interaction)},
            {"again_listener", static_cast<bool>(again)},
            {"download_listener", static_cast<bool>(download)}};
  }

  const int serial;
  int shows = 0;
  int extra_reads = 0;
  bool released = false;
  std::shared_ptr<AdInteractionListener> interaction, again;
  std::shared_ptr<AdDownloadListener> download;
  // Each flag belongs to the listener set along with it, so the three kinds of callback can ask
  // for different threads.
  bool interaction_on_main = true, again_on_main = true, download_on_main = true;
};

namespace {

class ScriptedLoader : public AdLoader {
 public:
  explicit ScriptedLoader(ScriptedAds& ads) : ads_(ads) {}
  void load_reward_ad(const AdSlot& slot, std::shared_ptr<AdLoadListener> listener,
                      bool on_main) override {
    // A loader outliving its service (the providers were replaced) has no one to ask.
    if (entry::services().ads.get() != &ads_)
      throw std::runtime_error("the ad service that made this loader is gone");
    ads_.record_load(slot, std::move(listener), on_main);
  }

 private:
  // A reference does not keep the service alive, which is why load_reward_ad compares its address
  // with the installed service before using it.
  ScriptedAds& ads_;
};

std::string_view orientation_name(Orientation o) {
  return o == Orientation::horizontal ? "horizontal" : "vertical";
}

}  // namespace

template <class T>
void ScriptedAds::send(std::shared_ptr<T> target, bool on_main, std::function<void(T&)> call) {
  // When off_main_ is set, the on_main wish of the listener is ignored and the call runs on a new
  // thread.
  if (!off_main_) {
    deliver<T>(std::move(target), on_main, std::move(call));
    return;
  }
  // As a service that ignores the request to call back on the main thread.
  if (!target) throw std::runtime_error("no listener is set for that callback");
  // The join holds the caller until the callback returns. That keeps the locals captured by
  // reference valid, and means the event has been handled when send returns.
  std::thread([&] { call(*target); }).join();
}

void ScriptedAds::initialise(InitCallback done) {
  init_ = std::move(done);
}

std::shared_ptr<AdLoader> ScriptedAds::create_loader() {
  ++loaders_;
  return std::make_shared<ScriptedLoader>(*this);
}

void ScriptedAds::complete_init(bool success, std::string message) {
  if (!init_) throw std::runtime_error("the ad service is not being initialised");
  // Taken out of the slot like a login callback, so one initialise gets at most one answer.
  post_to_main([done = std::exchange(init_, nullptr), success, message = std::move(message)] {
    done(success, message);
  });
}

void ScriptedAds::record_load(const AdSlot& slot, std::shared_ptr<AdLoadListener> l, bool on_main) {
  ++loads_;
  last_slot_ = slot;
  // The newest request takes over: later load events go to its listener, while ad_ keeps the last
  // ordinary ad until another one loads.
  load_listener_ = std::move(l);
  load_on_main_ = on_main;
}

void ScriptedAds::load_error(int32_t code, std::string message) {
  if (!load_listener_) throw std::runtime_error("no ad has been requested");
  // The listener is passed on but not cleared, so one request can receive an error and then
  // further load events.
  send<AdLoadListener>(
      load_listener_, load_on_main_,
      [code, message = std::move(message)](AdLoadListener& l) { l.on_error(code, message); });
}

void ScriptedAds::load_succeeds(bool express) {
  if (!load_listener_) throw std::runtime_error("no ad has been requested");
  // Express ads use up serials as well: loading ordinary, express, ordinary gives 1, 2, 3, and
  // after the second load ad_ still holds number 1.
  auto made = std::make_shared<ScriptedRewardAd>(++ads_made_);
  // The game takes no express ad; the later callbacks stay with the last ordinary one.
  if (!express) ad_ = made;
  std::shared_ptr<RewardAd> ad = made;
  // The lambda owns a share of the ad, so the ad outlives a queued callback even if ad_ is
  // replaced in the meantime.
  send<AdLoadListener>(load_listener_, load_on_main_, [ad, express](AdLoadListener& l) {
    if (express)
      l.on_express_ad_loaded(ad);
    else
      l.on_ad_loaded(ad);
  });
}

void ScriptedAds::video_cached(bool with_ad) {
  if (!load_listener_) throw std::runtime_error("no ad has been requested");
  // Only the form that passes an ad needs a loaded one. Checking before the send reports the
  // problem to whoever asked for the event, not inside the game's callback.
  if (with_ad && !ad_) throw std::runtime_error("no ad has loaded");
  std::shared_ptr<RewardAd> ad = ad_;
  send<AdLoadListener>(load_listener_, load_on_main_, [ad, with_ad](AdLoadListener& l) {
    if (with_ad)
      l.on_video_cached(ad);
    else
      l.on_video_cached();
  });
}

void ScriptedAds::interaction(Listener which,
                              const std::function<void(AdInteractionListener&)>& call) {
  if (!ad_) throw std::runtime_error("no ad has loaded");
  if (ad_->released) throw std::runtime_error("the ad has been released");
  const bool main = which == Listener::main;
  // The listener and its thread flag must come from the same pair, main or again, because the game
  // sets the two separately.
  std::shared_ptr<AdInteractionListener> l = main ? ad_->interaction : ad_->again;
  if (!l)
    throw std::runtime_error(main ? "the ad has no interaction listener"
                                  : "the ad has no again interaction listener");
  send<AdInteractionListener>(l, main ? ad_->interaction_on_main : ad_->again_on_main, call);
}

void ScriptedAds::download(const std::function<void(AdDownloadListener&)>& call) {
  if (!ad_) throw std::runtime_error("no ad has loaded");
  if (!ad_->download) throw std::runtime_error("the ad has no download listener");
  send<AdDownloadListener>(ad_->download, ad_->download_on_main, call);
}

nlohmann::json ScriptedAds::status() const {
  nlohmann::json j = {{"init_waiting", static_cast<bool>(init_)},
                      {"loaders", loaders_},
                      {"permission_requests", permission_requests_},
                      {"loads", loads_},
                      {"ad", ad_ ? ad_->status() : nlohmann::json(nullptr)}};
  // Before the first load there is no request to describe, so the key is left out instead of
  // showing default values.
  if (loads_)
    j["last_request"] = {{"code_id", last_slot_.code_id},
                         {"support_deep_link", last_slot_.support_deep_link},
                         {"image_size", {last_slot_.image_width, last_slot_.image_height}},
                         {"user_id", last_slot_.user_id},
                         {"media_extra", last_slot_.media_extra},
                         {"orientation", orientation_name(last_slot_.orientation)},
                         {"on_main_thread", load_on_main_}};
  return j;
}

}  // namespace entry
