// The model's expected values: the bounded exponential's moments and the
// daily model against the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "checking/day_model.h"
#include "core/calendar.h"
#include "core/random.h"
#include "generation/classic_model.h"

using namespace rainseries;

namespace {

MonthParams month(float pWet, float rateMean, float rateSd, float rainMax) {
    return MonthParams{pWet, rateMean, rateSd, rainMax};
}

// k * integral_0^c t^(k-1) e^-t dt / c^k by Simpson's rule on 20000 panels: an
// independent way to the bounded exponential's moments.
double simpsonMoment(int k, double c) {
    const int n = 20000;
    const double h = c / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = i * h;
        const double f = k * std::pow(t, k - 1) * std::exp(-t);
        sum += f * (i == 0 || i == n ? 1 : (i % 2 == 1 ? 4 : 2));
    }
    return sum * h / 3 / std::pow(c, k);
}

}  // namespace

TEST(BoundedExpMoment, AgreesWithDirectIntegrationOnBothSidesOfTheSeriesLimit) {
    for (const int k : {1, 2, 3, 4}) {
        for (const double c : {1e-3, 0.3, 0.999, 1.001, 2.5, 12.0, 40.0}) {
            EXPECT_NEAR(boundedExpMoment(k, c), simpsonMoment(k, c), 1e-9)
                << "k = " << k << ", c = " << c;
        }
        EXPECT_DOUBLE_EQ(boundedExpMoment(k, 0.0), 1.0) << "k = " << k;
    }
    // The unbounded limit: E[E^k] = k!, so the ratio falls like k! / c^k.
    EXPECT_NEAR(boundedExpMoment(2, 200.0) * 200.0 * 200.0, 2.0, 1e-12);
}

// The expectations of the daily model against the generator itself: many years
// of one month's parameters, the share of days above 0 and the first two
// moments of those days, within 4.5 standard errors.
struct ModelCase {
    const char* name;
    MonthParams params;
    float scale;
};

class DayModelAgainstGenerator : public ::testing::TestWithParam<ModelCase> {};

TEST_P(DayModelAgainstGenerator, SharesAndMomentsMatch) {
    const ModelCase& c = GetParam();
    MonthlyParams months{};
    std::fill(std::begin(months), std::end(months), c.params);
    RandomStream st;
    st.seed(424242);
    std::vector<float> row(kDaysPerYear);
    double positive = 0, sum = 0, sum2 = 0, days = 0;
    for (int y = 0; y < 3000; ++y) {
        generateYear(months, c.scale, row.data(), st);
        for (const float v : row) {
            days += 1;
            if (v > 0) {
                positive += 1;
                sum += v;
                sum2 += static_cast<double>(v) * v;
            }
        }
    }
    const DayModel d = dayModel(c.params, c.scale);
    ASSERT_TRUE(d.valid && d.hasMoments);
    const double share = positive / days;
    EXPECT_NEAR(share, d.pPositive, 4.5 * std::sqrt(d.pPositive * (1 - d.pPositive) / days));
    const double var1 = d.m[2] - d.m[1] * d.m[1];
    EXPECT_NEAR(sum / positive, d.m[1], 4.5 * std::sqrt(var1 / positive));
    const double var2 = d.m[4] - d.m[2] * d.m[2];
    EXPECT_NEAR(sum2 / positive, d.m[2], 4.5 * std::sqrt(var2 / positive));
    EXPECT_EQ(d.bound, c.scale * c.params.rainMax);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayModelAgainstGenerator,
    ::testing::Values(ModelCase{"TailBelowZero", month(0.4f, 0.12f, 0.06f, 40.0f), 1.3f},
                      ModelCase{"WideRateHighBound", month(0.3f, 0.05f, 0.04f, 2000.0f), 1.0f},
                      ModelCase{"NarrowRate", month(0.25f, 0.1f, 0.01f, 120.0f), 0.927f}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DayModel, FixedRateHasClosedForm) {
    const DayModel d = dayModel(month(0.5f, 0.2f, 0.0f, 30.0f), 1.5f);
    ASSERT_TRUE(d.hasMoments);
    EXPECT_EQ(d.pRatePos, 1.0);
    EXPECT_EQ(d.pWet, 0.5);
    const double c = 0.2f * 30.0;
    EXPECT_NEAR(d.m[1], 1.5 * (1 - std::exp(-c)) / static_cast<double>(0.2f), 1e-12);
}

TEST(DayModel, DaysThatCannotBeAboveZero) {
    struct Case {
        const char* what;
        MonthParams p;
        float scale;
        bool valid;
    };
    const Case cases[] = {
        {"rate always below 0", month(0.5f, -0.1f, 0.0f, 30.0f), 1.0f, true},
        {"rainMax 0", month(0.5f, 0.1f, 0.03f, 0.0f), 1.0f, true},
        {"scale 0", month(0.5f, 0.1f, 0.03f, 30.0f), 0.0f, true},
        {"pWet not a number", month(std::nanf(""), 0.1f, 0.03f, 30.0f), 1.0f, false},
        {"rainMax infinite", month(0.5f, 0.1f, 0.03f, INFINITY), 1.0f, false},
    };
    for (const Case& c : cases) {
        const DayModel d = dayModel(c.p, c.scale);
        EXPECT_EQ(d.valid, c.valid) << c.what;
        EXPECT_FALSE(d.hasMoments) << c.what;
        EXPECT_EQ(d.pPositive, 0.0) << c.what;
    }
    // pWet 0 leaves no wet day, but the amount of one is still known.
    const DayModel dry = dayModel(month(0.0f, 0.1f, 0.03f, 30.0f), 1.0f);
    EXPECT_EQ(dry.pPositive, 0.0);
    EXPECT_TRUE(dry.hasMoments);
}
