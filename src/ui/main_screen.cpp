// Wiring of the main screen: binds each feature's controls and makes the fixed list rows.
#include "battle/battle_messages.h"
#include "core/zhuye.h"
#include "data/globle.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "entry/ads.h"
#include "features/account.h"
#include "features/adventure.h"
#include "features/alchemy.h"
#include "features/boss_arena.h"
#include "features/chat.h"
#include "features/companion.h"
#include "features/dialog.h"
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
#include "ui/bindings.h"
#include "ui/navigation.h"
#include "core/panels.h"

namespace {

// Makes `count` copies of a row template under a container and appends them to `list`.
void make_rows(std::vector<eng::Object*>& list, eng::Object& row_template, eng::Object& parent,
               size_t count) {
  for (size_t i = 0; i < count; ++i) {
    eng::Object* row = eng::instantiate(row_template, &parent);
    row->active = true;
    list.push_back(row);
  }
}

}  // namespace

namespace {

// Panels that hold only what the scene puts in them.
void bind_other_panels(zhuye& z) {
  bind_tap(z, z.button(26), [&z] { Veil_dis(&z.button2(3), 1); });  // caidan(2)
  bind_tap(z, z.button2(8), [&z] { Veil_dis(&z.button2(3), 0); });
  eng::Scene* scene = z.runtime().scene();
  if (!scene) return;
  // opener -> panel, and the controls that hide it (the panel itself: a tap on its backdrop).
  struct Link {
    const char* kind;
    size_t opener;
    const char* panel_kind;
    size_t panel;
    std::vector<std::pair<const char*, size_t>> closers;
  };
  const Link links[] = {
      {"button2", 48, "button2", 49, {{"button2", 52}}},
      {"button", 64, "button", 65, {{"button", 65}}},
      {"button", 48, "button", 49, {{"button", 49}, {"button2", 90}}},
  };
  for (const Link& l : links) {
    eng::Object* opener = scene->slots.get(l.kind, l.opener);
    eng::Object* panel = scene->slots.get(l.panel_kind, l.panel);
    if (!opener || !panel) continue;  // the scene has no such panel
    bind_tap(z, *opener, [panel] { Veil_dis(panel, 1); });
    for (auto [kind, n] : l.closers)
      if (eng::Object* c = scene->slots.get(kind, n))
        bind_tap(z, *c, [panel] { Veil_dis(panel, 0); });
  }
}

}  // namespace

void zhuye::chushihua_start() {
  // 1. Tap actions: the menu first (an entry closes what is open before its feature opens),
  // then feature by feature, then the close buttons no feature bound.
  nav::bind_menu(*this);
  account::bind_controls(*this);
  battle_messages::bind_controls(*this);
  dialog::bind_controls(*this);
  inventory::bind_controls(*this);
  equipment::bind_controls(*this);
  skills::bind_controls(*this);
  progression::bind_controls(*this);
  skins::bind_controls(*this);
  alchemy::bind_controls(*this);
  treasure::bind_controls(*this);
  services::bind_controls(*this);
  bind_other_panels(*this);
  if (lianjie && lianjie->object()->parent())
    bind_tap(*this, *lianjie->object()->parent(), [this] { retry_now(); });
  ads::bind_controls(*this);
  chat::bind_controls(*this);
  mail::bind_controls(*this);
  sect::bind_controls(*this);
  companion::bind_controls(*this);
  boss_arena::bind_controls(*this);
  shop::bind_controls(*this);
  adventure::bind_controls(*this);
  nav::bind_close_buttons(*this);
  // 3. The two menu panels.
  list_Button_jiemian.push_back(&button(31));
  list_Button_jiemian.push_back(&button2(3));
  // 4. The turntable's cells.
  shop::fill_turntable(*this);
  // 6. Rows whose number is fixed.
  inventory::make_rows(*this);
  shop::make_rows(*this);
  skills::make_rows(*this);
  make_rows(list_Image_jj, *image(5).object(), container(3), 180);
  sect::make_member_rows(*this);
  sect::make_shop_rows(*this);
  mail::make_ranking_rows(*this);
  chat::make_rows(*this);
  mail::make_mail_rows(*this);
}
