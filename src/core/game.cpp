/*
 * Runs the registration function of each feature unit, then adds the behaviours that scenes create
 * by name, the main controller last. It has to run before a scene names one of them and before a
 * message arrives, since dispatch skips keywords without a handler.
 */
#include "core/game.h"

#include "battle/battle_board.h"
#include "battle/battle_messages.h"
#include "core/zhuye.h"
#include "engine/behaviour.h"
#include "entry/begin.h"
#include "features/account.h"
#include "features/alchemy.h"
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
#include "ui/xiulian_anim.h"

void register_game() {
  // Makes repeated calls harmless. The flag is set before the work, so a nested call returns at
  // once too.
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
  services::register_handlers();
  register_effect_components();
  register_xiulian_anim();
  register_battle_board();
  register_begin();
  // The factory ignores the scene's field reader: the controller finds its objects through the
  // scene's slots in awake.
  eng::BehaviourRegistry::add("zhuye",
                              [](const eng::FieldReader&) { return std::make_unique<zhuye>(); });
}
