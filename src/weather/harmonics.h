// A quantity's course through the year as a short Fourier series: on day d of
// a 365-day year (0: 1 January), c0 + sum over k = 1 ... kHarmonicPairs of
// c(2k-1) cos(2 pi k d / 365) + c(2k) sin(2 pi k d / 365) (kHarmonicPairs terms).
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "rainseries/models.h"

namespace rainseries {

// The terms of day `day` (0 ... 364): 1, then cos and sin of 2 pi k day / 365
// for k = 1 ... kHarmonicPairs. Never fails.
inline Harmonics harmonicTerms(int day) {
    Harmonics t{};
    t[0] = 1.0;
    for (std::size_t k = 1; k <= kHarmonicPairs; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) * day / 365.0;
        t[2 * k - 1] = std::cos(angle);
        t[2 * k] = std::sin(angle);
    }
    return t;
}

// The value of `h` on the day whose terms (harmonicTerms) are `t`. Never fails.
inline double harmonicValue(const Harmonics& h, const Harmonics& t) {
    double v = h[0];
    for (std::size_t k = 1; k <= kHarmonicPairs; ++k)
        v += h[2 * k - 1] * t[2 * k - 1] + h[2 * k] * t[2 * k];
    return v;
}

// The value of `h` on day `day` (0 ... 364). Never fails.
inline double harmonicValue(const Harmonics& h, int day) {
    return harmonicValue(h, harmonicTerms(day));
}

// The least-squares harmonics through `values` (not-a-number: left out) on
// the days `days` (0 ... 364), one value per day given. Returns false when
// fewer than 4 x kHarmonicTerms values are given. (Analysis builds only: it
// solves with Eigen.)
bool fitHarmonics(std::span<const int> days, std::span<const double> values, Harmonics& out);

// The same for a sum of out.size() harmonic courses, value i being the sum
// over g of factors[i * out.size() + g] x out[g] on its day. Returns false
// when fewer than 4 x the coefficients' count of values are given.
bool fitHarmonicGroups(std::span<const int> days, std::span<const double> factors,
                       std::span<const double> values, std::span<Harmonics> out);

}  // namespace rainseries
