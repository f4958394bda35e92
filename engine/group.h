#pragma once

#include "engine/components.h"

namespace eng {

// Group opacity seen from one widget: the product of the alphas up the tree.
float effective_alpha(const Object* o);
// Whether every group up the tree lets the widget be used, and take taps.
bool effective_interactable(const Object* o);
bool effective_hit_testing(const Object* o);
// Whether a tap on this button would fire it; why explains a refusal.
bool can_tap(const Object* o, std::string* why = nullptr);

}  // namespace eng
