#include "app/game.h"

#include "battle/battle_board.h"
#include "battle/battle_messages.h"
#include "core/hooks.h"
#include "core/zhuye.h"
#include "engine/behaviour.h"
#include "entry/begin.h"
#include "entry/providers.h"
#include "features/account.h"
#include "features/adventure.h"
#include "features/alchemy.h"
#include "features/boss_arena.h"
#include "features/chat.h"
#include "features/companion.h"
#include "features/equipment.h"
#include "features/inventory.h"
#include "features/mail.h"
#include "features/progression.h"
#include "features/sect.h"
#include "features/services.h"
#include "features/shop.h"
#include "features/skills.h"
#include "features/skins.h"
#include "features/treasure.h"
#include "ui/effects/register.h"
#include "ui/feedback.h"
#include "ui/navigation.h"
#include "ui/xiulian_anim.h"

// Wires every feature into the engine and the main controller. Only this unit and main see the
// whole game; the layers below fill core's tables (dispatch, hooks) and the engine's.
void register_game() {
  static bool done = false;
  if (done) return;
  done = true;
  account::register_handlers();
  battle_messages::register_handlers();
  inventory::register_handlers();
  equipment::register_handlers();
  skills::register_handlers();
  progression::register_handlers();
  skins::register_handlers();
  chat::register_handlers();
  mail::register_handlers();
  sect::register_handlers();
  shop::register_handlers();
  companion::register_handlers();
  alchemy::register_handlers();
  treasure::register_handlers();
  boss_arena::register_handlers();
  services::register_handlers();
  adventure::register_handlers();
  register_effect_components();
  register_xiulian_anim();
  register_battle_board();
  register_begin();
  // The main scene's start-up and keys.
  hooks::add(hooks::Point::start_services, 0, [](zhuye& z) {
    entry::services().ads->initialise(
        [alive = z.alive_token(), &z](bool ok, const std::string& msg) {
          if (alive.lock()) z.callbackmethod(ok, msg);
        });
  });
  hooks::add(hooks::Point::start_controls, 0, [](zhuye& z) { z.chushihua_start(); });
  hooks::add(hooks::Point::escape, 0, [](zhuye& z) { nav::close_topmost(z); });
  // Feedback lines keep clear of open panels: looked at on the step a line starts, and a few
  // times a second while one shows.
  hooks::add(hooks::Point::after_message, 0, [](zhuye& z) {
    if (z.line_started || z.steps() % 5 == 0) feedback::place_lines(z);
  });
  eng::BehaviourRegistry::add("zhuye",
                              [](const eng::FieldReader&) { return std::make_unique<zhuye>(); });
}
