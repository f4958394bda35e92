// The inbound message catalogue and the table from keyword to handler. Feature units
// register their handlers; only keywords of the catalogue may be registered.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "data/numbers.h"

class zhuye;

namespace dispatch {

using Handler = std::function<void(zhuye&, const data::Fields&)>;

// Every keyword the server may send, in the order they are tested.
extern const std::array<std::string_view, 107> kInboundKeywords;

bool in_catalogue(std::string_view keyword);

// Registers the handler of a catalogue keyword; throws std::invalid_argument for any other.
void add(std::string_view keyword, Handler h);
// The handler of a keyword, or nullptr (unknown or not yet registered).
const Handler* find(std::string_view keyword);
// Keywords that have a handler.
std::vector<std::string_view> registered();

}  // namespace dispatch
