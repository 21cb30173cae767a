#include "fitting/simulated_years.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/calendar.h"
#include "generation/quotas.h"
#include "core/random.h"
#include "generation/classic_model.h"

namespace rainseries {

SimulatedYears simulateYears(const MonthlyParams& params, float scale, long count,
                             std::uint64_t seed, double wetThreshold) {
    SimulatedYears s;
    s.shares.assign(11, 0.0);
    RandomStream st;
    st.seed(seed);
    std::vector<float> row(kDaysPerYear);
    double sum = 0.0, sumSq = 0.0;
    for (long y = 0; y < count; ++y) {
        const float total = generateYear(params, scale, row.data(), st);
        const int c = annualClass(total);
        s.shares[c < 0 ? 10 : static_cast<std::size_t>(c)] += 1.0;
        sum += static_cast<double>(total);
        sumSq += static_cast<double>(total) * static_cast<double>(total);
        for (int m = 0; m < 12; ++m) {
            for (int d = 0; d < kMonthLength[m]; ++d) {
                const auto v =
                    static_cast<double>(row[static_cast<std::size_t>(monthStart(m)) + static_cast<std::size_t>(d)]);
                s.monthlyMean[m] += v;
                if (v >= wetThreshold) s.monthlyWet[m] += 1.0;
            }
        }
    }
    const auto n = static_cast<double>(count);
    for (double& v : s.shares) v /= n;
    for (int m = 0; m < 12; ++m) {
        s.monthlyMean[m] /= n;
        s.monthlyWet[m] /= n;
    }
    s.mean = sum / n;
    const double variance = std::max(sumSq / n - s.mean * s.mean, 0.0);
    s.cv = s.mean > 0.0 ? std::sqrt(variance) / s.mean : 0.0;
    return s;
}

}  // namespace rainseries
