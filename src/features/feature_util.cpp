/*
 * Checks what the server sends before the item features use it: packed records with too few values
 * throw, while a table index out of range gives a warning and an empty name.
 */
#include "features/feature_util.h"

#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/runtime.h"

namespace feature {

std::vector<std::string_view> record(std::string_view field, char sep, std::size_t n,
                                     int field_index) {
  std::vector<std::string_view> v = data::split(field, sep);
  // Only a shortfall throws; a record of five values where four are needed is returned whole,
  // extra value included.
  if (v.size() < n)
    throw data::field_error("field " + std::to_string(field_index) + ": a record of " +
                            std::to_string(v.size()) + " values where " + std::to_string(n) +
                            " are needed");
  return v;
}

int32_t value(std::string_view text, int field_index) {
  return data::parse_int(text, field_index);
}

bool send_tracked(zhuye& z, std::string_view keyword,
                  std::initializer_list<std::string_view> own_fields) {
  // Read before the send, because send_request on a dead link starts a reconnection, and the
  // answer must describe the link this request met.
  const bool up = z.link.connected();
  z.send_request(keyword, own_fields);
  return up;
}

void warn(const zhuye& z, const std::string& what) {
  z.runtime().log().warning(what);
}

std::string tier_name(const zhuye& z, int32_t tier) {
  if (in_range(tier, globle::jingjie.size())) return globle::jingjie[static_cast<size_t>(tier)];
  warn(z, "realm tier " + std::to_string(tier) + " has no name; drawn without it");
  return "";
}

std::string numeral(const zhuye& z, int32_t grade) {
  if (in_range(grade, data::sztotxt.size()))
    return std::string(data::sztotxt[static_cast<size_t>(grade)]);
  warn(z, "grade " + std::to_string(grade) + " has no numeral; drawn without it");
  return "";
}

}  // namespace feature
