// Colour mark-up in texts: how text that must be shown as written (another player's name or
// words) is kept from being read as tags when it joins marked-up text.
#pragma once

#include <string>
#include <string_view>

namespace eng {

// The tag the painter draws as a single '<'.
inline constexpr std::string_view kMarkupLt = "<lt>";

// `text` with every '<' written as kMarkupLt, so that it shows exactly as given inside
// marked-up text and cannot open, close or restyle anything around it.
std::string escape_markup(std::string_view text);

}  // namespace eng
