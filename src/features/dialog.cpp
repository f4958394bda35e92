/*
 * Runs one confirmation panel for actions registered by number: opening a case calls its builder,
 * which declines, sends at once, or leaves a closure in xinxi_pending for OK to run and cancel to
 * drop.
 */
#include "features/dialog.h"

#include <map>

#include "core/zhuye.h"
#include "engine/runtime.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace dialog {

namespace {
// Created on first use, so registration does not depend on the order in which static objects are
// set up.
std::map<int32_t, CaseBuilder>& cases() {
  static std::map<int32_t, CaseBuilder> c;
  return c;
}
}  // namespace

void add_case(int32_t sz, CaseBuilder builder) {
  cases()[sz] = std::move(builder);
}

void xinxi_peizhi(zhuye& z, int32_t sz) {
  z.xinxi_int = sz;
  auto it = cases().find(sz);
  if (it == cases().end()) {
    z.runtime().log().warning("confirmation case " + std::to_string(sz) + " has no action");
    return;
  }
  std::optional<Prepared> p = it->second(z);
  if (!p) return;
  if (p->send_now) {
    if (p->send) p->send(z);
    Veil_dis(&z.button(5), 0);
    return;
  }
  z.text(6).text = p->title;
  z.text(7).text = p->description;
  z.text(8).text = p->detail;
  z.xinxi_pending = std::move(p->send);
  z.xinxi_hide_item_panel = p->hide_item_panel;
  Veil_dis(&z.button(8), 1);
}

void xinxi_queren_send(zhuye& z) {
  // Taken before sending: a second OK on the same opening sends nothing.
  auto send = std::move(z.xinxi_pending);
  // A moved-from std::function may still hold something, so it is emptied explicitly.
  z.xinxi_pending = nullptr;
  if (send) send(z);
  if (z.xinxi_hide_item_panel) Veil_dis(&z.button(5), 0);
  Veil_dis(&z.button(8), 0);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button(9), [&z] { xinxi_queren_send(z); });
  for (size_t cancel : {size_t{8}, size_t{10}})
    bind_tap(z, z.button(cancel), [&z] {
      z.xinxi_pending = nullptr;
      Veil_dis(&z.button(8), 0);
    });
}

}  // namespace dialog
