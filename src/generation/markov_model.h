// The markov daily model: wet days follow a Markov chain per month of first
// order (the day before decides) or second order (the two days before), a
// random factor per year scales the chance of a wet day after a dry one and
// the amounts, and a wet day's amount is the wet-day threshold plus a gamma or
// a two-exponential mixture variate, its upper tail optionally a generalized
// Pareto distribution, drawn again (never clamped) while it lies above the
// month's limit.
//
// Use of the random stream, per candidate year, in this order:
//   1. the year factor (only when yearCv > 0). With yearRho = 0: one gamma
//      variate of shape 1 / yearCv^2 (gammaDraw), times yearCv^2. With yearRho
//      > 0: one normal30 z; u = z in the first year of a series (or a year on
//      its own), else u = yearRho u' + sqrt(1 - yearRho^2) z with u' the year
//      before's (MarkovCarry); the factor is exp(s u - s^2 / 2) with s^2 =
//      ln(1 + yearCv^2) (lognormal, mean 1, CV yearCv, its log an AR(1));
//   1b. the month factors (only when monthSd > 0): twelve normal30 draws
//      z_1 ... z_12 in month order; month m's factor is exp(monthSd u_m -
//      monthSd^2 / 2) with u_1 = z_1 and u_m = monthRho u_(m-1) +
//      sqrt(1 - monthRho^2) z_m (mean 1, correlated from month to month);
//   2. for each day of the year, one stream integer r: the day is wet when
//      r < wetThreshold(p), p being for 1 January the stationary wet share of
//      January's first-order chain (with the factors applied) and for every
//      other day the month's chance after the days before: first order (and
//      on 2 January under a second-order chain) P(wet | dry) x year factor x
//      month factor (at most 1) or P(wet | wet), after the day before; second
//      order, from 3 January, P(wet | dry, dry) or P(wet | dry, wet) (each x
//      year factor x month factor, at most 1) after a dry day, P(wet | wet,
//      dry) or P(wet | wet, wet) after a wet one, as the day before that was
//      dry or wet. On a wet day its amount follows at once (the month factor
//      does not scale amounts):
//   3. a wet day draws its variate (gamma: gammaDraw; mixture: one uniform30
//      choosing the component, then one uniform30 u giving -mean ln u); with a
//      generalized Pareto tail a variate above the month's tailFrom draws one
//      uniform30 w and becomes tailFrom + tailScale (w^-shape - 1) / shape
//      (-tailScale ln w for shape 0); it draws again, whole, while threshold +
//      factor x variate is above the limit, kMaxRedraws times at most: a day
//      that needs more makes the year's total not a number (the limit out of
//      reach of that year's amounts) and the rest of the year draws once per
//      wet day.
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

#include "core/calendar.h"
#include "core/random.h"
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

// A generalized Pareto excess of scale `scale` and shape `shape` from a
// uniform w on (0, 1): scale (w^-shape - 1) / shape, or -scale ln w for shape 0.
inline double paretoExcess(double scale, double shape, double w) {
    const double lw = std::log(w);
    return shape == 0.0 ? -scale * lw : scale * std::expm1(-shape * lw) / shape;
}

// One wet day's variate above the threshold, before the year factor; see the
// top of this file. Never fails.
template <class Stream>
inline double markovVariate(const MarkovMonth& month, const MarkovModel& p, Stream& st) {
    double v;
    if (p.family == AmountFamily::gamma) {
        v = month.scale * gammaDraw(st, month.shape);
    } else {
        const double mean = uniform30(st) < month.weight ? month.mean1 : month.mean2;
        v = -mean * std::log(uniform30(st));
    }
    if (p.tail == AmountTail::generalizedPareto && v > month.tailFrom)
        v = month.tailFrom + paretoExcess(month.tailScale, p.tailShape, uniform30(st));
    return v;
}

// Amounts drawn in a row above a month's limit after which a day gives up:
// the candidate year is then out of reach of its limit (its total is not a
// number). A limit that one amount in a thousand meets is missed this often
// with odds of e^-1000.
inline constexpr long kMaxRedraws = 1'000'000;

// What one year of a series hands on to the next: the year factor's normal
// score under yearRho > 0. A fresh carry starts a series.
struct MarkovCarry {
    double yearScore = 0.0;
    bool started = false;
};

// The year factor of one candidate year (step 1 at the top of this file):
// 1 without a year factor. Never fails.
template <class Stream>
inline double markovYearFactor(const MarkovModel& p, Stream& st, MarkovCarry& carry) {
    if (!(p.yearCv > 0.0)) return 1.0;
    const double v = p.yearCv * p.yearCv;
    // A CV so small (below about 1e-154) that 1 / CV^2 is not a number a
    // gamma variate can have: the factor is 1, as for a CV of 0 (the gamma
    // draw would never end, its acceptance test not a number).
    if (!std::isfinite(1.0 / v)) return 1.0;
    if (!(p.yearRho > 0.0)) return gammaDraw(st, 1.0 / v) * v;
    const double z = normal30(st);
    carry.yearScore = carry.started
                          ? p.yearRho * carry.yearScore + std::sqrt(1.0 - p.yearRho * p.yearRho) * z
                          : z;
    carry.started = true;
    const double s2 = std::log1p(v);
    return std::exp(std::sqrt(s2) * carry.yearScore - 0.5 * s2);
}

