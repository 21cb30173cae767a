// The floor a candidate year is measured against: a loop that draws the same
// stream integers as a candidate year and computes the same logarithms and
// square roots, and nothing else.
#pragma once

#include <cmath>
#include <cstdint>

#include "generation/classic_model.h"
#include "core/random.h"

// Runs the floor loop for `candidates` years; returns a sum that the caller
// must use so that nothing is optimised away.
inline double floorYears(const rainseries::MonthlyParams& months,
                         rainseries::RandomStream& st, std::uint64_t candidates) {
    using rainseries::kMonthLength;
    using rainseries::uniform01;
    std::uint32_t wetBelow[12];
    for (int m = 0; m < 12; ++m) wetBelow[m] = rainseries::wetThreshold(months[m].pWet);
    double sink = 0.0;
    for (std::uint64_t c = 0; c < candidates; ++c) {
        int k = 0;
        for (int m = 0; m < 12; ++m) {
            for (const int end = k + kMonthLength[m]; k < end; ++k) {
                if (st.next15() >= wetBelow[m]) continue;
                sink += std::log(uniform01(st));
                double x, y, s;
                do {
                    x = 2.0 * uniform01(st) - 1.0;
                    y = 2.0 * uniform01(st) - 1.0;
                    s = x * x + y * y;
                } while (s > 1.0 || s == 0.0);
                sink += std::sqrt((std::log(s) * -2.0) / s);
            }
        }
    }
    return sink;
}
