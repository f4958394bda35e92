/*
 * Sorts hooks as they are added, so running a point is a plain front-to-back walk.
 */
#include "core/hooks.h"

#include <algorithm>
#include <utility>

namespace hooks {

void Table::add(Point point, int order, Hook hook) {
  auto& list = lists_[static_cast<std::size_t>(point)];
  // Lands past equal orders: adding 10 to 10, 20 inserts at index 1.
  const auto at = std::upper_bound(list.begin(), list.end(), order,
                                   [](int o, const Entry& e) { return o < e.order; });
  list.insert(at, Entry{order, std::move(hook)});
}

void Table::run(Point point, zhuye& z) const {
  // A hook must not add to this same point, as inserting invalidates the loop's iterators.
  for (const Entry& e : lists_[static_cast<std::size_t>(point)]) e.hook(z);
}

Table& table() {
  static Table t;
  return t;
}

}  // namespace hooks
