// A station's class table: the observed share of years in each 100-mm class of
// annual rainfall, class c covering [100 c, 100 (c + 1)) mm.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "rainseries/station.h"

namespace rainseries {

// Parses a class table written as ten comma-separated shares ("0.1,0.2,..."),
// the classes from 0-100 mm up; spaces around a share are allowed. Each share
// must be a number from 0 to 1. Returns true with `table` set; otherwise false,
// `table` unchanged, with `problem` naming the share (1 ... 10) and its text,
// or the number of shares found.
bool parseClassTable(std::string_view text, ClassTable& table, std::string& problem);

}  // namespace rainseries
