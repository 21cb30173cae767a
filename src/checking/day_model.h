// The model's expected values: moments of one month's daily value under the
// daily model, and of the annual total that sums them.
#pragma once

#include <array>

#include "formats/parameter_file.h"

namespace rainseries {

// Moments of one month's daily value under the daily model. A day is wet when
// pWet > u (u = r / 32768, so exactly wetThreshold(pWet) / 32768 of the stream
// integers make it wet); a wet day's value is scale * min(E / rate, rainMax) with
// E exponential(1) and rate ~ Normal(rateMean, rateSd), and 0 when the rate is
// below 0 (the amount would be negative).
struct DayModel {
    bool valid = false;       // false when a parameter is not finite: nothing is expected
    bool hasMoments = false;  // false when no wet day can have a value above 0
    double pWet = 0;          // share of stream integers that make a day wet
    double pRatePos = 0;      // P(rate >= 0): share of wet days whose value is above 0
    double pPositive = 0;     // pWet * pRatePos: probability that a day's value is above 0
    // m[k] = E[value^k | value > 0] for k = 1 ... 4 (m[0] = 1), when hasMoments.
    std::array<double, 5> m{1, 0, 0, 0, 0};
    float bound = 0;  // largest possible value: scale * rainMax in float
};

// E[min(E, c)^k] / c^k for E exponential(1), c >= 0 and k = 1 ... 4: the k-th
// moment of a wet-day amount bounded at rainMax, relative to rainMax^k, when
// c = rate * rainMax. Tends to 1 as c -> 0. Never fails for finite c >= 0.
double boundedExpMoment(int k, double c);

// The daily model of one month for the station scale factor `scale`. The
// moments integrate the bounded exponential's moments over the normal density of
// the rate on [max(0, mean - 12 sd), mean + 12 sd] by adaptive Gauss-Kronrod
// (7/15 points) quadrature to a relative tolerance of 1e-11; P(rate >= 0) comes
// from the complementary error function. Returns valid = false when a parameter
// is not finite, and hasMoments = false when no wet day can have a value above 0.
DayModel dayModel(const MonthParams& month, float scale);

// The annual total of a year of independent days: the sum over the months of
// kMonthLength days of each month's model.
struct AnnualModel {
    bool valid = false;     // false when a month is not valid or has no moments but wet days
    double mean = 0;        // expected annual total
    double variance = 0;    // its variance
    double cumulant4 = 0;   // its fourth cumulant
    double pAbove1000 = 0;  // P(total >= 1000 mm), normal approximation
};

// Sums the cumulants of the twelve months' daily values. Where the result is not
// valid (see AnnualModel::valid) mean, variance and cumulant4 hold the sums of
// the months that have moments, and pAbove1000 is 1 when that mean is 1000 or
// more and 0 otherwise. Never fails.
AnnualModel annualModel(const std::array<DayModel, 12>& months);

}  // namespace rainseries
