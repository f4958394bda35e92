// Dao companions: the three tabs of tiles, a companion's details, and the five actions whose
// result codes become a short exchange of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

class zhuye;

namespace companion {

void register_handlers();
void bind_controls(zhuye& z);

void chushi_daolv(zhuye& z, int32_t sz);
void daolv_xq(zhuye& z);

// Picks the companion's reply line: any of the twelve, uniformly.
size_t reply_line(std::mt19937& rng);
// The source reply_line draws from for the exchanges (tests seed it).
std::mt19937& line_source();

}  // namespace companion
