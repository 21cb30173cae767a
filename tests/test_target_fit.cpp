#include <gtest/gtest.h>

#include <string>

#include "fitting/quota_measurement.h"
#include "fitting/target_fit.h"
#include "support/windhoek_target.h"

using namespace rainseries;

namespace {

TEST(TargetFit, DerivedParametersFollowTheTable) {
    const DeriveTarget t = windhoekTarget();
    DeriveResult r;
    std::string problem;
    ASSERT_TRUE(deriveParams(t, r, problem)) << problem;
    EXPECT_NEAR(r.predictedMean, 378.0, 378.0 * 0.02);
    // Every class of the table is reached, none far below its share.
    EXPECT_LT(longRunCandidates(t.table, r.predicted), 3.0);
    for (int c = 0; c < 10; ++c)
        EXPECT_NEAR(r.predicted[static_cast<std::size_t>(c)],
                    t.table.shares[static_cast<std::size_t>(c)], 0.06);

    // Failures: shares that do not add up, and a month whose rain is all below the threshold.
    DeriveTarget bad = t;
    bad.table.shares[3] = 0.9f;
    EXPECT_FALSE(deriveParams(bad, r, problem));
    EXPECT_NE(problem.find("add up to"), std::string::npos) << problem;
    bad = t;
    bad.threshold = 20.0;
    EXPECT_FALSE(deriveParams(bad, r, problem));
    EXPECT_NE(problem.find("not above the wet-day threshold"), std::string::npos) << problem;
}

}  // namespace
