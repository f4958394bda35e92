#include "core/hooks.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace hooks {

namespace {
struct Entry {
  int order;
  Hook hook;
};
// Main thread only, filled before the first scene loads.
std::array<std::vector<Entry>, 4>& table() {
  static std::array<std::vector<Entry>, 4> t;
  return t;
}
}  // namespace

void add(Point point, int order, Hook hook) {
  auto& list = table()[static_cast<std::size_t>(point)];
  const auto at = std::upper_bound(list.begin(), list.end(), order,
                                   [](int o, const Entry& e) { return o < e.order; });
  list.insert(at, Entry{order, std::move(hook)});
}

void run(Point point, zhuye& z) {
  for (const Entry& e : table()[static_cast<std::size_t>(point)]) e.hook(z);
}

}  // namespace hooks
