#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace eng::sdl {

// A piece of one line in one colour.
struct Run {
  std::string text;
  Color color;
};
using RichLine = std::vector<Run>;

// Splits rich text into lines ("\n") of coloured runs. <color=#RRGGBB>, <color=#RRGGBBAA> and
// named colours (<color=red>) nest and are closed by </color>; <lt> is a literal '<' (see
// eng::escape_markup); <b>, <i> and <size=N> are dropped; anything else, broken tags included, is
// shown as written. With rich false the text is taken literally.
std::vector<RichLine> parse_rich(std::string_view text, Color base, bool rich = true);

// "#RRGGBB", "#RRGGBBAA" or a name ("red", "white", ...).
std::optional<Color> parse_color_value(std::string_view v);

}  // namespace eng::sdl
