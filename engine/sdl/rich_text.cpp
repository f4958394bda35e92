/*
 * Turns marked-up text into lines of coloured runs in one left-to-right pass. Characters gather in
 * a pending string under the colour on top of a stack, and the string becomes a run when the
 * colour or the line changes. Colour values in tags go through the same parser that callers can
 * use directly, and names and tags compare without regard to ASCII case.
 */
#include "engine/sdl/rich_text.h"

#include <array>
#include <utility>

namespace eng::sdl {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr Color rgb(int r, int g, int b) {
  return {r / 255.f, g / 255.f, b / 255.f, 1};
}

// The colour names rich text accepts, with their usual values.
constexpr std::array<std::pair<std::string_view, Color>, 22> kNamed{{
    {"aqua", rgb(0, 255, 255)},        {"black", rgb(0, 0, 0)},      {"blue", rgb(0, 0, 255)},
    {"brown", rgb(165, 42, 42)},       {"cyan", rgb(0, 255, 255)},   {"darkblue", rgb(0, 0, 160)},
    {"fuchsia", rgb(255, 0, 255)},     {"green", rgb(0, 128, 0)},    {"grey", rgb(128, 128, 128)},
    {"lightblue", rgb(173, 216, 230)}, {"lime", rgb(0, 255, 0)},     {"magenta", rgb(255, 0, 255)},
    {"maroon", rgb(128, 0, 0)},        {"navy", rgb(0, 0, 128)},     {"olive", rgb(128, 128, 0)},
    {"orange", rgb(255, 165, 0)},      {"purple", rgb(128, 0, 128)}, {"red", rgb(255, 0, 0)},
    {"silver", rgb(192, 192, 192)},    {"teal", rgb(0, 128, 128)},   {"white", rgb(255, 255, 255)},
    {"yellow", rgb(255, 255, 0)},
}};

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<Color> parse_color_value(std::string_view v) {
  // Strips one pair of matching quotes, so "red" in either quote style reads as red.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  if (!v.empty() && v[0] == '#') {
    if (v.size() != 7 && v.size() != 9) return std::nullopt;
    int ch[4] = {0, 0, 0, 255};
    // Reads one pair of digits per channel: 7 characters give i = 0 to 2 and leave alpha at 255,
    // while 9 also fill alpha.
    for (size_t i = 0; i * 2 + 1 < v.size(); ++i) {
      int hi = hex(v[1 + i * 2]), lo = hex(v[2 + i * 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      ch[i] = hi * 16 + lo;
    }
    return Color{ch[0] / 255.f, ch[1] / 255.f, ch[2] / 255.f, ch[3] / 255.f};
  }
  for (auto& [name, c] : kNamed)
    if (ieq(name, v)) return c;
  return std::nullopt;
}

std::vector<RichLine> parse_rich(std::string_view text, Color base, bool rich) {
  std::vector<RichLine> lines(1);
  std::vector<Color> stack{base};
  std::string pending;
  // Must run before the stack or the line changes, because it uses the colour on top at that
  // moment. Neighbouring runs of equal colour merge: "a<color=red></color>b" gives the single run
  // "ab".
  auto flush = [&] {
    if (pending.empty()) return;
    RichLine& l = lines.back();
    if (!l.empty() && l.back().color == stack.back())
      l.back().text += pending;
    else
      l.push_back({std::move(pending), stack.back()});
    pending.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      flush();
      // Open colours carry over to the new line, and a trailing newline leaves an empty last line.
      lines.emplace_back();
      ++i;
      continue;
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    if (rich && c == '<') {
      size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool handled = true;
        if (tag.size() > 6 && ieq(tag.substr(0, 6), "color=")) {
          if (auto col = parse_color_value(tag.substr(6))) {
            flush();
            stack.push_back(*col);
          } else {
            handled = false;
          }
        } else if (ieq(tag, "lt")) {
          pending += '<';  // an escaped '<' (escape_markup)
        } else if (ieq(tag, "/color")) {
          flush();
          // The base colour is never popped, so a surplus closing tag vanishes and stack.back()
          // stays valid.
          if (stack.size() > 1) stack.pop_back();
        } else if (ieq(tag, "b") || ieq(tag, "/b") || ieq(tag, "i") || ieq(tag, "/i") ||
                   ieq(tag, "/size") || (tag.size() > 5 && ieq(tag.substr(0, 5), "size="))) {
        } else {
          handled = false;
        }
        // An unhandled tag yields only its '<' as text and scanning resumes just after it, so
        // "<x<b>" still drops the inner <b> and shows "<x".
        if (handled) {
          i = close + 1;
          continue;
        }
      }
    }
    pending += c;
    ++i;
  }
  flush();
  return lines;
}

}  // namespace eng::sdl
