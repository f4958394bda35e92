/*
 * Keeps the process's single set of login, compliance and ad providers and replaces its members by
 * name. The set begins with providers that refuse login, profile, compliance and ad requests by
 * reporting an error through the caller's callback or listener, not by throwing. main calls
 * install_providers before it registers the game, so later lookups through services() find the
 * chosen providers.
 */
#include "entry/providers.h"

#include <stdexcept>

#include "engine/runtime.h"
#include "entry/scripted.h"

namespace entry {

namespace {

// --- `none`: the services are not in this build ----------------------------------------

class NoLogin : public LoginService {
 public:
  bool available() const override { return false; }
  void initialise(const std::string&) override {}
  // done is called without a check, so it must not be empty; the refusal goes through the task
  // queue rather than being called from here.
  void log_in(std::function<void(const LoginOutcome&)> done) override {
    post_to_main([done = std::move(done)] {
      done({LoginOutcome::Kind::service_error, -1, std::string(kLoginUnavailable)});
    });
  }
  void fetch_profile(std::function<void(const ProfileOutcome&)> done) override {
    post_to_main([done = std::move(done)] {
      done({false, {}, "no account-login service in this build"});
    });
  }
};

class NoCompliance : public ComplianceService {
 public:
  void initialise(const std::string&, bool, bool, bool, ResultCallback,
                  ErrorCallback on_error) override {
    // The error callback is optional here. The result callback is dropped, so a caller that
    // listens only for a result hears nothing.
    if (on_error)
      post_to_main(
          [on_error = std::move(on_error)] { on_error("no compliance service in this build"); });
  }
  void start_up(bool, const std::string&) override {}
  int32_t current_age_limit() override { return -1; }
  void enter_game() override {}
};

class NoAdLoader : public AdLoader {
 public:
  void load_reward_ad(const AdSlot&, std::shared_ptr<AdLoadListener> listener,
                      bool on_main) override {
    deliver<AdLoadListener>(std::move(listener), on_main, [](AdLoadListener& l) {
      l.on_error(-1, std::string(kAdsUnavailable));
    });
  }
};

class NoAds : public AdService {
 public:
  void initialise(InitCallback done) override {
    if (done) post_to_main([done = std::move(done)] { done(false, std::string(kAdsUnavailable)); });
  }
  // A real loader is returned, so callers need no null check; the refusal comes from its
  // load_reward_ad through on_error.
  std::shared_ptr<AdLoader> create_loader() override { return std::make_shared<NoAdLoader>(); }
  void request_permission_if_necessary() override {}
};

}  // namespace

Services& services() {
  // Built on the first call and shared by later ones, so this reference stays valid even when the
  // providers inside it are replaced.
  static Services s{std::make_unique<NoLogin>(), std::make_unique<NoCompliance>(),
                    std::make_unique<NoAds>()};
  return s;
}

void install_providers(std::string_view login_kind, std::string_view ad_kind) {
  auto bad = [](std::string_view what, std::string_view kind) {
    return std::invalid_argument(std::string(what) + " must be none or scripted, not '" +
                                 std::string(kind) + "'");
  };
  // Both names are checked before anything is replaced: "scripted" with an unknown ad kind throws
  // and leaves the current login in place.
  if (login_kind != "none" && login_kind != "scripted") throw bad("login_provider", login_kind);
  if (ad_kind != "none" && ad_kind != "scripted") throw bad("ad_provider", ad_kind);
  // Each assignment below destroys the previous provider, so raw pointers or references to it must
  // not be kept across this call.
  Services& s = services();
  if (login_kind == "scripted") {
    s.login = std::make_unique<ScriptedLogin>();
    s.compliance = std::make_unique<ScriptedCompliance>();
  } else {
    s.login = std::make_unique<NoLogin>();
    s.compliance = std::make_unique<NoCompliance>();
  }
  if (ad_kind == "scripted")
    s.ads = std::make_unique<ScriptedAds>();
  else
    s.ads = std::make_unique<NoAds>();
}

void post_to_main(std::function<void()> task) {
  if (eng::Runtime* rt = eng::Runtime::current()) rt->post(std::move(task));
}

bool valid_open_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    // Bytes outside these ranges fail, including those of non-ASCII text: "a_1=" passes, while "a
    // b" is refused at the space.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '+' || c == '=' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace entry
