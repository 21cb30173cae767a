// The statistics of one year of a series that the check sums over years: the
// series' own years and the reference years of the model are summed alike.
#pragma once

#include <array>
#include <cstddef>

#include "checking/spells.h"

namespace rainseries {

// Indices of the per-year quantities in YearStatistics::x.
constexpr std::size_t qWet(std::size_t m) { return m; }       // days above 0 in month m
constexpr std::size_t qPos(std::size_t m) { return 12 + m; }  // sum of those days' values
constexpr std::size_t qSum(std::size_t m) { return 24 + m; }  // month total
constexpr std::size_t kQTotal = 36;                           // annual total
// Days in spells of a kind (0 wet, 1 dry) that start in season s, and their number.
constexpr std::size_t qLen(std::size_t kind, std::size_t s) { return 37 + 4 * kind + s; }
constexpr std::size_t qCnt(std::size_t kind, std::size_t s) { return 45 + 4 * kind + s; }
// Spells of a kind per length bin.
constexpr std::size_t qBin(std::size_t kind, std::size_t b) { return 53 + kSpellBins * kind + b; }
constexpr std::size_t kQ = 53 + 2 * kSpellBins;  // number of quantities

struct YearStatistics {
    std::array<double, kQ> x{};  // the quantities above, summed in double
    float totalF = 0;            // float sum in day order, as the generator sums
    std::array<std::array<int, 4>, 2> longest{};  // longest spell [kind][season]
    std::array<float, 12> largest{};              // largest value per month
    bool negative = false;                        // a value below 0
};

// The statistics of the year of kDaysPerYear values at `row` into `v` (which
// it resets first). A day is wet when its value is above 0; a spell belongs to
// the season of its first day and ends at the end of the year. Never fails.
void summariseYear(const float* row, YearStatistics& v);

}  // namespace rainseries
