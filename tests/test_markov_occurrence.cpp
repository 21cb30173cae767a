// The chances of a wet day from the counts of a record, and the order chosen.
#include "fitting/markov_occurrence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "generation/markov_model.h"
#include "core/random.h"

namespace rainseries {
namespace {

// `years` years of a chain with these chances in every month, as a record.
DailyRecord recordOf(const MarkovModel& p, int years, std::uint64_t seed) {
    DailyRecord r;
    RandomStream st(seed);
    MarkovCarry carry;
    float row[kDaysPerYear];
    for (int y = 0; y < years; ++y) {
        generateMarkovYear(p, 1.0f, row, st, carry);
        r.yearLabels.push_back(1900 + y);
        for (const float v : row) r.values.push_back(v);
    }
    return r;
}

MarkovModel chain(float dryDry, float dryWet, float wetDry, float wetWet) {
    MarkovModel p;
    p.family = AmountFamily::gamma;
    p.order = 2;
    for (MarkovMonth& m : p.months) {
        m.pWetDry = dryDry;
        m.pWetWet = wetDry;
        m.pWetDryDry = dryDry;
        m.pWetDryWet = dryWet;
        m.pWetWetDry = wetDry;
        m.pWetWetWet = wetWet;
    }
    return p;
}

TEST(MarkovOccurrence, CountsPairsAndTriplesByTheMonthOfTheDay) {
    DailyRecord r;
    r.yearLabels = {2000, 2001, 2003};  // 2003 follows no year
    r.values.assign(std::size_t{3} * 365, 0.0);
    r.values[364] = 1.0;        // 31 December 2000 wet
    r.values[365] = 1.0;        // 1 January 2001 wet after it
    r.values[366] = 0.0;        // 2 January dry after (wet, wet)
    r.values[std::size_t{2} * 365] = 1.0;  // 1 January 2003: no day before
    r.values[400] = std::nan("");  // a missing day breaks pairs
    const TransitionCounts c = countTransitions(r, 0.1);
    EXPECT_EQ(c.pairs[0][1], 3);     // 1 and 2 January 2001, 2 January 2003
    EXPECT_EQ(c.wetAfter[0][1], 1);  // 1 January 2001
    EXPECT_EQ(c.triples[0][3], 1);   // 2 January: after (wet, wet)
    EXPECT_EQ(c.wetAfterTwo[0][3], 0);
    long pairs = 0;
    for (const auto& m : c.pairs) pairs += m[0] + m[1];
    // 1094 days after their first; 2003's first day and the missing day and the
    // day after it have no observed day before.
    EXPECT_EQ(pairs, 3 * 365 - 1 - 1 - 2);
}

TEST(MarkovOccurrence, TheCriterionFindsTheOrderOfTheChain) {
    // A first-order chain; one whose day before last shifts the odds alike
    // every month; one whose second order differs from month to month.
    const DailyRecord first = recordOf(chain(0.15f, 0.15f, 0.45f, 0.45f), 60, 3);
    const OccurrenceFit a = fitOccurrence(countTransitions(first, 0.1));
    EXPECT_EQ(a.chosen, kFirstOrder);
    EXPECT_EQ(a.order, 1);
    EXPECT_NEAR(a.months[5].pWetWet, 0.45, 4.0 * a.se[5].pWetWet);

    const DailyRecord shared = recordOf(chain(0.12f, 0.2f, 0.5f, 0.35f), 60, 4);
    const OccurrenceFit b = fitOccurrence(countTransitions(shared, 0.1));
    EXPECT_EQ(b.chosen, kSharedSecond);
    EXPECT_EQ(b.order, 2);
    // log-odds shifts: after dry ln(0.2/0.8) - ln(0.12/0.88) = 0.606; after wet
    // ln(0.35/0.65) - ln(0.5/0.5) = -0.619.
    EXPECT_NEAR(b.shift[0], 0.606, 3.0 * b.shiftSe[0]);
    EXPECT_NEAR(b.shift[1], -0.619, 3.0 * b.shiftSe[1]);
    EXPECT_NEAR(b.months[2].pWetWetWet, 0.35, 3.0 * b.se[2].pWetWetWet);

    MarkovModel p = chain(0.12f, 0.2f, 0.5f, 0.35f);
    for (std::size_t m = 0; m < 12; m += 2) {  // every other month the other way round
        p.months[m].pWetDryWet = 0.06f;
        p.months[m].pWetWetWet = 0.65f;
    }
    const OccurrenceFit c = fitOccurrence(countTransitions(recordOf(p, 60, 5), 0.1));
    EXPECT_EQ(c.chosen, kFullSecond);
    EXPECT_NEAR(c.months[0].pWetWetWet, 0.65, 3.0 * c.se[0].pWetWetWet);
    for (const OccurrenceFit* f : {&a, &b, &c})
        for (const double bic : f->bic) EXPECT_GE(bic, f->bic[f->chosen]);
}

}  // namespace
}  // namespace rainseries
