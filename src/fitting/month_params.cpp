#include "fitting/month_params.h"

#include <cmath>
#include <cstdint>

#include <boost/math/tools/roots.hpp>

#include "generation/rate_model.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

// Finds the rateMean at which the expected amount of a wet-drawn day divided by
// the probability that it reaches the threshold t (the monthly total per wet
// day of the normals) equals `amount`, for rateSd = spread x rateMean and the
// bound rainMax. That ratio falls from rainMax as rateMean grows from 0; with a
// rate spread it reaches a minimum and rises again (only rates near 0 then give
// days at or above t, while the drizzle of all the others adds up), so the
// root on the falling side is taken. Returns false when there is none.
bool solveRateMean(double amount, double t, double spread, double rainMax, double& mean) {
    const auto h = [&](double lm) {
        const double mu = std::exp(lm);
        const double perWetDay =
            boundedMeanAmount(mu, spread * mu, rainMax) / exceedance(t, mu, spread * mu);
        return std::log(perWetDay / amount);
    };
    // A bracket [a, b] with h(a) > 0 > h(b), stepping up from rates far too small.
    double a = std::log(1.0 / amount) - 1.0;
    double fa = h(a);
    for (int i = 0; i < 30 && !(fa > 0.0); ++i) a -= 1.0, fa = h(a);
    if (!(fa > 0.0)) return false;
    double b = a, fb = fa;
    for (int i = 0;; ++i) {
        const double next = h(b + 0.5);
        if (i == 80 || !(next < fb)) return false;  // past the minimum without a root
        b += 0.5;
        fb = next;
        if (fb < 0.0) break;
        a = b;
    }
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(
        h, a, b, fa, fb, boost::math::tools::eps_tolerance<double>(48), iterations);
    const double logMean = 0.5 * (root.first + root.second);
    if (iterations >= 200 && !(std::fabs(h(logMean)) < 1e-8)) return false;
    mean = std::exp(logMean);
    return true;
}

}  // namespace

bool monthParamsFor(const DeriveTarget& target, double level, double spread, double capFactor,
                    double wetFactor, MonthlyParams& params) {
    const double t = target.threshold / target.scale;  // the threshold before scaling
    for (int m = 0; m < 12; ++m) {
        const MonthNormal& n = target.normals[m];
        if (!(n.total > 0.0) || !(n.wetDays > 0.0)) {
            params[static_cast<std::size_t>(m)] = {0.0f, 1.0f, 0.0f, 0.0f};
            continue;
        }
        const double wetDays = wetFactor * n.wetDays;
        const double amount = level * n.total / target.scale / wetDays;  // per wet day
        if (!(amount > t)) return false;
        // Where the spread and the bound cannot give the wanted amount per wet
        // day (see solveRateMean), the month's bound is lowered until they can.
        double rainMax = capFactor * amount;
        double mean = 0.0;
        for (int attempt = 0; !solveRateMean(amount, t, spread, rainMax, mean); ++attempt) {
            if (attempt == 30) return false;
            rainMax = amount + 0.7 * (rainMax - amount);
        }
        const double pWet = wetDays / kMonthLength[m] / exceedance(t, mean, spread * mean);
        if (!(pWet <= 1.0)) return false;
        params[static_cast<std::size_t>(m)] = {static_cast<float>(pWet), static_cast<float>(mean),
                     static_cast<float>(spread * mean), static_cast<float>(rainMax)};
    }
    return true;
}

}  // namespace rainseries
