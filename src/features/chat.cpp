/*
 * Sends typed lines and displays incoming chat messages in two places, the shared log and a fixed
 * set of rows. The rows and their records are two parallel lists on zhuye, filled by make_rows,
 * which has to run before a message can appear in a row. A sent line is not shown locally; display
 * happens only when a chat message arrives.
 */
#include "features/chat.h"

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "engine/lookup.h"
#include "engine/markup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "features/account.h"
#include "net/request.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace chat {

namespace {

constexpr size_t kChatRows = 15;

void on_chat(zhuye& z, const data::Fields& f) {
  const std::string_view name = f.text(1);
  const std::string_view words = f.text(2);
  std::string realm;
  // An unknown level stops here, before the log or the records have changed.
  if (!realm_of(z.runtime().log(), "chat", f.int32(3), realm)) return;
  // The sender's name and words are theirs: escaped, they cannot restyle the log.
  account::append_log_line(z, "【" + realm + "】<color=#32632E>" + eng::escape_markup(name) +
                                  ":</color><color=white>" + eng::escape_markup(words) +
                                  "</color>\n");
  z.list_str_lt2.push_back({"【" + realm + "】 " + std::string(name), std::string(words)});
  // The list starts with fifteen blank records, so each new message pushes out the oldest entry,
  // blank or not, and the newest sits in the last row.
  if (z.list_str_lt2.size() > kChatRows) z.list_str_lt2.erase(z.list_str_lt2.begin());
  // All rows are hidden first and only those with a title return, which keeps the blank records
  // out of sight.
  for (eng::Object* row : z.list_button_lt) Veil_dis(row, 0);
  for (size_t h = 0; h < z.list_str_lt2.size() && h < z.list_button_lt.size(); ++h) {
    eng::Object* row = z.list_button_lt[h];
    const lt_str& rec = z.list_str_lt2[h];
    if (eng::Text* t = eng::child_text(row, 0)) t->text = rec.tittle;
    if (eng::Text* t = eng::child_text(row, 1)) t->text = rec.nr;
    if (!rec.tittle.empty()) Veil_dis(row, 1);
  }
}

}  // namespace

void register_handlers() {
  dispatch::add("chat", on_chat);
}

void bind_controls(zhuye& z) {
  eng::Object& rows = z.container(5);
  // The scene places the rows' container at its rest position; each send moves it back there.
  const eng::Vec3 rest = rows.position;
  bind_tap(z, z.button(50), [&z, &rows, rest] {
    liaotian_send(z);
    rows.position = rest;
  });
  // The chat panel and its menu entry are scene data of their own.
  if (auto* scene = z.runtime().scene()) {
    // Either slot may be missing from a scene, so each binding is made only when the objects it
    // needs exist.
    eng::Object* panel = scene->slots.get("chat_panel", 0);
    eng::Object* open = scene->slots.get("chat_open", 0);
    if (panel) close_on_own_tap(z, *panel);
    if (panel && open) bind_tap(z, *open, [panel] { Veil_dis(panel, 1); });
  }
}

// Run once: a second call would lengthen both lists, while on_chat drops just one record per
// message.
void make_rows(zhuye& z) {
  eng::Object& tmpl = z.button(51);
  eng::Object& parent = z.container(5);
  for (size_t i = 0; i < kChatRows; ++i) {
    eng::Object* row = eng::instantiate(tmpl, &parent);
    row->active = true;
    z.list_button_lt.push_back(row);
    z.list_str_lt2.push_back({});
  }
}

void liaotian_send(zhuye& z) {
  eng::InputField& in = z.input(0);
  const std::string line = typed_text(in);
  if (line.empty()) {
    z.xinxi_dis("聊天框不能为空!");
    return;
  }
  z.send_request("lt_send", {line});
  // Cleared only after sending; a line refused as empty leaves the field as it was.
  in.text.clear();
}

// Separators are removed before the cut so they do not use up the limit: with a limit of 5,
// "ab|cdef" becomes "abcdef" and then "abcde", where cutting first would leave "abcd". A scratch
// field does the cutting, so the player's own field is unchanged.
std::string typed_text(const eng::InputField& field) {
  eng::InputField cut;
  cut.character_limit = field.character_limit;
  cut.set_text(net::strip_typed(field.text));
  return cut.text;
}

// The output is overwritten even on failure, when it ends up empty.
bool realm_of(eng::Log& log, std::string_view keyword, int32_t level, std::string& out) {
  out = data::realm_name(level);
  if (!out.empty()) return true;
  log.warning(std::string(keyword) + ": level " + std::to_string(level) +
              " names no realm; message dropped");
  return false;
}

}  // namespace chat
