// The entry scene's controller: obtains the account identifier, then loads the main scene.
#pragma once

#include <cstdint>
#include <string>

#include "engine/behaviour.h"
#include "engine/components.h"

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
  void click();
  void remap(const eng::CloneMap& m) override;

  // A fresh account identifier in 11111111..99999998 from the system's secure random source:
  // in this mode the identifier is all that logs a player in, so it must not be guessable.
  static int32_t draw_identifier();
};

void register_begin();
