// The model expectations and tests of rainseries-check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "rainseries/generation/year_model.h"
#include "rainseries/generation/quotas.h"
#include "rainseries/checking/report_pictures.h"
#include "rainseries/generation/random.h"
#include "rainseries/checking/check.h"

using namespace rainseries;

namespace {

MonthParams month(float pWet, float rateMean, float rateSd, float rainMax) {
    return MonthParams{pWet, rateMean, rateSd, rainMax};
}

// k * integral_0^c t^(k-1) e^-t dt / c^k by Simpson's rule on 20000 panels: an
// independent way to the bounded exponential's moments.
double simpsonMoment(int k, double c) {
    // Simpson's rule needs an even number of panels; an odd n would give the last points the wrong
    // weights.
    const int n = 20000;
    const double h = c / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = i * h;
        // At t = 0 with k = 1 this relies on pow(0, 0) being 1, which makes the integrand start at
        // 1.
        const double f = k * std::pow(t, k - 1) * std::exp(-t);
        // The weights run 1, 4, 2, 4, ..., 2, 4, 1: the end points count once, odd points four
        // times and inner even points twice.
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
        // The limit for c = 0 has a check of its own because simpsonMoment would divide 0 by 0
        // there. For small c the integral is about c^k / k, so the ratio tends to 1.
        EXPECT_DOUBLE_EQ(boundedExpMoment(k, 0.0), 1.0) << "k = " << k;
    }
    // The unbounded limit: E[E^k] = k!, so the ratio falls like k! / c^k.
    EXPECT_NEAR(boundedExpMoment(2, 200.0) * 200.0 * 200.0, 2.0, 1e-12);
}

// The expectations of the daily model against the generator itself: many years
// of one month's parameters, the share of days above 0 and the first two
// moments of those days, within 4.5 standard errors.
struct ModelCase {
    // Becomes the suffix of the generated test's name, so it may hold only letters and digits and
    // must differ between cases.
    const char* name;
    MonthParams params;
    float scale;
};

class DayModelAgainstGenerator : public ::testing::TestWithParam<ModelCase> {};

TEST_P(DayModelAgainstGenerator, SharesAndMomentsMatch) {
    const ModelCase& c = GetParam();
    MonthParams months[12];
    // With the same parameters in all twelve months every day of the year follows one
    // distribution, so all 3000 * 365 = 1095000 days can be pooled.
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
                // Widened before multiplying, so the square is not rounded to float before it
                // enters the sum.
                sum2 += static_cast<double>(v) * v;
            }
        }
    }
    const DayModel d = dayModel(c.params, c.scale);
    ASSERT_TRUE(d.valid && d.hasMoments);
    const double share = positive / days;
    // The number of days above 0 is treated as binomial, which gives the share a standard error of
    // sqrt(p (1 - p) / days).
    EXPECT_NEAR(share, d.pPositive, 4.5 * std::sqrt(d.pPositive * (1 - d.pPositive) / days));
    // m[k] is the mean of the k-th power of the amount on days above 0. The variance of v is
    // therefore m[2] - m[1]^2, and that of v^2 below needs m[4], although only the first two
    // moments are compared.
    const double var1 = d.m[2] - d.m[1] * d.m[1];
    EXPECT_NEAR(sum / positive, d.m[1], 4.5 * std::sqrt(var1 / positive));
    const double var2 = d.m[4] - d.m[2] * d.m[2];
    EXPECT_NEAR(sum2 / positive, d.m[2], 4.5 * std::sqrt(var2 / positive));
    EXPECT_EQ(d.bound, c.scale * c.params.rainMax);
}

