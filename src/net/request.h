// The envelope every request except the two login requests carries:
// keyword | own fields... | password | id.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace net {

// An empty `own_fields` list still gives one (empty) own field. Numbers are passed as
// std::to_string text; typed text goes through strip_typed first.
std::string request(std::string_view keyword, std::initializer_list<std::string_view> own_fields,
                    std::string_view password, std::string_view id);

// Player-typed text with the protocol's separators '|' and ';' removed.
std::string strip_typed(std::string_view text);

}  // namespace net
