// Sets a widget's drawing order once, when it starts.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/components.h"

class UIDepth : public eng::BehaviourOf<UIDepth> {
 public:
  std::string_view kind() const override { return "UIDepth"; }
  int32_t order = 2;
  bool isUI = true;

  void start() override;
};