// The cases differ in how far a rate of 0 lies from the mean rate: 2 standard deviations (0.12 /
// 0.06), 1.25 (0.05 / 0.04) and 10 (0.1 / 0.01). The first two therefore leave a real share of
// rates below 0, the last practically none.
INSTANTIATE_TEST_SUITE_P(
    Cases, DayModelAgainstGenerator,
    ::testing::Values(ModelCase{"TailBelowZero", month(0.4f, 0.12f, 0.06f, 40.0f), 1.3f},
                      ModelCase{"WideRateHighBound", month(0.3f, 0.05f, 0.04f, 2000.0f), 1.0f},
                      ModelCase{"NarrowRate", month(0.25f, 0.1f, 0.01f, 120.0f), 0.927f}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DayModel, FixedRateHasClosedForm) {
    // A standard deviation of 0 gives each wet day the rate 0.2, so the amount is one exponential
    // capped at 30. Here c = 0.2 * 30 = 6 and the scaled mean is 1.5 * (1 - e^-6) / 0.2, about
    // 7.48.
    const DayModel d = dayModel(month(0.5f, 0.2f, 0.0f, 30.0f), 1.5f);
    ASSERT_TRUE(d.hasMoments);
    EXPECT_EQ(d.pRatePos, 1.0);
    EXPECT_EQ(d.pWet, 0.5);
    const double c = 0.2f * 30.0;
    // The divisor is the float 0.2f widened, not the double 0.2: the two differ by about 1.5e-8 of
    // their value, far more than the tolerance of 1e-12 allows.
    EXPECT_NEAR(d.m[1], 1.5 * (1 - std::exp(-c)) / static_cast<double>(0.2f), 1e-12);
}

// Keeps two outcomes apart: usable parameters that merely give no amount above 0 stay valid
// without moments, while parameters that are not finite make the model invalid. pPositive is 0 in
// both.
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

TEST(BinomialTwoSidedP, MatchesTheSumOfThePmf) {
    const long n = 40;
    const double p = 0.3;
    std::vector<double> pmf(n + 1);
    // Each probability is built from logarithms, with lgamma(41) = log(40!), so the factorials
    // themselves are never formed.
    for (int j = 0; j <= n; ++j)
        pmf[static_cast<std::size_t>(j)] =
            std::exp(std::lgamma(41.0) - std::lgamma(j + 1.0) - std::lgamma(41.0 - j) +
                     j * std::log(p) + (40 - j) * std::log(1 - p));
    for (long k = 0; k <= n; ++k) {
        // Both tails include k itself, so together they exceed 1 and twice the smaller one can
        // too. At k = 12, the mean of 40 * 0.3, each tail is above one half and the result is
        // capped at 1.
        double low = 0, high = 0;
        for (long j = 0; j <= k; ++j) low += pmf[static_cast<std::size_t>(j)];
        for (long j = k; j <= n; ++j) high += pmf[static_cast<std::size_t>(j)];
        const double want = std::min(1.0, 2 * std::min(low, high));
        // The absolute part of the tolerance takes over in the far tail: at k = 40 the expected
        // value is 2 * 0.3^40, about 2e-21, where a relative limit alone would be too strict.
        EXPECT_NEAR(binomialTwoSidedP(k, n, p), want, 1e-12 + 1e-9 * want) << "k = " << k;
    }
    // With p at 0 or 1 only one count is possible: that count must give exactly 1 and its
    // neighbour exactly 0, where a formula using log(p) or log(1 - p) would meet log(0).
    EXPECT_EQ(binomialTwoSidedP(0, 100, 0.0), 1.0);
    EXPECT_EQ(binomialTwoSidedP(1, 100, 0.0), 0.0);
    EXPECT_EQ(binomialTwoSidedP(100, 100, 1.0), 1.0);
    EXPECT_EQ(binomialTwoSidedP(99, 100, 1.0), 0.0);
    // Far in a tail of a large sample.
    EXPECT_LT(binomialTwoSidedP(26000, 100000, 0.25), 1e-10);
}

TEST(SpellAtLeastProbability, CertainYears) {
    std::vector<double> allWet(kDaysPerYear, 1.0), allDry(kDaysPerYear, 0.0);
    // Every day wet: one spell of 365 days that starts on 1 January (Dec-Feb).
    EXPECT_EQ(spellAtLeastProbability(allWet, true, 0, 365), 1.0);
    // A spell belongs to the season of its first day only. This one runs through March to May but
    // began on 1 January, so even a length of 1 is not reached for season 1.
    EXPECT_EQ(spellAtLeastProbability(allWet, true, 1, 1), 0.0);
    EXPECT_EQ(spellAtLeastProbability(allWet, false, 0, 1), 0.0);
    EXPECT_EQ(spellAtLeastProbability(allDry, false, 0, 365), 1.0);
    // Only March wet: a spell of exactly 31 days in Mar-May, and a dry spell of
    // 59 days from 1 January and one of 275 days from 1 April.
    std::vector<double> march(kDaysPerYear, 0.0);
    // Days count from 0, so 1 March is 31 + 28 = 59 and 1 April is 90. The dry spell after March
    // then has 365 - 90 = 275 days.
    for (int k = 59; k < 90; ++k) march[static_cast<std::size_t>(k)] = 1.0;
    EXPECT_EQ(spellAtLeastProbability(march, true, 1, 31), 1.0);
    EXPECT_EQ(spellAtLeastProbability(march, true, 1, 32), 0.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 0, 59), 1.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 0, 60), 0.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 1, 275), 1.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 1, 276), 0.0);
}

