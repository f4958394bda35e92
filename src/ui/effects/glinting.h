// A glow that swings the emission colour of an object's renderer between two brightnesses.
#pragma once

#include <optional>
#include <string>

#include "engine/behaviour.h"
#include "engine/components.h"

class Glinting : public eng::BehaviourOf<Glinting> {
 public:
  std::string_view kind() const override { return "Glinting"; }
  eng::Color color{1, 0, 1, 1};
  float minBrightness = 0;
  float maxBrightness = 0.5f;
  float rate = 1;
  bool _autoStart = false;
  float _h = 0, _s = 0, _v = 0;
  float _deltaBrightness = 0;
  eng::Renderer* _renderer = nullptr;
  eng::Material* _material = nullptr;
  std::string _keyword = "_EMISSION";
  std::string _colorName = "_EmissionColor";
  // The running glow routine: whether it has made its first run and which way it swings.
  struct Routine {
    bool first = true;
    bool rising = true;
  };
  std::optional<Routine> _glinting;
  eng::Object* gameO = nullptr;

  void start() override;
  void frame(float dt) override;
  void StartGlinting();
  void StopGlinting();
  // Brings edited values back into range, logging an error for each one reset.
  void validate();
  void remap(const eng::CloneMap& m) override;

 private:
  void run(Routine& r, float dt);
};
