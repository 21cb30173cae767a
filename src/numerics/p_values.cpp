#include "numerics/p_values.h"

#include <algorithm>
#include <cmath>

namespace rainseries {

double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

double normalP(double observed, double expected, double variance) {
    if (variance > 0) return twoSidedNormalP((observed - expected) / std::sqrt(variance));
    return std::fabs(observed - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)) ? 1.0 : 0.0;
}

double binomialTwoSidedP(long k, long n, double p) {
    if (!(p > 0.0)) return k == 0 ? 1.0 : 0.0;
    if (!(p < 1.0)) return k == n ? 1.0 : 0.0;
    const double q = 1.0 - p;
    const double logPmf =
        std::lgamma(static_cast<double>(n) + 1.0) - std::lgamma(static_cast<double>(k) + 1.0) -
        std::lgamma(static_cast<double>(n - k) + 1.0) + static_cast<double>(k) * std::log(p) +
        static_cast<double>(n - k) * std::log1p(-p);
    double term = std::exp(logPmf);
    double tail = 0.0;
    if (static_cast<double>(k) <= static_cast<double>(n) * p) {
        // P(X <= k), from k downwards: pmf(j-1) = pmf(j) j q / ((n - j + 1) p).
        for (long j = k; j >= 0; --j) {
            tail += term;
            if (term < 1e-17 * tail || j == 0) break;
            term *= static_cast<double>(j) * q / (static_cast<double>(n - j + 1) * p);
        }
    } else {
        // P(X >= k), from k upwards: pmf(j+1) = pmf(j) (n - j) p / ((j + 1) q).
        for (long j = k; j <= n; ++j) {
            tail += term;
            if (term < 1e-17 * tail || j == n) break;
            term *= static_cast<double>(n - j) * p / (static_cast<double>(j + 1) * q);
        }
    }
    return std::min(1.0, 2.0 * tail);
}

}  // namespace rainseries