// Simulates one candidate year of the markov model: writes its 365 daily amounts
// (mm, times `scale`) into `row` and returns the year's total, the float sum of
// the stored values in day order (not a number when a wet day found no amount
// within the month's limit in kMaxRedraws draws). `carry` comes from the year before in the
// series (a fresh one for its first year) and is handed on. The whole year is
// always computed, so the stream's use does not depend on `cutoff` (accepted
// for the accept loop's sake). Needs scale >= 0 and, where a limit is set, a
// limit above the threshold. Never fails.
template <class Stream>
float generateMarkovYear(const MarkovModel& p, float scale, float* row, Stream& st,
                         MarkovCarry& carry,
                         float cutoff = std::numeric_limits<float>::infinity()) {
    static_cast<void>(cutoff);
    const double factor = markovYearFactor(p, st, carry);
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
    bool outOfReach = false;
    auto wetDay = [&](const MarkovMonth& month, int k) {
        const double limit =
            month.limit > 0.0 ? month.limit : std::numeric_limits<double>::infinity();
        double amount;
        long draws = 0;
        do {
            amount = p.threshold + factor * markovVariate(month, p, st);
        } while (amount > limit && !outOfReach && ++draws < kMaxRedraws);
        if (amount > limit) {
            outOfReach = true;
            amount = std::numeric_limits<double>::quiet_NaN();
        }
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
    if (p.order == 2) {
        // 2 January after 1 January alone, then after the two days before:
        // the index is the day before's state plus twice the state before it.
        std::uint32_t after[12][4];
        for (int m = 0; m < 12; ++m) {
            const MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
            const double raise = factor * monthFactor[m];
            after[m][0] = wetThreshold(static_cast<float>(
                std::fmin(1.0, raise * static_cast<double>(x.pWetDryDry))));
            after[m][1] = wetThreshold(x.pWetWetDry);
            after[m][2] = wetThreshold(static_cast<float>(
                std::fmin(1.0, raise * static_cast<double>(x.pWetDryWet))));
            after[m][3] = wetThreshold(x.pWetWetWet);
        }
        int state = wet;
        if (st.next15() < (wet != 0 ? afterWet[0] : afterDry[0])) {
            wetDay(p.months[0], 1);
            state = 2 * state + 1;
        } else {
            row[1] = 0.0f;
            state = 2 * state;
        }
        int k = 2;
        for (int m = 0; m < 12; ++m) {
            const MarkovMonth& month = p.months[static_cast<std::size_t>(m)];
            for (const int end = monthStart(m) + kMonthLength[m]; k < end; ++k) {
                // state: bit 0 the day before, bit 1 the day before that.
                if (st.next15() >= after[m][state]) {
                    row[k] = 0.0f;
                    state = (state << 1) & 2;
                    continue;
                }
                wetDay(month, k);
                state = ((state << 1) & 2) | 1;
            }
        }
        return total;
    }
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

// The model of year `year` (0 ... years - 1) of a series of `years` years of
// a transient model: each month's chances and amount parameters and the year
// factor's CV at the share year / (years - 1) of the way from the model's own
// to its transientEnd's (a series of one year: the model's own). A model
// without a transientEnd is returned as it is. Never fails.
inline MarkovModel transientYear(const MarkovModel& p, int year, int years) {
    if (!p.transientEnd) return p;
    MarkovModel at = p;
    at.transientEnd.reset();
    if (years < 2 || year <= 0) return at;
    const double w = static_cast<double>(year) / (years - 1);
    const auto line = [w](double from, double to) { return from + w * (to - from); };
    const auto lineF = [w](float from, float to) {
        return static_cast<float>(static_cast<double>(from) +
                                  w * (static_cast<double>(to) - static_cast<double>(from)));
    };
    at.yearCv = line(p.yearCv, p.transientEnd->yearCv);
    for (std::size_t m = 0; m < at.months.size(); ++m) {
        MarkovMonth& x = at.months[m];
        const MarkovMonth& end = p.transientEnd->months[m];
        x.pWetDry = lineF(x.pWetDry, end.pWetDry);
        x.pWetWet = lineF(x.pWetWet, end.pWetWet);
        x.pWetDryDry = lineF(x.pWetDryDry, end.pWetDryDry);
        x.pWetDryWet = lineF(x.pWetDryWet, end.pWetDryWet);
        x.pWetWetDry = lineF(x.pWetWetDry, end.pWetWetDry);
        x.pWetWetWet = lineF(x.pWetWetWet, end.pWetWetWet);
        x.shape = line(x.shape, end.shape);
        x.scale = line(x.scale, end.scale);
        x.weight = line(x.weight, end.weight);
        x.mean1 = line(x.mean1, end.mean1);
        x.mean2 = line(x.mean2, end.mean2);
        x.tailFrom = line(x.tailFrom, end.tailFrom);
        x.tailScale = line(x.tailScale, end.tailScale);
        x.limit = line(x.limit, end.limit);
    }
    return at;
}

// One candidate year on its own: the first year of a series (a fresh carry).
// Never fails.
template <class Stream>
float generateMarkovYear(const MarkovModel& p, float scale, float* row, Stream& st,
                         float cutoff = std::numeric_limits<float>::infinity()) {
    MarkovCarry fresh;
    return generateMarkovYear(p, scale, row, st, fresh, cutoff);
}

}  // namespace rainseries
