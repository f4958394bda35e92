// Chat: the chat request, the "chat" message shown in the shared log and in the fifteen chat
// rows, and the rules every social feature follows for typed and received text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace eng {
class InputField;
class Log;
}  // namespace eng
class zhuye;

namespace chat {

void register_handlers();
void bind_controls(zhuye& z);
// Makes the fifteen chat rows (template button 51, container 5) and their empty records.
void make_rows(zhuye& z);

// The send button's action: the typed line goes out without separators, or a notice says it
// is empty.
void liaotian_send(zhuye& z);

// What a typed field may send: its text without '|' and ';', cut to the field's character
// limit; empty when nothing is left.
std::string typed_text(const eng::InputField& field);

// The realm and stage name of a server-sent level; false (and a warning in the log) when the
// level names no realm, so the caller drops the message.
bool realm_of(eng::Log& log, std::string_view keyword, int32_t level, std::string& out);

}  // namespace chat