TEST(SpellAtLeastProbability, AgreesWithSimulatedYears) {
    // Wet days with a share that changes by month; simulated with a generator of
    // its own, 40000 years.
    std::vector<double> p(kDaysPerYear);
    int k = 0;
    for (int m = 0; m < 12; ++m)
        for (int d = 0; d < monthLength[m]; ++d)
            p[static_cast<std::size_t>(k++)] = 0.15 + 0.05 * (m % 6);
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int years = 40000;
    int hitsWet = 0, hitsDry = 0;
    for (int y = 0; y < years; ++y) {
        int run = 0, start = 0;
        bool runWet = false, hitWet = false, hitDry = false;
        // Goes one step past 31 December: that extra step never extends a run, so a spell still
        // open at the end of the year is closed and judged like the others. No random number is
        // drawn for it.
        for (int day = 0; day <= kDaysPerYear; ++day) {
            const bool wet = day < kDaysPerYear && u(gen) < p[static_cast<std::size_t>(day)];
            if (day < kDaysPerYear && run > 0 && wet == runWet) {
                ++run;
                continue;
            }
            if (run > 0) {
                int m = 0;
                for (int first = 0; first + monthLength[m] <= start; first += monthLength[m]) ++m;
                const bool mayMarch = m >= 2 && m <= 4;  // Mar-May
                // The lengths 4 and 20 must match those passed to spellAtLeastProbability below.
                // The flags stay set for the rest of the year, so a year with several such spells
                // counts once.
                if (runWet && mayMarch && run >= 4) hitWet = true;
                if (!runWet && mayMarch && run >= 20) hitDry = true;
            }
            run = 1;
            runWet = wet;
            start = day;
        }
        hitsWet += hitWet;
        hitsDry += hitDry;
    }
    const double wantWet = spellAtLeastProbability(p, true, 1, 4);
    const double wantDry = spellAtLeastProbability(p, false, 1, 20);
    EXPECT_NEAR(hitsWet / double(years), wantWet, 4.5 * std::sqrt(wantWet * (1 - wantWet) / years));
    EXPECT_NEAR(hitsDry / double(years), wantDry, 4.5 * std::sqrt(wantDry * (1 - wantDry) / years));
}

namespace {

// A series made with the library's generator from `months`, without quotas.
CheckInput generatedInput(const MonthParams (&months)[12], int years, std::uint64_t seed) {
    CheckInput in;
    std::copy(std::begin(months), std::end(months), in.months);
    RandomStream st;
    st.seed(seed);
    std::vector<float> values;
    std::vector<float> row(kDaysPerYear);
    // Counts accepted values rather than attempts, so rejected years are replaced by further draws
    // and the series ends up with exactly `years` whole years.
    while (static_cast<int>(values.size()) < years * kDaysPerYear) {
        const float total = generateYear(months, 1.0f, row.data(), st);
        if (annualClass(total) < 0) continue;  // the generator rejects these years
        values.insert(values.end(), row.begin(), row.end());
    }
    in.fileNames = {"generated"};
    in.files = {values};
    return in;
}

bool listed(const CheckResult& r, const std::string& name) {
    return std::find(r.offList.begin(), r.offList.end(), name) != r.offList.end();
}

}  // namespace

