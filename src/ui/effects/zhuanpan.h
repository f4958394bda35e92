// Per frame, while wheel results are pending: the light walks the 14 slots until it reaches
// the first pending result, writes its prize text and rests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/behaviour.h"
#include "engine/components.h"

class zhuanpan : public eng::BehaviourOf<zhuanpan> {
 public:
  std::string_view kind() const override { return "zhuanpan"; }
  static constexpr int32_t kSlots = 14;
  // The prizes are written into texts 14 to 19 of the wheel.
  static constexpr size_t kFirstRevealText = 14;
  static constexpr size_t kRevealTexts = 6;
  // The text a prize is written into while `pending` results (it included) are queued.
  static size_t reveal_text(size_t pending);
  int32_t jc = 0;
  int32_t cx = -1;
  eng::Image* zp_ima = nullptr;

  void frame(float dt) override;
  void remap(const eng::CloneMap& m) override { zp_ima = m.map(zp_ima); }
};
