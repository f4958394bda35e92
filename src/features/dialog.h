// The shared confirmation dialog: a case number picks what it confirms. Each feature registers
// its own cases; opening a case captures what it shows and the request its OK sends, so a list
// that changes while the dialog is open cannot make OK act on something else.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class zhuye;

namespace dialog {

// One opened case: the three lines and the request OK sends.
struct Prepared {
  std::string title;        // text 6
  std::string description;  // text 7
  std::string detail;       // text 8
  // Sends the request of the case with what was captured at opening.
  std::function<void(zhuye&)> send;
  // Cases that act on the bag hide the item panel (arry_button 5) after OK.
  bool hide_item_panel = false;
  // Sent at once without showing the dialog (the item panel is hidden).
  bool send_now = false;
};

// Builds the case from the current selections; nothing when the selection is not valid (the
// opening ends and the dialog stays hidden).
using CaseBuilder = std::function<std::optional<Prepared>(zhuye&)>;

// Registers the builder of case sz (0 to 23); a later registration replaces an earlier one.
void add_case(int32_t sz, CaseBuilder builder);

// xinxi_int = sz, fill the lines for case sz and show the panel (or send at once).
void xinxi_peizhi(zhuye& z, int32_t sz);
// The OK button: sends what the dialog showed, hides the panel.
void xinxi_queren_send(zhuye& z);

// OK (arry_button 9) and the two cancel buttons (arry_button 8 and 10).
void bind_controls(zhuye& z);

}  // namespace dialog
