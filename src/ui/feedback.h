// Where the feedback lines (floating gains and messages) are drawn. Over the bare main screen
// they rise from their containers' places, centred. While a panel is open they hold still in
// a band of the screen where none of the open panels' texts lies, so a line never hides a
// dialog's title or text.
#pragma once

#include <string_view>
#include <vector>

#include "engine/pick.h"

class zhuye;

namespace feedback {

// Lays the shown lines out for what is on screen now.
void place_lines(zhuye& z);

// The size of a line's strip for a message: about the width of its text at the line's font
// size, with a margin, within the screen; a longer message wraps and the strip grows taller.
eng::Vec2 strip_size(std::string_view message);

// The height (canvas units, y up) of the free band nearest `want` for a strip of `width` x
// `height` centred on x = 0 that meets none of `taken`; `want` itself when nothing fits.
float free_band(const std::vector<eng::CanvasRect>& taken, float width, float height, float want);

}  // namespace feedback
