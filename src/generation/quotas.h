// Annual class quotas: a series keeps a candidate year only while the year's
// class of annual rainfall has room under the station's class table.
#pragma once

#include <array>
#include <string>

#include "generation/class_table.h"

namespace rainseries {

// Annual class of a total: total / 100 (in float) truncated toward zero, or -1
// when that is not one of 0 ... 9 (1000 mm or more, -100 mm or less, infinite or
// not a number). Never fails.
inline int annualClass(float total) {
    const float q = total / 100.0f;
    if (!(q > -1.0f && q < 10.0f)) return -1;
    return static_cast<int>(q);
}

// The quota rule: a class whose table share is `share` and which holds `count`
// of a series' `nYears` years still takes a year when share > count / nYears,
// the quotient formed in double.
inline bool quotaHasRoom(float share, long count, long nYears) {
    return static_cast<double>(share) > static_cast<double>(count) / static_cast<double>(nYears);
}

// Largest number of a series' `nYears` years that a class with table share
// `share` takes: the count at which the quota rule first fails.
long classQuota(float share, long nYears);

// Smallest total from which every class above `highestOpen` would be the class
// of the total (or the total rejected outright): totals at or above it can never
// be accepted while classes above `highestOpen` are full. 0 when highestOpen < 0.
float classCutoff(int highestOpen);

// The class counts of one series under a class table.
class QuotaCounter {
  public:
    // A counter for a series of `years` years (at least 1) under `table`, all
    // counts 0.
    QuotaCounter(const ClassTable& table, int years) : table_(table), years_(years) {}

    // Offers a candidate year's total: when its class exists and has room, counts
    // it and returns true; otherwise returns false and changes nothing.
    bool offer(float total) {
        const int c = annualClass(total);
        if (c < 0 || !hasRoom(c)) return false;
        ++counts_[static_cast<std::size_t>(c)];
        return true;
    }

    // Whether class `c` (0 ... 9) still takes years.
    bool hasRoom(int c) const {
        const auto i = static_cast<std::size_t>(c);
        return quotaHasRoom(table_.shares[i], counts_[i], years_);
    }

    // Highest class that still takes years, or -1 when none does.
    int highestOpenClass() const;

    // Totals at or above this can no longer be accepted (classCutoff of the
    // highest open class).
    float cutoff() const { return classCutoff(highestOpenClass()); }

    // The classes that still take years, as "0-100 mm, 200-300 mm", or "none".
    std::string openClassesText() const;

    // Sets every count back to 0.
    void reset() { counts_ = {}; }

    const std::array<int, kClassCount>& counts() const { return counts_; }
    const ClassTable& table() const { return table_; }
    int years() const { return years_; }

  private:
    ClassTable table_;
    int years_;
    std::array<int, kClassCount> counts_{};
};

}  // namespace rainseries
