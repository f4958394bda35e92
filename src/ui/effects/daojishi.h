// Per fixed step: counts jishi seconds down on a clock text, then shows that the crop is ripe.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/components.h"

class daojishi : public eng::BehaviourOf<daojishi> {
 public:
  std::string_view kind() const override { return "daojishi"; }
  int32_t jishi = 0;
  eng::Text* txt = nullptr;
  int32_t jc = 0;

  void fixed_step() override;
  void remap(const eng::CloneMap& m) override { txt = m.map(txt); }
};
