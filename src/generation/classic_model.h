// The program's own daily model: a year of days, each wet with its month's pWet,
// a wet day's amount an exponential draw over a normal rate.
#pragma once

#include <cstdint>
#include <limits>

#include "core/calendar.h"
#include "formats/parameter_file.h"
#include "core/random.h"

namespace rainseries {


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
    for (int end = k; m < 12; ++m) {
        for (end += kMonthLength[m]; k < end; ++k) {
            if (st.next15() >= wetBelow[m]) continue;
            st.next15();
            std::int32_t y;
            polarPair(st, y);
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
float generateYear(const MonthlyParams& months, float scale, float* row, Stream& st,
                   float cutoff = std::numeric_limits<float>::infinity()) {
    const float* const expValues = expTable();
    std::uint32_t wetBelow[12];
    for (int m = 0; m < 12; ++m) wetBelow[m] = wetThreshold(months[static_cast<std::size_t>(m)].pWet);
    // A month's wet days, drawn before any of their amounts is computed, so
    // that the amounts' logarithms, square roots and divisions do not wait
    // for each other: the day, E's stream integer, and the polar method's y
    // and s, both exact multiples as the integers give them.
    int wetDay[31];
    std::uint32_t wetE[31];
    std::int32_t wetY[31];
    std::int64_t wetS[31];
    float total = 0.0f;
    int k = 0;
    for (int m = 0; m < 12; ++m) {
        const std::uint32_t threshold = wetBelow[m];
        int wet = 0;
        for (const int end = k + kMonthLength[m]; k < end; ++k) {
            row[k] = 0.0f;
            if (st.next15() >= threshold) continue;
            wetDay[wet] = k;
            wetE[wet] = st.next15();
            std::int32_t y;
            wetS[wet] = polarPair(st, y);
            wetY[wet] = y;
            ++wet;
        }
        // The amounts, as expDraw, polarNormal and the model compute them.
        const MonthParams& month = months[static_cast<std::size_t>(m)];
        const double mean = month.rateMean;
        const double sd = month.rateSd;
        const float rainMax = month.rainMax;
        for (int i = 0; i < wet; ++i) {
            const float e = expValues[wetE[i]];
            const float rate = normalFromPolarPair(wetY[i], wetS[i], mean, sd);
            const float amount = e / rate;
            const float bounded = rainMax > amount ? amount : rainMax;
            const float value = bounded > 0.0f ? scale * bounded : 0.0f;
            row[wetDay[i]] = value;
            total += value;
        }
        if (total >= cutoff) {
            skipDays(wetBelow, m + 1, k, st);
            return total;
        }
    }
    return total;
}

}  // namespace rainseries
