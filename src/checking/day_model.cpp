#include "checking/day_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "core/calendar.h"
#include "generation/classic_model.h"

namespace rainseries {

namespace {

constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;

}  // namespace

double boundedExpMoment(int k, double c) {
    if (c < 1.0) {
        // k * sum_n (-c)^n / (n! (k + n)): the lower incomplete gamma function's series.
        double term = 1.0;
        double sum = 0.0;
        for (int n = 0; n < 30; ++n) {
            sum += term / (k + n);
            term *= -c / (n + 1);
        }
        return k * sum;
    }
    // k! (1 - e^-c sum_{j<k} c^j / j!) / c^k.
    double partial = 0.0;
    double term = 1.0;
    double factorial = 1.0;
    for (int j = 0; j < k; ++j) {
        partial += term;
        term *= c / (j + 1);
        factorial *= j + 1;
    }
    return factorial * (1.0 - std::exp(-c) * partial) / std::pow(c, k);
}

DayModel dayModel(const MonthParams& month, float scale) {
    DayModel d;
    const double mu = month.rateMean;
    const double sigma = std::fabs(static_cast<double>(month.rateSd));
    const double rainMax = month.rainMax;
    d.bound = scale * month.rainMax;
    if (!std::isfinite(month.pWet) || !std::isfinite(mu) || !std::isfinite(sigma) ||
        !std::isfinite(rainMax) || !std::isfinite(scale))
        return d;
    d.valid = true;
    d.pWet = static_cast<double>(wetThreshold(month.pWet)) / 32768.0;
    if (sigma == 0.0) {
        d.pRatePos = mu >= 0.0 ? 1.0 : 0.0;
    } else {
        d.pRatePos = 0.5 * std::erfc(-mu / (sigma * std::sqrt(2.0)));
    }
    // A value is above 0 only when the bounded amount and the scale are.
    if (!(rainMax > 0.0) || !(scale > 0.0f)) d.pRatePos = 0.0;
    d.pPositive = d.pWet * d.pRatePos;
    if (!(d.pRatePos > 0.0)) return d;

    const double s = scale;
    if (sigma == 0.0) {
        for (int k = 1; k <= 4; ++k)
            d.m[static_cast<std::size_t>(k)] =
                std::pow(s * rainMax, k) * boundedExpMoment(k, mu * rainMax);
        d.hasMoments = true;
        return d;
    }
    const double a = std::max(0.0, mu - 12.0 * sigma);
    const double b = mu + 12.0 * sigma;
    if (!(b > a)) return d;
    // rainMax^k E[min(E, c)^k] / c^k times the rate's density, k = 1 ... 4,
    // each by adaptive Gauss-Kronrod quadrature (15 points).
    double sk = 1.0;
    for (int k = 1; k <= 4; ++k) {
        const double rainMaxK = std::pow(rainMax, k);
        const auto f = [&](double rate) {
            const double z = (rate - mu) / sigma;
            const double density = std::exp(-0.5 * z * z) * kInvSqrt2Pi / sigma;
            return density * rainMaxK * boundedExpMoment(k, rate * rainMax);
        };
        const double integral =
            boost::math::quadrature::gauss_kronrod<double, 15>::integrate(f, a, b, 30, 1e-11);
        sk *= s;
        d.m[static_cast<std::size_t>(k)] = sk * integral / d.pRatePos;
    }
    d.hasMoments = true;
    return d;
}

AnnualModel annualModel(const std::array<DayModel, 12>& months) {
    AnnualModel a;
    a.valid = true;
    for (std::size_t m = 0; m < 12; ++m) {
        const DayModel& d = months[m];
        if (!d.valid) {
            a.valid = false;
            continue;
        }
        if (!d.hasMoments) {
            if (d.pPositive > 0.0) a.valid = false;
            continue;
        }
        // Cumulants of one day's value from its raw moments r1 ... r4.
        const double p = d.pPositive;
        const double r1 = p * d.m[1], r2 = p * d.m[2], r3 = p * d.m[3], r4 = p * d.m[4];
        const double k2 = r2 - r1 * r1;
        const double k4 =
            r4 - 4 * r3 * r1 - 3 * r2 * r2 + 12 * r2 * r1 * r1 - 6 * r1 * r1 * r1 * r1;
        a.mean += kMonthLength[m] * r1;
        a.variance += kMonthLength[m] * k2;
        a.cumulant4 += kMonthLength[m] * k4;
    }
    a.pAbove1000 = a.valid && a.variance > 0
                       ? 0.5 * std::erfc((1000.0 - a.mean) / std::sqrt(2.0 * a.variance))
                       : (a.mean >= 1000.0 ? 1.0 : 0.0);
    return a;
}

}  // namespace rainseries
