/*
 * Derives monthly parameters from the shared target at three settings, simulates 20000 years with
 * each and compares wet days and totals as ratios, so that one tolerance serves wet and dry months
 * alike; a last request must be refused.
 */
#include <gtest/gtest.h>

#include "fitting/month_params.h"
#include "fitting/simulated_years.h"
#include "support/windhoek_target.h"

using namespace rainseries;

namespace {

TEST(MonthParams, MeetWetDaysAndTotals) {
    const DeriveTarget t = windhoekTarget();
    const struct {
        double spread, cap, wet;
    } cases[] = {{0.0, 5.0, 1.0}, {0.8, 20.0, 1.0}, {2.0, 40.0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.spread << " " << c.cap << " " << c.wet);
        MonthlyParams p{};
        ASSERT_TRUE(monthParamsFor(t, 1.1, c.spread, c.cap, c.wet, p));
        const SimulatedYears sim = simulateYears(p, static_cast<float>(t.scale), 20000, 3, 1.0);
        for (const int m : {0, 2, 4, 10}) {
            SCOPED_TRACE(m);
            EXPECT_NEAR(sim.monthlyWet[m] / (c.wet * t.normals[m].wetDays), 1.0, 0.03);
            EXPECT_NEAR(sim.monthlyMean[m] / (1.1 * t.normals[m].total), 1.0, 0.05);
            const MonthParams& month = p[static_cast<std::size_t>(m)];
            // The spread is read from the parameters themselves and not from the simulated years,
            // so no sampling noise enters and the tolerance can be 1e-6 instead of a few per cent.
            EXPECT_NEAR(month.rateSd / month.rateMean, c.spread, 1e-6);
        }
    }
    // More wet days than days in the month cannot be had.
    DeriveTarget wet = t;
    wet.normals[1] = {200.0, 28.0};
    MonthlyParams p{};
    EXPECT_FALSE(monthParamsFor(wet, 1.0, 2.5, 10.0, 1.0, p));
}

}  // namespace
