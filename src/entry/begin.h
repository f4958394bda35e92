// The entry scene's controller: obtains the account identifier, then loads the main scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/behaviour.h"
#include "engine/components.h"
#include "entry/providers.h"

class begin : public eng::BehaviourOf<begin> {
 public:
  std::string_view kind() const override { return "begin"; }

  eng::Text* tetx_loginff = nullptr;         // status line
  eng::AudioSource* zhujiemian_s = nullptr;  // the entry scene's music
  eng::Object* but = nullptr;                // start button
  bool denglu = false;                       // use the account-login SDK
  bool shiming = false;                      // run the compliance kit after the login
  bool shiming1 = false;
  bool shiming_yanzheng = false;
  int32_t ageRange = -2;
  eng::Object* image_Z = nullptr;

  void start() override;
  // The start button: runs the login routine, which goes on as the services complete.
  void click();
  void remap(const eng::CloneMap& m) override;

  // True from a tap until the routine ends without entering the game; the start button does
  // nothing meanwhile, so the main scene cannot be loaded twice.
  bool running() const { return running_; }

  // A fresh account identifier in 11111111..99999998 from the system's secure random source:
  // in this mode the identifier is all that logs a player in, so it must not be guessable.
  static int32_t draw_identifier();

 private:
  // Steps of the login routine, each run by a service's completion on the main thread.
  void login_done(const entry::LoginOutcome& r);
  void profile_done(const entry::ProfileOutcome& r);
  void compliance_result(const entry::ComplianceResult& r);
  // The mode without the login service: the identifier made once and kept in the store.
  void enter_with_local_identifier();
  void set_running(bool on);
  void set_status(std::string_view s);
  // Wraps a completion so that it is dropped once this scene has ended.
  template <class F>
  auto while_alive(F f);

  bool running_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

void register_begin();
