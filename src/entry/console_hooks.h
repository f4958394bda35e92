// What the automation console needs from the game: its state, sounds, inbound traffic and
// the selectors for created rows.
#pragma once

namespace eng {
class Console;
}

void install_console_hooks(eng::Console& console);
