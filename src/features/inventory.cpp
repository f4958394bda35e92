#include "features/inventory.h"

#include "core/zhuye.h"
#include "data/formulas.h"

namespace inventory {

int64_t count_of(const zhuye& z, int32_t wid) {
  for (const wupin& s : z.list_wupin)
    if (s.wid == wid) return s.count;
  return 0;
}

int64_t count_of_level(const zhuye& z, int32_t wid, int32_t level) {
  for (const wupin& s : z.list_wupin)
    if (s.wid == wid && s.level == level) return s.count;
  return 0;
}

std::string ret_wid_count(const zhuye& z, int32_t wid) {
  return std::to_string(count_of(z, wid));
}

std::string ret_wid_count_level(const zhuye& z, int32_t wid, int32_t level) {
  return std::to_string(count_of_level(z, wid, level));
}

void updata_sj(zhuye& z) {
  int32_t s = 0, b = 0;
  for (const wupin& w : z.list_wupin) {
    if (w.wid == 0) s = w.count;
    if (w.wid == 1) b = w.count;
  }
  // After the loop, so that an emptied bag shows 0 rather than the last count seen.
  z.text(24).text = data::return_str(s);
  z.text(25).text = data::return_str(b);
}

}  // namespace inventory
