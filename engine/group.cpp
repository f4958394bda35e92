/*
 * Folds the CanvasGroup settings found on an object and its ancestors into one answer. Opacity
 * multiplies, so 0.5 inside 0.5 gives 0.25, while a single refusing group settles either flag.
 * can_tap joins both flag walks with the button's own state.
 */
#include "engine/group.h"

namespace eng {

float effective_alpha(const Object* o) {
  float a = 1;
  for (; o; o = o->parent())
    if (auto* g = o->get<CanvasGroup>()) a *= g->alpha;
  return a;
}

bool effective_interactable(const Object* o) {
  for (; o; o = o->parent())
    if (auto* g = o->get<CanvasGroup>(); g && !g->interactable) return false;
  return true;
}

bool effective_hit_testing(const Object* o) {
  for (; o; o = o->parent())
    if (auto* g = o->get<CanvasGroup>(); g && !g->blocks_raycasts) return false;
  return true;
}

bool can_tap(const Object* o, std::string* why) {
  auto fail = [&](const char* m) {
    if (why) *why = m;
    return false;
  };
  // The order decides which reason why receives when several apply, and the null check must
  // precede get.
  if (!o) return fail("no such widget");
  auto* b = o->get<Button>();
  if (!b) return fail("widget has no button");
  if (!o->active_in_hierarchy()) return fail("widget is not active");
  if (!b->interactable) return fail("button is not interactable");
  if (!effective_interactable(o)) return fail("widget or a parent group is not interactable");
  if (!effective_hit_testing(o)) return fail("widget or a parent group is not hit-testable");
  return true;
}

}  // namespace eng
