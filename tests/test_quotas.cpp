/*
 * Checks how annual rainfall totals are sorted into ten 100 mm classes and how a quota counter
 * accepts or rejects years by class. Each total offered is mapped to a class, and the counter
 * takes it while that class is open. Under the capped rule a class closes when its taken years
 * over the series length reach its share; under the stratified rule whole counts are fixed
 * beforehand from a point between 0 and 1, passed to reset before years are offered. The last test
 * generates full series under both rules and compares their mean with the model's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generation/quotas.h"
#include "generation/stations.h"
#include "rainseries/rainseries.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Offers `total` to `quotas` until it is rejected; returns how many were accepted.
int fillWith(QuotaCounter& quotas, float total) {
    // Ends only when the counter rejects the total, so it must not be given a counter that takes
    // all years.
    int n = 0;
    while (quotas.offer(total)) ++n;
    return n;
}

TEST(Quota, ClassTakesYearsUntilItsShareIsReached) {
    // A class stays open while taken / 30 is below its share: 8/30 = 0.267 is under 0.29, so a
    // ninth year enters. As a float 0.2 lies slightly above 0.2, so 6/30 is still below it and a
    // seventh year is taken.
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
    // Totals are cut toward zero, so -99.9 still lands in class 0 while -100 has no class.
    // 99.99999f and 999.99994f are the last floats below their boundaries.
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
        // For class 9 the cutoff is 1000 mm, which has no class, so -1 must pass as well as a
        // higher class.
        EXPECT_TRUE(annualClass(t) > h || annualClass(t) < 0) << h;
        EXPECT_EQ(annualClass(std::nextafter(t, 0.0f)), h) << h;
    }
    // With no class open the cutoff is 0, so no total from 0 up lies below it.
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

TEST(StratifiedQuota, CountsSumToTheYearsAndExpectTheShares) {
    // Shares that sum to 0.98: divided by their sum.
    const ClassTable table{{0.05f, 0.33f, 0.4f, 0.2f, 0, 0, 0, 0, 0, 0}};
    const int years = 30;
    std::array<double, 10> mean{};
    const int draws = 10000;
    // The points are midpoints of equal steps over 0 to 1, so the averages are the same on each
    // run and no random stream is needed.
    for (int i = 0; i < draws; ++i) {
        const std::array<int, 10> counts = stratifiedCounts(table, years, (i + 0.5) / draws);
        int sum = 0;
        for (std::size_t c = 0; c < 10; ++c) {
            // The expected years are about 1.53, 10.10, 12.24 and 6.12. Their whole parts sum to
            // 29, so one year is left over, and the point decides which class gets it.
            const double expected = table.shares[c] / table.sum() * years;
            ASSERT_TRUE(counts[c] == static_cast<int>(std::floor(expected)) ||
                        counts[c] == static_cast<int>(std::floor(expected)) + 1)
                << c << ": " << counts[c];
            sum += counts[c];
            mean[c] += static_cast<double>(counts[c]) / draws;
        }
        ASSERT_EQ(sum, years);
    }
    for (std::size_t c = 0; c < 10; ++c)
        EXPECT_NEAR(mean[c], table.shares[c] / table.sum() * years, 1e-3) << c;
    // A table that checks nothing fixes nothing.
    for (const int n : stratifiedCounts(ClassTable::noCheck(), years, 0.5)) EXPECT_EQ(n, years);
}

TEST(StratifiedQuota, FillsTheDrawnCountsAndWithoutATableTakesEveryYear) {
    const ClassTable table{{0, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0}};
    QuotaCounter quotas(table, 5, QuotaRule::stratified);
    ASSERT_TRUE(quotas.stratified());
    quotas.reset(0.25);  // 2.5 each: the point 0.25 falls in class 1's half
    EXPECT_EQ(fillWith(quotas, 150.0f), 3);
    EXPECT_EQ(fillWith(quotas, 250.0f), 2);
    EXPECT_FALSE(quotas.offer(50.0f));
    // Resetting also empties the counts. At 0.75 the odd year goes to class 2, which leaves class
    // 1 with two.
    quotas.reset(0.75);
    EXPECT_EQ(fillWith(quotas, 150.0f), 2);
    EXPECT_EQ(quotas.cutoff(), classCutoff(2));
    // Without a table the stratified rule takes every year, 1000 mm or more
    // too; the capped rule rejects those.
    QuotaCounter all(ClassTable::noCheck(), 5, QuotaRule::stratified);
    EXPECT_TRUE(all.takesAll());
    EXPECT_TRUE(all.offer(1500.0f));
    EXPECT_TRUE(all.offer(250.0f));
    // The 1500 mm year was accepted but belongs to no class; the 250 mm year is the one counted
    // here.
    EXPECT_EQ(all.counts()[2], 1);
    EXPECT_EQ(all.cutoff(), std::numeric_limits<float>::infinity());
    EXPECT_FALSE(QuotaCounter(ClassTable::noCheck(), 5).offer(1500.0f));
}

// The mean annual total of many series under a class table: the stratified
// rule gives the model's mean given the table (each class's mean over the
// model's years in it, weighted by its share); the capped rule need not.
TEST(StratifiedQuota, ManySeriesHaveTheModelsMeanGivenTheTable) {
    MarkovModel p;
    p.family = AmountFamily::gamma;
    p.yearCv = 0.3;
    for (MarkovMonth& m : p.months) {
        m.pWetDry = 0.12f;
        m.pWetWet = 0.4f;
        m.shape = 0.8;
        m.scale = 4.0;
    }
    Station station;
    station.code = "strat";
    station.name = "stratified";
    station.model = p;
    // The table of a record of 60 years of the model, as a fit makes it.
    const std::vector<float> record = sampleYears(station, 60, 101);
    ClassTable table;
    table.shares.fill(0.0f);
    for (int y = 0; y < 60; ++y) {
        float total = 0.0f;
        for (int k = 0; k < kDaysPerYear; ++k)
            total += record[static_cast<std::size_t>(y) * static_cast<std::size_t>(kDaysPerYear) +
                            static_cast<std::size_t>(k)];
        const int c = annualClass(total);
        ASSERT_GE(c, 0);
        table.shares[static_cast<std::size_t>(c)] += 1.0f / 60.0f;
    }
    // The model's mean in each class, from 20,000 of its years.
    const std::vector<float> sample = sampleYears(station, 20000, 202);
    std::array<double, 10> sum{}, count{};
    for (int y = 0; y < 20000; ++y) {
        float total = 0.0f;
        for (int k = 0; k < kDaysPerYear; ++k) total += sample[static_cast<std::size_t>(y) * kDaysPerYear + static_cast<std::size_t>(k)];
        const int c = annualClass(total);
        // Years without a class are left out, since the table gives them no share.
        if (c < 0) continue;
        sum[static_cast<std::size_t>(c)] += total;
        count[static_cast<std::size_t>(c)] += 1.0;
    }
    double conditional = 0.0;
    for (std::size_t c = 0; c < 10; ++c)
        if (table.shares[c] > 0.0f) {
            // Guards the division below and keeps a class mean from resting on a handful of years.
            ASSERT_GT(count[c], 10.0) << c;
            conditional += table.shares[c] / table.sum() * sum[c] / count[c];
        }
    const auto meanOf = [&](QuotaRule rule) {
        Station s = station;
        // Both rules run with the same table, seed and 3000 years, so a difference between their
        // means comes from the rule.
        s.classes = table;
        s.quota = rule;
        GenerateOptions options;
        options.years = 30;
        options.series = 100;
        options.seed = 7;
        const Ensemble e = generate(s, options);
        double total = 0.0;
        for (int i = 0; i < e.series; ++i)
            for (const float t : e.annualTotals(i)) total += t;
        return total / (e.series * e.years);
    };
    const double stratified = meanOf(QuotaRule::stratified);
    const double capped = meanOf(QuotaRule::capped);
    EXPECT_NEAR(stratified / conditional, 1.0, 0.01)
        << "stratified " << stratified << ", capped " << capped << ", model " << conditional;
    // The capped ratio is recorded for the test report but not asserted, because that rule need
    // not reproduce the model's mean.
    RecordProperty("stratified_over_model", std::to_string(stratified / conditional));
    RecordProperty("capped_over_model", std::to_string(capped / conditional));
}

}  // namespace
