#include "gamedata/formulas.h"

#include "gamedata/catalogue.h"
#include "gamedata/number_text.h"

namespace gamedata {

namespace {
// The game sums in 32-bit integers that wrap on overflow; unsigned arithmetic gives the same
// bits without undefined behaviour.
int32_t wrap(uint32_t v) {
  return static_cast<int32_t>(v);
}
}  // namespace

namespace {
__extension__ typedef __int128 int128;

// sum of i * (i + 1) for i from 0 to m - 1, exactly.
int128 pronic_sum(int128 m) {
  return m <= 0 ? 0 : (m - 1) * m * (m + 1) / 3;
}

// Exact integers reduced to 32 bits give the same bits as the game's wrapping 32-bit sums.
int32_t wrap128(int128 v) {
  __extension__ typedef unsigned __int128 uint128;
  return wrap(static_cast<uint32_t>(static_cast<uint128>(v)));
}
}  // namespace

int64_t need_jy(int32_t jingjie) {
  // The level comes from the server, so the part of the sum past the level range is in closed
  // form: a loop up to a hostile level of two billion would stall the main thread.
  const int64_t n = jingjie == 0 ? 2 : int64_t{jingjie} + 1;
  int128 sum = 0;
  for (int64_t i = 0; i < n && i < 210; ++i) sum += int128{i} * (i + 1) * ((20 - i / 10) / 2);
  // From i = 210 on, h(i) = (20 - i / 10) / 2 truncated is 10 - floor(i / 20): zero up to 219,
  // then one less every 20. With K = floor((n - 1) / 20), the terms add up to
  // sum_{k=11..K} S(20k) - (K - 10) * S(n), where S(m) sums i * (i + 1) below m and
  // sum_{k=1..K} S(20k) = (2000 K^2 (K + 1)^2 - 10 K (K + 1)) / 3.
  const int128 k = (n - 1) / 20;
  if (k >= 11) {
    auto heads = [](int128 K) { return (2000 * K * K * (K + 1) * (K + 1) - 10 * K * (K + 1)) / 3; };
    sum += heads(k) - heads(10) - (k - 10) * pronic_sum(n);
  }
  return wrap128(sum);
}

int32_t qixueneed_fabao(int32_t jingjie) {
  const int64_t n = jingjie == 0 ? 2 : int64_t{jingjie} + 1;
  if (n < 1) return 0;
  return wrap128(2 * pronic_sum(n));  // closed form, for the same reason as above
}

std::string return_str(int32_t sz) {
  if (sz <= 9999) return std::to_string(sz);
  if (sz <= 99999999) {
    const int32_t q = sz / 100;
    return format_float(static_cast<float>(q) / 100.0f) + "万";
  }
  const int32_t q = sz / 1000000;
  return format_float(static_cast<float>(q) / 100.0f) + "亿";
}

std::string realm_name(int32_t level) {
  if (level < 1 || level > 180) return {};
  return realm_names[(level - 1) / 10] + stage_names[(level - 1) % 10];
}

}  // namespace gamedata
