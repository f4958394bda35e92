// The float of a feedback line: while shown it rises from 80 to 475, holds, then hides itself.
// A held line counts the same but does not move.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/components.h"

class text_dis : public eng::BehaviourOf<text_dis> {
 public:
  std::string_view kind() const override { return "text_dis"; }
  eng::Text* tt_dis = nullptr;
  int32_t jc = 0;
  // Set while a panel is open: the line keeps its count but stays where it was put.
  bool held = false;

  void fixed_step() override;
  void remap(const eng::CloneMap& m) override { tt_dis = m.map(tt_dis); }
};
