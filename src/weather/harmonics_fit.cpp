#include <Eigen/Dense>

#include <vector>

#include "weather/harmonics.h"

namespace rainseries {

bool fitHarmonicGroups(std::span<const int> days, std::span<const double> factors,
                       std::span<const double> values, std::span<Harmonics> out) {
    const std::size_t groups = out.size();
    const std::size_t columns = groups * kHarmonicTerms;
    std::size_t n = 0;
    for (const double v : values) n += std::isnan(v) ? 0 : 1;
    if (n < 4 * columns) return false;
    Eigen::MatrixXd design(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(columns));
    Eigen::VectorXd y(static_cast<Eigen::Index>(n));
    Eigen::Index row = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) continue;
        const Harmonics terms = harmonicTerms(days[i]);
        for (std::size_t g = 0; g < groups; ++g)
            for (std::size_t t = 0; t < kHarmonicTerms; ++t)
                design(row, static_cast<Eigen::Index>(g * kHarmonicTerms + t)) =
                    factors[i * groups + g] * terms[t];
        y(row++) = values[i];
    }
    const Eigen::VectorXd c = design.colPivHouseholderQr().solve(y);
    for (std::size_t g = 0; g < groups; ++g)
        for (std::size_t t = 0; t < kHarmonicTerms; ++t)
            out[g][t] = c(static_cast<Eigen::Index>(g * kHarmonicTerms + t));
    return true;
}

bool fitHarmonics(std::span<const int> days, std::span<const double> values, Harmonics& out) {
    const std::vector<double> ones(values.size(), 1.0);
    return fitHarmonicGroups(days, ones, values, std::span<Harmonics>(&out, 1));
}

}  // namespace rainseries
