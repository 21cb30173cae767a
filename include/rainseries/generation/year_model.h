// Year generator and annual class quotas.
#pragma once

#include <cstdint>
#include <limits>

#include "rainseries/generation/parameter_file.h"
#include "rainseries/generation/random.h"

namespace rainseries {

// Days per calendar month; the model has no leap years.
constexpr int monthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kDaysPerYear = 365;

// Number of stream integers r (0 ... 32767) for which a day is wet, that is for
// which pWet > r / 32768; 0 for a pWet that is not a number.
inline std::uint32_t wetThreshold(float pWet) {
    const double scaled = static_cast<double>(pWet) * 32768.0;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 32768.0) return 32768;
    const auto whole = static_cast<std::uint32_t>(scaled);
    return static_cast<double>(whole) == scaled ? whole : whole + 1;
}

// Consumes the stream integers of days `k` ... 364 exactly as generateYear would,
// without computing their amounts: one integer per day, and for a wet day one
// for E and pairs until x^2 + y^2 lies in (0, 1], tested in integers.
template <class Stream>
void skipDays(const std::uint32_t (&wetBelow)[12], int m, int k, Stream& st) {
    constexpr std::int64_t kOne = std::int64_t{1} << 28;  // s = 1 scaled by 16384^2
    for (int end = k; m < 12; ++m) {
        for (end += monthLength[m]; k < end; ++k) {
            if (st.next15() >= wetBelow[m]) continue;
            st.next15();
            std::int64_t s;
            do {
                const std::int64_t x = static_cast<std::int64_t>(st.next15()) - 16384;
                const std::int64_t y = static_cast<std::int64_t>(st.next15()) - 16384;
                s = x * x + y * y;
            } while (s > kOne || s == 0);
        }
    }
}

// Simulates one candidate year: writes its 365 daily amounts (mm) into `row`
// and returns the year's total, the float sum of the stored values in day order.
// For each day one uniform draw decides whether it is wet (pWet > u); a wet day
// then draws E and a normal rate, and its amount E / rate is bounded by rainMax,
// set to 0 when the bounded amount is not above 0 (a rate below 0 would give
// negative rain), and multiplied by `scale`.
//
// Daily values are never negative, so the total only grows over the year. When
// it reaches `cutoff` at the end of a month (a total that the caller rejects
// whatever follows), the rest of the year only consumes its stream integers; the
// row is then incomplete and the returned total is at least `cutoff`. Needs
// scale >= 0. Never fails.
template <class Stream>
float generateYear(const MonthParams (&months)[12], float scale, float* row, Stream& st,
                   float cutoff = std::numeric_limits<float>::infinity()) {
    const float* const expValues = expTable();
    std::uint32_t wetBelow[12];
    for (int m = 0; m < 12; ++m) wetBelow[m] = wetThreshold(months[m].pWet);
    float total = 0.0f;
    int k = 0;
    for (int m = 0; m < 12; ++m) {
        const std::uint32_t threshold = wetBelow[m];
        const double mean = months[m].rateMean;
        const double sd = months[m].rateSd;
        const float rainMax = months[m].rainMax;
        for (const int end = k + monthLength[m]; k < end; ++k) {
            if (st.next15() >= threshold) {
                row[k] = 0.0f;
                continue;
            }
            const float e = expDraw(st, expValues);
            const float rate = nms(st, mean, sd);
            const float amount = e / rate;
            const float bounded = rainMax > amount ? amount : rainMax;
            const float value = bounded > 0.0f ? scale * bounded : 0.0f;
            row[k] = value;
            total += value;
        }
        if (total >= cutoff) {
            skipDays(wetBelow, m + 1, k, st);
            return total;
        }
    }
    return total;
}

// Annual class of a total: total / 100 (in float) truncated toward zero, or -1
// when that is not one of 0 ... 9 (1000 mm or more, -100 mm or less, infinite or
// not a number).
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

// Whether class c still takes years under `table`, the run's class counters and
// `years`.
bool classOpen(const float* table, int c);

// Quota test for one candidate year against a target class table: accepts the
// year when its class c exists and table[c] > count[c] / years (the quotient in
// double), and then counts it. Returns true on acceptance; on rejection nothing
// changes. Reads `years` and the class counters of the run state.
bool check_distribution(float total, const float* table);

// Smallest total from which every class above `highestOpen` would be the class
// of the total (or the total rejected outright): totals at or above it can never
// be accepted while classes above `highestOpen` are full. 0 when highestOpen < 0.
float classCutoff(int highestOpen);

// Highest class that still takes years under `table` and the current counters,
// or -1 when none does.
int highestOpenClass(const float* table);

}  // namespace rainseries
