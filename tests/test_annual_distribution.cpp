/*
 * Checks the computed distribution of annual totals (class shares, mean and coefficient of
 * variation) against 100,000 simulated years from the same monthly parameters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fitting/annual_distribution.h"
#include "fitting/month_params.h"
#include "fitting/simulated_years.h"
#include "support/windhoek_target.h"

using namespace rainseries;

namespace {

TEST(AnnualDistribution, MatchesTheGenerator) {
    MonthlyParams p{};
    const DeriveTarget t = windhoekTarget();
    ASSERT_TRUE(monthParamsFor(t, 1.0, 1.2, 25.0, 0.6, p));
    double mean = 0.0, cv = 0.0;
    const ClassShares computed = annualDistribution(p, 1.2, mean, cv);
    const long n = 100000;
    const SimulatedYears sim = simulateYears(p, 1.2f, n, 17);
    for (std::size_t c = 0; c < 11; ++c) {
        SCOPED_TRACE(c);
        // Binomial standard error: a share of 0.1 gives 0.00095, hence a tolerance of about
        // 0.0044. The added 1e-4 leaves some tolerance where the computed share is 0.
        const double se = std::sqrt(computed[c] * (1.0 - computed[c]) / n);
        EXPECT_NEAR(sim.shares[c], computed[c], 4.5 * se + 1e-4);
    }
    EXPECT_NEAR(sim.mean / mean, 1.0, 0.01);
    EXPECT_NEAR(sim.cv / cv, 1.0, 0.03);
}

}  // namespace
