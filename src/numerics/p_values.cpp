#include "numerics/p_values.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/binomial.hpp>

namespace rainseries {

double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

double normalP(double observed, double expected, double variance) {
    if (variance > 0) return twoSidedNormalP((observed - expected) / std::sqrt(variance));
    return std::fabs(observed - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)) ? 1.0 : 0.0;
}

double binomialTwoSidedP(long k, long n, double p) {
    if (!(p > 0.0)) return k == 0 ? 1.0 : 0.0;
    if (!(p < 1.0)) return k == n ? 1.0 : 0.0;
    const boost::math::binomial_distribution<double> trials(static_cast<double>(n), p);
    const auto successes = static_cast<double>(k);
    // The tail on k's side of the mean, k itself included.
    const double tail = successes <= static_cast<double>(n) * p
                            ? boost::math::cdf(trials, successes)
                            : (k == 0 ? 1.0 : boost::math::cdf(boost::math::complement(trials, successes - 1.0)));
    return std::min(1.0, 2.0 * tail);
}

}  // namespace rainseries
