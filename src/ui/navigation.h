// Finding and leaving features: the menu's group tabs and pages, the panels' close buttons and
// the Escape key.
//
// A panel is a widget that covers the whole screen, carries a button (its backdrop) and a group
// (shown or hidden by the panel helper). Its close control is the first shown button named
// "close" inside it (outside any panel nested in it); without one, the panel's own backdrop,
// when a tap on it does something. A panel with neither (the battle board, the error panel)
// is closed only by its feature.
//
// Menu entries open top-level features: before its own action, an entry closes the page it is
// on and every other open panel with it, so that no feature is left open under another.
// Dialogs and details opened from inside a panel stack on it.
#pragma once

#include <vector>

#include "core/zhuye.h"
#include "engine/pick.h"
#include "engine/scene.h"

namespace nav {

// The number of group tabs (slots menu_tab 0..5) and pages (menu_page 0..5).
inline constexpr size_t kGroups = 6;

// Binds the tabs and the entries of every page. Runs before the features bind their controls,
// so that an entry closes what is open before its feature opens its panel.
void bind_menu(zhuye& z);
// Binds each close button that no feature bound to what a tap on its panel's backdrop does.
// Runs after the features have bound theirs.
void bind_close_buttons(zhuye& z);

// Every panel of the scene, in drawing order (back to front).
std::vector<eng::Object*> panels(const eng::Scene& scene);
// The topmost shown panel, or nullptr.
eng::Object* topmost_open_panel(const eng::Scene& scene);
// The same, from the scene's drawing order as it stands.
eng::Object* topmost_open_panel(const std::vector<eng::DrawItem>& order);
// Escape: taps the close control of the topmost shown panel. A panel without one stays open
// and nothing under it closes. Returns whether a close control was tapped.
bool close_topmost(zhuye& z);
// Hides every shown panel that has a close control (the battle board and the error panel
// stay), without running the panels' own close actions.
void close_open_panels(zhuye& z);

}  // namespace nav
