/*
 * Copies text once, swapping each '<' for kMarkupLt; applying it twice escapes twice.
 */
#include "engine/markup.h"

namespace eng {

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<')
      out += kMarkupLt;
    else
      out += c;
  }
  return out;
}

}  // namespace eng
