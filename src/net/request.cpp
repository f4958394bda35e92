/*
 * Joins request fields with '|' by plain concatenation and escapes nothing, so a separator left
 * inside a field would shift the fields after it.
 */
#include "net/request.h"

namespace net {

std::string request(std::string_view keyword, std::initializer_list<std::string_view> own_fields,
                    std::string_view password, std::string_view id) {
  std::string out(keyword);
  // Keyword "k", password "p" and id "7" give "k||p|7".
  if (own_fields.size() == 0) out += '|';
  for (std::string_view f : own_fields) {
    out += '|';
    out += f;
  }
  out += '|';
  out += password;
  out += '|';
  out += id;
  return out;
}

std::string strip_typed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '|' && c != ';') out += c;
  }
  return out;
}

}  // namespace net