TEST(RunCheck, OwnParametersPassOthersAreFlagged) {
    MonthParams months[12];
    const float pWet[12] = {0.3f, 0.3f,  0.25f, 0.1f,  0.03f, 0.0f,
                            0.0f, 0.01f, 0.02f, 0.08f, 0.15f, 0.22f};
    for (int m = 0; m < 12; ++m) months[m] = month(pWet[m], 0.12f, 0.05f, 90.0f);
    CheckInput in = generatedInput(months, 2500, 99);
    const CheckResult own = runCheck(in);
    EXPECT_FALSE(own.selected);
    EXPECT_GE(own.tests, 45);
    EXPECT_TRUE(own.offList.empty()) << checkReportText(in, own);

    // Only the parameters change from here on; the series stays as generated. Doubling 0.25 to 0.5
    // must flag March's wet-day share but neither another month's share nor March's amounts, which
    // do not depend on pWet.
    in.months[2].pWet *= 2.0f;  // March
    const CheckResult doubled = runCheck(in);
    EXPECT_TRUE(listed(doubled, "wet-day share March")) << checkReportText(in, doubled);
    EXPECT_FALSE(listed(doubled, "wet-day share February"));
    EXPECT_FALSE(listed(doubled, "mean wet-day amount March"));

    // March is put back first, so the next result reflects only the July and January changes.
    in.months[2].pWet = pWet[2];
    // July has pWet 0, hence no wet day whose amount could exceed the lowered bound. The same
    // bound set for January further down is flagged, since that month's rain was generated with a
    // bound of 90.
    in.months[6].rainMax = 20.0f;  // July: largest values above the bound
    in.months[0].rateMean = 0.2f;  // January: smaller amounts
    const CheckResult changed = runCheck(in);
    EXPECT_FALSE(listed(changed, "largest daily value July")) << "no rain in July";
    EXPECT_TRUE(listed(changed, "mean wet-day amount January")) << checkReportText(in, changed);
    in.months[0].rainMax = 20.0f;
    EXPECT_TRUE(listed(runCheck(in), "largest daily value January"));
}

TEST(RunCheck, ClassCountsAgainstTheQuotas) {
    // Station 14 takes only years of 300 to 400 mm. One year of rain on 1 January.
    const auto file = [](const std::vector<float>& totals) {
        std::vector<float> v;
        for (const float t : totals) {
            std::vector<float> row(kDaysPerYear, 0.0f);
            // All of a year's rain falls on one day, so the annual total is exactly the value
            // given, including 400 right on a class limit.
            row[0] = t;
            v.insert(v.end(), row.begin(), row.end());
        }
        return v;
    };
    struct Case {
        const char* what;
        std::vector<float> totals;
        bool class3Ok, class4Ok;
    };
    const Case cases[] = {
        {"all in 300-400 mm", {350, 320, 399, 300}, true, true},
        {"one year in 400-500 mm", {350, 320, 450, 300}, false, false},
        {"a total on the class limit may be either class", {350, 320, 400, 300}, true, true},
    };
    for (const Case& c : cases) {
        CheckInput in;
        for (MonthParams& m : in.months) m = month(0.1f, 0.1f, 0.03f, 1000.0f);
        in.hasStation = true;
        in.station = 14;
        in.fileNames = {"f"};
        in.files = {file(c.totals)};
        const CheckResult r = runCheck(in);
        EXPECT_TRUE(r.hasTable);
        EXPECT_EQ(r.classCheck[3].verdict == Verdict::ok, c.class3Ok) << c.what;
        EXPECT_EQ(r.classCheck[4].verdict == Verdict::ok, c.class4Ok) << c.what;
    }
}

TEST(XmlEscape, EscapesMarkup) {
    // All five special characters appear, and the ampersands of the inserted entities must not be
    // escaped again: `<` gives `&lt;`, not `&amp;lt;`.
    EXPECT_EQ(xmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(xmlEscape("plain 123.txt"), "plain 123.txt");
}
