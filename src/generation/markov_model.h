// The markov daily model: wet days follow a first-order Markov chain per month,
// a random factor per year scales the chance of a wet day after a dry one and
// the amounts, and a wet day's amount is the wet-day threshold plus a gamma or
// a two-exponential mixture variate, drawn again (never clamped) while it lies
// above the month's limit.
//
// Use of the random stream, per candidate year, in this order:
//   1. the year factor (only when yearCv > 0): one gamma variate of shape
//      1 / yearCv^2 (gammaDraw), times yearCv^2;
//   1b. the month factors (only when monthSd > 0): twelve normal30 draws
//      z_1 ... z_12 in month order; month m's factor is exp(monthSd u_m -
//      monthSd^2 / 2) with u_1 = z_1 and u_m = monthRho u_(m-1) +
//      sqrt(1 - monthRho^2) z_m (mean 1, correlated from month to month);
//   2. for each day of the year, one stream integer r: the day is wet when
//      r < wetThreshold(p), p being for 1 January the stationary wet share of
//      January's chain (with the factors applied) and for every other day the
//      month's P(wet | dry) x year factor x month factor (at most 1) or
//      P(wet | wet), after the day before; on a wet day its amount follows at
//      once (the month factor does not scale amounts):
//   3. a wet day draws its variate (gamma: gammaDraw; mixture: one uniform30
//      choosing the component, then one uniform30 u giving -mean ln u) and draws
//      again, whole, while threshold + factor x variate is above the limit.
// uniform30 is two stream integers a, b (a first) read as (a 2^15 + b + 0.5) /
// 2^30, so that logarithms and powers see 30 bits. normal30 is the polar method
// on pairs of uniform30 (x first, then y), again while x^2 + y^2 is 1 or more,
// and returns y sqrt(-2 ln s / s). gammaDraw of shape a >= 1 is Marsaglia and
// Tsang's: per attempt one normal30, then (when v > 0) one uniform30; a shape
// below 1 draws shape a + 1 so, then one uniform30 u and multiplies by u^(1/a).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "generation/calendar.h"
#include "generation/random.h"
#include "generation/classic_model.h"
#include "rainseries/models.h"

namespace rainseries {

// A uniform draw on (0, 1) from two stream integers a, b: (a 2^15 + b + 0.5) / 2^30.
template <class Stream>
inline double uniform30(Stream& st) {
    const std::uint32_t a = st.next15();
    const std::uint32_t b = st.next15();
    return (static_cast<double>((a << 15) | b) + 0.5) * (1.0 / 1073741824.0);
}

// A standard normal draw by the polar method on uniform30 pairs; see the top of
// this file. Never fails.
template <class Stream>
inline double normal30(Stream& st) {
    double y, s;
    do {
        const double x = 2.0 * uniform30(st) - 1.0;
        y = 2.0 * uniform30(st) - 1.0;
        s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    return y * std::sqrt(-2.0 * std::log(s) / s);
}

// A gamma variate of shape `shape` (> 0) and scale 1 by Marsaglia and Tsang's
// method; see the top of this file. Never fails.
template <class Stream>
double gammaDraw(Stream& st, double shape) {
    const bool small = shape < 1.0;
    const double a = small ? shape + 1.0 : shape;
    const double d = a - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    double g;
    for (;;) {
        const double x = normal30(st);
        double v = 1.0 + c * x;
        if (v <= 0.0) continue;
        v = v * v * v;
        const double u = uniform30(st);
        if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) {
            g = d * v;
            break;
        }
    }
    if (small) g *= std::pow(uniform30(st), 1.0 / shape);
    return g;
}

// The stationary wet share of a chain with these transition probabilities:
// pWetDry / (1 - pWetWet + pWetDry); 0 when both are 0.
inline double stationaryWet(double pWetDry, double pWetWet) {
    const double d = 1.0 - pWetWet + pWetDry;
    return d > 0.0 ? pWetDry / d : 0.0;
}

// One wet day's variate above the threshold, before the year factor; see the
// top of this file. Never fails.
template <class Stream>
inline double markovVariate(const MarkovMonth& month, AmountFamily family, Stream& st) {
    if (family == AmountFamily::gamma) return month.scale * gammaDraw(st, month.shape);
    const double mean = uniform30(st) < month.weight ? month.mean1 : month.mean2;
    return -mean * std::log(uniform30(st));
}

// Simulates one candidate year of the markov model: writes its 365 daily amounts
// (mm, times `scale`) into `row` and returns the year's total, the float sum of
// the stored values in day order. The whole year is always computed, so the
// stream's use does not depend on `cutoff` (accepted for the accept loop's sake).
// Needs scale >= 0 and, where a limit is set, a limit above the threshold.
// Never fails.
template <class Stream>
float generateMarkovYear(const MarkovModel& p, float scale, float* row, Stream& st,
                         float cutoff = std::numeric_limits<float>::infinity()) {
    static_cast<void>(cutoff);
    double factor = 1.0;
    if (p.yearCv > 0.0) {
        const double v = p.yearCv * p.yearCv;
        factor = gammaDraw(st, 1.0 / v) * v;
    }
    double monthFactor[12];
    if (p.monthSd > 0.0) {
        const double keep = std::sqrt(1.0 - p.monthRho * p.monthRho);
        double u = 0.0;
        for (int m = 0; m < 12; ++m) {
            const double z = normal30(st);
            u = m == 0 ? z : p.monthRho * u + keep * z;
            monthFactor[m] = std::exp(p.monthSd * u - 0.5 * p.monthSd * p.monthSd);
        }
    } else {
        std::fill(std::begin(monthFactor), std::end(monthFactor), 1.0);
    }
    std::uint32_t afterDry[12];
    std::uint32_t afterWet[12];
    double wetAfterDry[12];
    for (int m = 0; m < 12; ++m) {
        const MarkovMonth& month = p.months[static_cast<std::size_t>(m)];
        wetAfterDry[m] = std::fmin(1.0, factor * monthFactor[m] * static_cast<double>(month.pWetDry));
        afterDry[m] = wetThreshold(static_cast<float>(wetAfterDry[m]));
        afterWet[m] = wetThreshold(month.pWetWet);
    }
    const double firstWet = stationaryWet(wetAfterDry[0], static_cast<double>(p.months[0].pWetWet));
    float total = 0.0f;
    auto wetDay = [&](const MarkovMonth& month, int k) {
        const double limit =
            month.limit > 0.0 ? month.limit : std::numeric_limits<double>::infinity();
        double amount;
        do {
            amount = p.threshold + factor * markovVariate(month, p.family, st);
        } while (amount > limit);
        const float value = scale * static_cast<float>(amount);
        row[k] = value;
        total += value;
    };
    // 1 January is wet with the stationary share; afterwards the month of the
    // day decides, after the state of the day before.
    int wet = st.next15() < wetThreshold(static_cast<float>(firstWet)) ? 1 : 0;
    if (wet != 0)
        wetDay(p.months[0], 0);
    else
        row[0] = 0.0f;
    int k = 1;
    for (int m = 0; m < 12; ++m) {
        const MarkovMonth& month = p.months[static_cast<std::size_t>(m)];
        const std::uint32_t thresholds[2] = {afterDry[m], afterWet[m]};
        for (const int end = monthStart(m) + kMonthLength[m]; k < end; ++k) {
            if (st.next15() >= thresholds[wet]) {
                row[k] = 0.0f;
                wet = 0;
                continue;
            }
            wetDay(month, k);
            wet = 1;
        }
    }
    return total;
}

}  // namespace rainseries
