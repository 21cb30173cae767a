// The model's calendar: 365 days, no leap years, February of 28 days.
#pragma once

#include <array>
#include <cstddef>

#include "rainseries/models.h"

namespace rainseries {

// Bytes of one year's row of daily amounts (floats) in a daily matrix.
constexpr std::size_t kRowBytes = std::size_t{kDaysPerYear} * sizeof(float);

// Days per calendar month, January first.
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Names of the calendar months, January first (characters, not pointers, so
// the table is read-only data).
inline constexpr char kMonthNames[12][10] = {"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};

// First day (0 ... 364) of month `m` (0 ... 11).
constexpr int monthStart(int m) {
    int k = 0;
    for (int i = 0; i < m; ++i) k += kMonthLength[i];
    return k;
}

// Month (0 ... 11) of each day of the year (0 ... 364).
constexpr std::array<int, kDaysPerYear> kMonthOfDay = [] {
    std::array<int, kDaysPerYear> months{};
    int k = 0;
    for (int m = 0; m < 12; ++m)
        for (int d = 0; d < kMonthLength[m]; ++d) months[static_cast<std::size_t>(k++)] = m;
    return months;
}();

// Season (0 Dec-Feb, 1 Mar-May, 2 Jun-Aug, 3 Sep-Nov) of month `m` (0 ... 11).
constexpr int seasonOfMonth(int m) { return ((m + 1) % 12) / 3; }

}  // namespace rainseries
