#include "ui/effects/ui_depth.h"

#include <vector>

void UIDepth::start() {
  eng::Object* o = object();
  if (isUI) {
    auto* layer = o->get<eng::DrawLayer>();
    if (!layer) {
      layer = o->add<eng::DrawLayer>();
      // Without it the widgets of a layer of their own would no longer take taps.
      if (!o->get<eng::LayerHitTester>()) o->add<eng::LayerHitTester>();
    }
    layer->override_sorting = true;
    layer->order = order + 1;
    return;
  }
  std::vector<eng::Object*> stack{o};
  while (!stack.empty()) {
    eng::Object* cur = stack.back();
    stack.pop_back();
    for (auto& c : cur->components())
      if (auto* r = dynamic_cast<eng::Renderer*>(c.get())) r->sorting_order = order + 1;
    for (auto& ch : cur->children()) stack.push_back(ch.get());
  }
}
