#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generation/quotas.h"
#include "generation/stations.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Offers `total` to `quotas` until it is rejected; returns how many were accepted.
int fillWith(QuotaCounter& quotas, float total) {
    int n = 0;
    while (quotas.offer(total)) ++n;
    return n;
}

TEST(Quota, ClassTakesYearsUntilItsShareIsReached) {
    const struct {
        float share;
        int taken;
    } cases[] = {{0.29f, 9}, {0.2f, 7}, {0.43f, 13}, {0.0f, 0}, {0.08f, 3}};
    for (const auto& c : cases) {
        QuotaCounter quotas(ClassTable{{0, 0, c.share, 0, 0, 0, 0, 0, 0, 0}}, 30);
        EXPECT_EQ(fillWith(quotas, 250.0f), c.taken) << c.share;
        EXPECT_EQ(quotas.counts()[2], c.taken);
        EXPECT_EQ(classQuota(c.share, 30), c.taken);
    }
    // A share of 1 takes every year that a series of 30 years offers.
    QuotaCounter full(catalogueStation(14).classes, 30);
    EXPECT_EQ(fillWith(full, 350.0f), 30);
}

TEST(Quota, ClassBoundaries) {
    const struct {
        float total;
        int cls;
    } cases[] = {
        {0.0f, 0},
        {99.99999f, 0},
        {100.0f, 1},
        {-99.9f, 0},
        {-100.0f, -1},
        {999.99994f, 9},
        {1000.0f, -1},
        {std::numeric_limits<float>::infinity(), -1},
        {-std::numeric_limits<float>::infinity(), -1},
        {std::numeric_limits<float>::quiet_NaN(), -1},
        {3e9f, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(annualClass(c.total), c.cls) << c.total;
        QuotaCounter quotas(ClassTable::noCheck(), 30);
        EXPECT_EQ(quotas.offer(c.total), c.cls >= 0) << c.total;
        int counted = 0;
        for (const int n : quotas.counts()) counted += n;
        EXPECT_EQ(counted, c.cls >= 0 ? 1 : 0) << c.total;
        if (c.cls >= 0) {
            EXPECT_EQ(quotas.counts()[static_cast<std::size_t>(c.cls)], 1) << c.total;
        }
    }
}

TEST(Quota, CutoffIsTheFirstTotalAboveTheHighestOpenClass) {
    for (int h = 0; h < 10; ++h) {
        const float t = classCutoff(h);
        EXPECT_TRUE(annualClass(t) > h || annualClass(t) < 0) << h;
        EXPECT_EQ(annualClass(std::nextafter(t, 0.0f)), h) << h;
    }
    EXPECT_EQ(classCutoff(-1), 0.0f);
    QuotaCounter gellap(catalogueStation(9).classes, 30);
    EXPECT_EQ(gellap.highestOpenClass(), 3);
    EXPECT_EQ(gellap.cutoff(), classCutoff(3));
    EXPECT_EQ(fillWith(gellap, 350.0f), 3);  // 3/30 >= 0.08: class 3 full
    EXPECT_EQ(gellap.highestOpenClass(), 2);
    EXPECT_EQ(gellap.openClassesText(), "0-100 mm, 100-200 mm, 200-300 mm");
    EXPECT_EQ(QuotaCounter(ClassTable::noCheck(), 30).highestOpenClass(), 9);
    QuotaCounter none(ClassTable{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 30);
    EXPECT_EQ(none.highestOpenClass(), -1);
    EXPECT_EQ(none.openClassesText(), "none");
}

}  // namespace
