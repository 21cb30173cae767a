// A station's class table: the observed share of years in each 100-mm class of
// annual rainfall, class c covering [100 c, 100 (c + 1)) mm.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace rainseries {

struct ClassTable {
    // Shares of the ten classes; every share 1 means "no check".
    std::array<float, 10> shares{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    // The table that checks nothing: every year below 1000 mm is accepted.
    static constexpr ClassTable noCheck() { return {}; }

    // True when every share is 1, so no class ever fills. Never fails.
    bool checksNothing() const;

    // Mean annual total the table implies: the class midpoints (50, 150, ...
    // 950 mm) weighted by the shares, divided by the sum of the shares; 0 when
    // the shares sum to 0. Never fails.
    double mean() const;

    // Sum of the ten shares.
    double sum() const;

    friend bool operator==(const ClassTable&, const ClassTable&) = default;
};

// Parses a class table written as ten comma-separated shares ("0.1,0.2,..."),
// the classes from 0-100 mm up; spaces around a share are allowed. Each share
// must be a number from 0 to 1. Returns true with `table` set; otherwise false,
// `table` unchanged, with `problem` naming the share (1 ... 10) and its text,
// or the number of shares found.
bool parseClassTable(std::string_view text, ClassTable& table, std::string& problem);

}  // namespace rainseries
