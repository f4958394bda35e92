// How numbers are written as text, the same on both ends of the wire.
#pragma once

#include <string>

namespace gamedata {

// Shortest text that reads back as the same float, in plain decimal notation with '.' and no
// trailing zeros: 0.6 -> "0.6", 1 -> "1", 1.23 -> "1.23", 1e6 -> "1000000".
std::string format_float(float value);

// At most 15 significant digits, trailing zeros dropped (exponent form only for very large or
// small magnitudes, as printf's %g).
std::string format_double(double value);

}  // namespace gamedata
