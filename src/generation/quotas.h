// Annual class quotas: a series keeps a candidate year only while the year's
// class of annual rainfall has room under the station's class table.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "generation/class_table.h"
#include "rainseries/station.h"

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

// The stratified rule's counts of a series of `years` years under `table`
// (QuotaRule::stratified): the shares, divided by their sum, times the years;
// each class takes the whole part of its product, and the years left over go
// to the classes picked by systematic sampling of the fractional parts at the
// offset `u` (0 <= u < 1): class c takes one more when a point u + j (j a
// whole number) falls among the fractional parts laid end to end at its own.
// So class c takes one more with a chance equal to its fractional part, the
// expected count is its share times the years, and the counts sum to `years`.
// With a table that checks nothing, or shares that sum to 0, every count is
// `years`. Never fails.
std::array<int, kClassCount> stratifiedCounts(const ClassTable& table, int years, double u);

// The stratified rule draws its offsets from a stream of its own, seeded with
// the run's seed plus this, so that the year stream stays as it is.
constexpr std::uint64_t kStratifiedStreamOffset = 0x5175'6f74'6173'0001ULL;

// The class counts of one series under a class table.
class QuotaCounter {
  public:
    // A counter for a series of `years` years (at least 1) under `table`, all
    // counts 0, taking years by `rule` (the stratified counts are drawn by
    // reset(u); until then every count is the series' years). Under the
    // stratified rule a table that checks nothing takes every year, 1000 mm or
    // more included (no year is rejected); under the capped rule it takes the
    // years below 1000 mm, as the catalogue does.
    QuotaCounter(const ClassTable& table, int years, QuotaRule rule = QuotaRule::capped)
        : table_(table), years_(years),
          stratified_(rule == QuotaRule::stratified && !table.checksNothing()),
          takesAll_(rule == QuotaRule::stratified && table.checksNothing()) {
        limits_.fill(years);
    }

    // Offers a candidate year's total: when its class exists and has room, counts
    // it and returns true; otherwise returns false and changes nothing.
    bool offer(float total) {
        const int c = annualClass(total);
        if (takesAll_) {
            if (c >= 0) ++counts_[static_cast<std::size_t>(c)];
            return true;
        }
        if (c < 0 || !hasRoom(c)) return false;
        ++counts_[static_cast<std::size_t>(c)];
        return true;
    }

    // Whether class `c` (0 ... 9) still takes years.
    bool hasRoom(int c) const {
        const auto i = static_cast<std::size_t>(c);
        if (stratified_) return counts_[i] < limits_[i];
        return quotaHasRoom(table_.shares[i], counts_[i], years_);
    }

    // Highest class that still takes years, or -1 when none does.
    int highestOpenClass() const;

    // Totals at or above this can no longer be accepted (classCutoff of the
    // highest open class).
    float cutoff() const {
        return takesAll_ ? std::numeric_limits<float>::infinity()
                         : classCutoff(highestOpenClass());
    }

    // The classes that still take years, as "0-100 mm, 200-300 mm", or "none".
    std::string openClassesText() const;

    // Sets every count back to 0.
    void reset() { counts_ = {}; }
    // Sets every count back to 0 and, under the stratified rule, draws the
    // counts the next series takes: stratifiedCounts at offset `u` (0 <= u < 1).
    void reset(double u) {
        counts_ = {};
        if (stratified_) limits_ = stratifiedCounts(table_, years_, u);
    }
    // Whether the counts are the stratified rule's (drawn by reset(u)).
    bool stratified() const { return stratified_; }
    // Whether every year is taken (the stratified rule without a class table).
    bool takesAll() const { return takesAll_; }

    const std::array<int, kClassCount>& counts() const { return counts_; }
    const ClassTable& table() const { return table_; }
    int years() const { return years_; }

  private:
    ClassTable table_;
    int years_;
    bool stratified_;
    bool takesAll_;
    std::array<int, kClassCount> counts_{};
    std::array<int, kClassCount> limits_{};  // the stratified rule's counts
};

}  // namespace rainseries
