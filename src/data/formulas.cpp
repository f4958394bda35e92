/*
 * Computes running level costs with wrapping 32-bit sums and turns amounts and levels into display
 * text, each function working from its argument alone.
 */
#include "data/formulas.h"

#include "data/globle.h"
#include "data/numbers.h"

namespace data {

namespace {
// The game sums in 32-bit integers that wrap on overflow; unsigned arithmetic gives the same
// bits without undefined behaviour.
int32_t wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}
}  // namespace

int64_t need_jy(int32_t jingjie) {
  // Level 0 costs the same as level 1: both sum i = 0 and 1, giving 0 + 1*2*10 = 20.
  const int64_t n = jingjie == 0 ? 2 : int64_t{jingjie} + 1;
  uint32_t sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const auto ii = static_cast<int32_t>(i);
    const int32_t h = (20 - ii / 10) / 2;
    sum += static_cast<uint32_t>(ii) * static_cast<uint32_t>(ii + 1) * static_cast<uint32_t>(h);
  }
  return wrap(sum);
}

int32_t qixueneed_fabao(int32_t jingjie) {
  const int64_t n = jingjie == 0 ? 2 : int64_t{jingjie} + 1;
  if (n < 1) return 0;
  uint32_t sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const auto ii = static_cast<uint32_t>(i);
    sum += 2u * ii * (ii + 1u);
  }
  return wrap(sum);
}

std::string return_str(int32_t sz) {
  if (sz <= 9999) return std::to_string(sz);
  if (sz <= 99999999) {
    // Integer division cuts to two decimals without rounding up: 12345 gives q = 123, so 1.23 is
    // printed.
    const int32_t q = sz / 100;
    return format_float(static_cast<float>(q) / 100.0f) + "万";
  }
  const int32_t q = sz / 1000000;
  return format_float(static_cast<float>(q) / 100.0f) + "亿";
}

std::string realm_name(int32_t level) {
  // 18 realms of 10 stages; level 25 takes realm index 2 and stage index 4.
  if (level < 1 || level > 180) return {};
  return globle::jingjie[(level - 1) / 10] + globle::jieduan[(level - 1) % 10];
}

}  // namespace data
