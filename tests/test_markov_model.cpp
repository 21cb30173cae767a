// The markov daily model: its documented use of the random stream, its
// distributions, its limit and the class quotas with it.
#include "generation/markov_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "generation/quotas.h"
#include "generation/series_generator.h"
#include "support/scripted_stream.h"

namespace rainseries {
namespace {

MarkovModel uniformParams(AmountFamily family, float pWetDry, float pWetWet) {
    MarkovModel p;
    p.family = family;
    p.threshold = 0.1;
    p.yearCv = 0.0;
    for (MarkovMonth& m : p.months) {
        m.pWetDry = pWetDry;
        m.pWetWet = pWetWet;
        m.shape = 0.75;
        m.scale = 4.0;
        m.weight = 1.0;
        m.mean1 = 2.0;
        m.mean2 = 8.0;
    }
    return p;
}

double u30(std::uint32_t a, std::uint32_t b) {
    return (static_cast<double>(a) * 32768.0 + static_cast<double>(b) + 0.5) / 1073741824.0;
}

TEST(MarkovModel, DryYearDrawsOneIntegerADay) {
    const MarkovModel p = uniformParams(AmountFamily::gamma, 0.0f, 0.0f);
    ScriptedStream st{std::vector<std::uint32_t>(400, 0)};
    float row[kDaysPerYear];
    EXPECT_EQ(generateMarkovYear(p, 1.0f, row, st), 0.0f);
    EXPECT_EQ(st.drawn(), 365u);
    for (const float v : row) ASSERT_EQ(v, 0.0f);
}

TEST(MarkovModel, WetDaysDrawTheirAmountAtOnceAndAgainAboveTheLimit) {
    // P(wet | dry) 1 and P(wet | wet) 0: 1 January is wet with the stationary
    // share 1/2 and the days alternate. Mixture with weight 1: a wet day draws
    // the component (two integers), then u (two integers).
    MarkovModel p = uniformParams(AmountFamily::mixture, 1.0f, 0.0f);
    p.months[0].limit = 5.0;
    std::vector<std::uint32_t> script = {16383,                 // 1 January: wet (below 16384)
                                         0,     0, 0,     5,    // component, u tiny: far above 5 mm
                                         9,     9, 16384, 0,    // drawn again: u about 1/2
                                         0,                     // 2 January: dry after wet whatever
                                         32767};                // 3 January: wet after dry whatever
    script.push_back(1);
    script.push_back(2);
    script.push_back(30000);
    script.push_back(7);
    script.resize(3000, 32767);
    ScriptedStream st{script};
    float row[kDaysPerYear];
    generateMarkovYear(p, 2.0f, row, st);
    EXPECT_FALSE(st.overrun);
    EXPECT_EQ(row[0], 2.0f * static_cast<float>(0.1 - 2.0 * std::log(u30(16384, 0))));
    EXPECT_EQ(row[1], 0.0f);
    EXPECT_EQ(row[2], 2.0f * static_cast<float>(0.1 - 2.0 * std::log(u30(30000, 7))));
    // 183 wet days (every other day), 4 integers each, the one redraw, 365 days.
    EXPECT_EQ(st.drawn(), 365u + 183u * 4u + 4u);
}

TEST(MarkovModel, ASecondChanceOfTheFirstDayDecidesOnlyWithTheStationaryShare) {
    const MarkovModel p = uniformParams(AmountFamily::mixture, 1.0f, 0.0f);
    std::vector<std::uint32_t> script(3000, 32767);
    script[0] = 16384;  // not below the stationary threshold 16384: dry
    ScriptedStream st{script};
    float row[kDaysPerYear];
    generateMarkovYear(p, 1.0f, row, st);
    EXPECT_EQ(row[0], 0.0f);
    EXPECT_GT(row[1], 0.0f);
}

struct DistributionCase {
    const char* what;
    AmountFamily family;
    double limit;
    double yearCv;
};

TEST(MarkovModel, LongRunsFollowTheParameters) {
    const DistributionCase cases[] = {
        {"gamma", AmountFamily::gamma, 0.0, 0.0},
        {"gamma with a year factor", AmountFamily::gamma, 0.0, 0.3},
        {"mixture", AmountFamily::mixture, 0.0, 0.0},
        {"gamma with a limit", AmountFamily::gamma, 9.0, 0.0},
    };
    for (const DistributionCase& c : cases) {
        SCOPED_TRACE(c.what);
        MarkovModel p = uniformParams(c.family, 0.15f, 0.45f);
        p.yearCv = c.yearCv;
        p.months[1].weight = 0.4;
        for (MarkovMonth& m : p.months) {
            m.limit = c.limit;
            m.weight = 0.4;
        }
        RandomStream st;
        st.seed(7);
        float row[kDaysPerYear];
        long pairs[2] = {}, wetAfter[2] = {}, wet = 0;
        double sum = 0.0, largest = 0.0;
        std::vector<double> wetPerYear;
        const int years = 4000;
        for (int y = 0; y < years; ++y) {
            generateMarkovYear(p, 1.0f, row, st);
            int count = 0;
            for (int k = 0; k < kDaysPerYear; ++k) {
                const int state = row[k] > 0.0f ? 1 : 0;
                ASSERT_TRUE(row[k] == 0.0f || row[k] >= 0.1f);
                if (k > 0) {
                    ++pairs[row[k - 1] > 0.0f ? 1 : 0];
                    wetAfter[row[k - 1] > 0.0f ? 1 : 0] += state;
                }
                if (state == 1) {
                    ++wet;
                    ++count;
                    sum += row[k];
                    largest = std::max(largest, static_cast<double>(row[k]));
                }
            }
            wetPerYear.push_back(count);
        }
        EXPECT_NEAR(static_cast<double>(wetAfter[1]) / static_cast<double>(pairs[1]), 0.45, 0.01);
        EXPECT_NEAR(static_cast<double>(wetAfter[0]) / static_cast<double>(pairs[0]), 0.15,
                    c.yearCv > 0.0 ? 0.01 : 0.005);
        const double meanAmount = sum / static_cast<double>(wet);
        const double expected = c.family == AmountFamily::gamma ? 0.1 + 0.75 * 4.0
                                                                : 0.1 + 0.4 * 2.0 + 0.6 * 8.0;
        if (c.limit > 0.0) {
            EXPECT_LE(largest, c.limit);
            EXPECT_LT(meanAmount, expected);
        } else if (c.yearCv > 0.0) {
            // Wet years have more and larger wet days: the mean over all wet
            // days lies above the typical year's.
            EXPECT_GT(meanAmount / expected, 1.02);
            EXPECT_LT(meanAmount / expected, 1.15);
        } else {
            EXPECT_NEAR(meanAmount / expected, 1.0, 0.02);
        }
        // The year factor widens the spread of wet days per year (about 10.7
        // days without it, about 21 with a CV of 0.3).
        double m = 0.0, ss = 0.0;
        for (const double v : wetPerYear) m += v;
        m /= years;
        for (const double v : wetPerYear) ss += (v - m) * (v - m);
        const double sd = std::sqrt(ss / (years - 1));
        if (c.yearCv > 0.0)
            EXPECT_GT(sd, 16.0);
        else
            EXPECT_LT(sd, 13.0);
    }
}

TEST(MarkovModel, GammaDrawsHaveTheirMeanAndVariance) {
    for (const double shape : {0.4, 1.0, 3.5}) {
        SCOPED_TRACE(shape);
        RandomStream st;
        st.seed(11);
        double s = 0.0, ss = 0.0;
        const int n = 200000;
        for (int i = 0; i < n; ++i) {
            const double g = gammaDraw(st, shape);
            ASSERT_GT(g, 0.0);
            s += g;
            ss += g * g;
        }
        const double mean = s / n;
        EXPECT_NEAR(mean / shape, 1.0, 0.01);
        EXPECT_NEAR((ss / n - mean * mean) / shape, 1.0, 0.03);
    }
}

TEST(MarkovModel, TheMonthFactorDrawsTwelveNormalsAfterTheYearFactor) {
    // With no chance of a wet day the factors change no value, and a year uses
    // the stream as the year factor, twelve normal30 draws and 365 integers.
    MarkovModel p = uniformParams(AmountFamily::gamma, 0.0f, 0.0f);
    p.yearCv = 0.2;
    p.monthSd = 0.4;
    p.monthRho = 0.5;
    RandomStream a, b;
    a.seed(11);
    b.seed(11);
    float row[kDaysPerYear];
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(generateMarkovYear(p, 1.0f, row, a), 0.0f);
        static_cast<void>(gammaDraw(b, 1.0 / (0.2 * 0.2)));
        for (int m = 0; m < 12; ++m) static_cast<void>(normal30(b));
        for (int k = 0; k < kDaysPerYear; ++k) static_cast<void>(b.next15());
        ASSERT_EQ(a.next64(), b.next64()) << "year " << y;
    }
}

TEST(MarkovModel, TheMonthFactorSpreadsWetDaysAndCorrelatesMonths) {
    // Wet days per year and per month over 4,000 years: without the factor,
    // with an independent one, with one correlated from month to month.
    struct Case {
        double sd, rho;
    };
    const Case cases[] = {{0.0, 0.0}, {0.5, 0.0}, {0.5, 0.8}};
    double spread[3] = {}, meanWet[3] = {}, correlation[3] = {};
    for (int c = 0; c < 3; ++c) {
        MarkovModel p = uniformParams(AmountFamily::gamma, 0.15f, 0.4f);
        p.monthSd = cases[c].sd;
        p.monthRho = cases[c].rho;
        RandomStream st;
        st.seed(17);
        const int years = 4000;
        std::vector<std::array<double, 12>> monthWet(years);
        double sum = 0.0, squares = 0.0;
        float row[kDaysPerYear];
        for (int y = 0; y < years; ++y) {
            generateMarkovYear(p, 1.0f, row, st);
            double wet = 0.0;
            monthWet[static_cast<std::size_t>(y)].fill(0.0);
            for (int k = 0; k < kDaysPerYear; ++k)
                if (row[k] > 0.0f) {
                    wet += 1.0;
                    monthWet[static_cast<std::size_t>(y)][static_cast<std::size_t>(kMonthOfDay[static_cast<std::size_t>(k)])] += 1.0;
                }
            sum += wet;
            squares += wet * wet;
        }
        meanWet[c] = sum / years;
        spread[c] = std::sqrt(squares / years - meanWet[c] * meanWet[c]);
        // Correlation of March's and April's wet days.
        double ma = 0, mb = 0, saa = 0, sbb = 0, sab = 0;
        for (const auto& w : monthWet) {
            ma += w[2];
            mb += w[3];
        }
        ma /= years;
        mb /= years;
        for (const auto& w : monthWet) {
            saa += (w[2] - ma) * (w[2] - ma);
            sbb += (w[3] - mb) * (w[3] - mb);
            sab += (w[2] - ma) * (w[3] - mb);
        }
        correlation[c] = sab / std::sqrt(saa * sbb);
    }
    // Means over 4,000 years: the SD of wet days per year is known to about 1%.
    EXPECT_GT(spread[1], 1.15 * spread[0]);
    EXPECT_GT(spread[2], 1.5 * spread[1]);
    // Dry days gather in months of a low factor: slightly fewer wet days.
    EXPECT_NEAR(meanWet[1] / meanWet[0], 1.0, 0.06);
    EXPECT_NEAR(correlation[0], 0.0, 0.05);
    EXPECT_NEAR(correlation[1], 0.0, 0.05);
    EXPECT_GT(correlation[2], 0.15);
}

TEST(MarkovModel, TheCutoffChangesNothing) {
    MarkovModel p = uniformParams(AmountFamily::gamma, 0.2f, 0.5f);
    p.yearCv = 0.2;
    RandomStream a, b;
    a.seed(3);
    b.seed(3);
    float rowA[kDaysPerYear], rowB[kDaysPerYear];
    for (int y = 0; y < 50; ++y) {
        EXPECT_EQ(generateMarkovYear(p, 1.5f, rowA, a), generateMarkovYear(p, 1.5f, rowB, b, 0.0f));
        for (int k = 0; k < kDaysPerYear; ++k) ASSERT_EQ(rowA[k], rowB[k]);
    }
    EXPECT_EQ(a.next64(), b.next64());
}

TEST(MarkovModel, AYearCvTooSmallForAGammaShapeGeneratesAsNone) {
    // 1 / CV^2 overflows below a CV of about 1.3e-154: the gamma draw of the
    // year factor would never end. Such a CV is taken as 0, draw for draw;
    // the smallest CVs a gamma shape still holds keep their draw.
    for (const double cv : {1e-160, 1e-300, 5e-324}) {
        MarkovModel none = uniformParams(AmountFamily::gamma, 0.2f, 0.5f);
        MarkovModel tiny = none;
        tiny.yearCv = cv;
        RandomStream a, b;
        a.seed(11);
        b.seed(11);
        float rowA[kDaysPerYear], rowB[kDaysPerYear];
        for (int y = 0; y < 5; ++y) {
            EXPECT_EQ(generateMarkovYear(tiny, 1.0f, rowA, a),
                      generateMarkovYear(none, 1.0f, rowB, b))
                << cv;
            for (int k = 0; k < kDaysPerYear; ++k) ASSERT_EQ(rowA[k], rowB[k]) << cv;
        }
        EXPECT_EQ(a.next64(), b.next64()) << cv;
    }
    MarkovModel small = uniformParams(AmountFamily::gamma, 0.2f, 0.5f);
    small.yearCv = 1e-150;
    RandomStream a, b;
    a.seed(11);
    b.seed(11);
    float row[kDaysPerYear];
    generateMarkovYear(small, 1.0f, row, a);
    generateMarkovYear(uniformParams(AmountFamily::gamma, 0.2f, 0.5f), 1.0f, row, b);
    EXPECT_NE(a.next64(), b.next64()) << "a CV of 1e-150 still draws its factor";
}

TEST(MarkovModel, ClassQuotasHoldAsWithTheProgramsModel) {
    // Mean annual total about 0.286 x 365 x 8.1 mm = 845 mm: classes 700-1000 mm.
    MarkovModel p = uniformParams(AmountFamily::gamma, 0.2f, 0.5f);
    for (MarkovMonth& m : p.months) m.shape = 2.0;
    p.yearCv = 0.15;
    ClassTable table;
    table.shares.fill(0.0f);
    table.shares[7] = 0.3f;
    table.shares[8] = 0.4f;
    table.shares[9] = 0.3f;
    const int years = 100;
    QuotaCounter quotas(table, years);
    std::vector<float> rows(static_cast<std::size_t>(years) * kDaysPerYear);
    RandomStream st;
    st.seed(5);
    const FillResult r = acceptMarkovYears(p, 1.0f, quotas, rows.data(), st);
    ASSERT_FALSE(r.stalled);
    EXPECT_EQ(r.accepted, years);
    EXPECT_GT(r.candidates, static_cast<std::uint64_t>(years));
    int sum = 0;
    for (std::size_t c = 0; c < 10; ++c) {
        const int n = quotas.counts()[c];
        sum += n;
        if (table.shares[c] == 0.0f)
            EXPECT_EQ(n, 0) << "class " << c;
        else
            EXPECT_LE(n, classQuota(table.shares[c], years)) << "class " << c;
    }
    EXPECT_EQ(sum, years);
    // A hopeless table stalls, as with the program's model.
    ClassTable far;
    far.shares.fill(0.0f);
    far.shares[0] = 1.0f;  // below 100 mm
    QuotaCounter farQuotas(far, 10);
    const FillResult stalled = acceptMarkovYears(p, 1.0f, farQuotas, rows.data(), st, 500);
    EXPECT_TRUE(stalled.stalled);
    EXPECT_EQ(stalled.accepted, 0);
}

TEST(MarkovModel, ASecondOrderChainReadsTheTwoDaysBeforeWithOneIntegerADay) {
    // Every integer 16000 (chances 0 and 1 decide, 1/2 is wet): 1 January wet
    // (stationary share 1/2 of January's first order), 2 January by the first
    // order after a wet day (0: dry), then after (dry, wet) 0, (dry, dry) 1,
    // (wet, dry) 1, (wet, wet) 0: dry, wet, wet, dry, dry, wet, wet, ...
    MarkovModel p = uniformParams(AmountFamily::mixture, 1.0f, 0.0f);
    p.order = 2;
    for (MarkovMonth& m : p.months) {
        m.pWetDryDry = 1.0f;
        m.pWetDryWet = 0.0f;
        m.pWetWetDry = 1.0f;
        m.pWetWetWet = 0.0f;
    }
    ScriptedStream st{std::vector<std::uint32_t>(5000, 16000)};
    float row[kDaysPerYear];
    generateMarkovYear(p, 1.0f, row, st);
    EXPECT_FALSE(st.overrun);
    EXPECT_GT(row[0], 0.0f);
    EXPECT_EQ(row[1], 0.0f);
    const bool pattern[4] = {false, true, true, false};
    int wet = 1;
    for (int k = 2; k < kDaysPerYear; ++k) {
        ASSERT_EQ(row[k] > 0.0f, pattern[(k - 2) % 4]) << "day " << k;
        wet += row[k] > 0.0f ? 1 : 0;
    }
    // One integer a day, four for each wet day's mixture variate.
    EXPECT_EQ(st.drawn(), static_cast<std::size_t>(kDaysPerYear + 4 * wet));
}

TEST(MarkovModel, AFirstOrderChainLeavesTheSecondOrderChancesUnread) {
    MarkovModel a = uniformParams(AmountFamily::gamma, 0.2f, 0.5f);
    a.yearCv = 0.2;
    MarkovModel b = a;
    for (MarkovMonth& m : b.months) m.pWetDryDry = m.pWetDryWet = m.pWetWetDry = m.pWetWetWet = 0.9f;
    RandomStream sa(9), sb(9);
    float ra[kDaysPerYear], rb[kDaysPerYear];
    for (int y = 0; y < 20; ++y) {
        ASSERT_EQ(generateMarkovYear(a, 1.0f, ra, sa), generateMarkovYear(b, 1.0f, rb, sb));
        for (int k = 0; k < kDaysPerYear; ++k) ASSERT_EQ(ra[k], rb[k]);
    }
}

TEST(MarkovModel, ASecondOrderChainFollowsItsFourChances) {
    MarkovModel p = uniformParams(AmountFamily::gamma, 0.2f, 0.5f);
    p.order = 2;
    const float chance[4] = {0.15f, 0.55f, 0.3f, 0.35f};  // by day before + 2 x the one before
    for (MarkovMonth& m : p.months) {
        m.pWetDryDry = chance[0];
        m.pWetWetDry = chance[1];
        m.pWetDryWet = chance[2];
        m.pWetWetWet = chance[3];
    }
    RandomStream st(21);
    float row[kDaysPerYear];
    long days[4] = {}, wet[4] = {};
    for (int y = 0; y < 2000; ++y) {
        generateMarkovYear(p, 1.0f, row, st);
        for (int k = 2; k < kDaysPerYear; ++k) {
            const int s = (row[k - 1] > 0.0f ? 1 : 0) + 2 * (row[k - 2] > 0.0f ? 1 : 0);
            ++days[s];
            wet[s] += row[k] > 0.0f ? 1 : 0;
        }
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(static_cast<double>(wet[s]) / static_cast<double>(days[s]), chance[s], 0.01)
            << "state " << s;
}

TEST(MarkovModel, AParetoTailReplacesTheVariatesAboveItsStart) {
    // Gamma variates above 6 mm become 6 mm plus a generalized Pareto excess
    // of scale 3 mm and shape 0.2 (mean excess 3 / 0.8 = 3.75 mm), one more
    // uniform each; those below stay.
    MarkovModel p = uniformParams(AmountFamily::gamma, 1.0f, 1.0f);  // every day wet
    p.tail = AmountTail::generalizedPareto;
    p.tailShape = 0.2;
    for (MarkovMonth& m : p.months) {
        m.shape = 0.8;
        m.scale = 3.0;
        m.tailFrom = 6.0;
        m.tailScale = 3.0;
    }
    RandomStream st(5);
    float row[kDaysPerYear];
    long above = 0, all = 0;
    double excess = 0.0, excessSq = 0.0;
    for (int y = 0; y < 400; ++y) {
        generateMarkovYear(p, 1.0f, row, st);
        for (const float v : row) {
            const double x = static_cast<double>(v) - 0.1;
            ++all;
            if (x > 6.0 + 1e-5) {
                ++above;
                excess += x - 6.0;
                excessSq += (x - 6.0) * (x - 6.0);
            }
        }
    }
    // The body's chance above 6: gamma Q(0.8, 2) = 0.0943.
    EXPECT_NEAR(static_cast<double>(above) / static_cast<double>(all), 0.0943, 0.003);
    const double mean = excess / static_cast<double>(above);
    EXPECT_NEAR(mean, 3.75, 0.1);
    // Variance of the excess: scale^2 / ((1 - xi)^2 (1 - 2 xi)) = 23.4.
    EXPECT_NEAR(excessSq / static_cast<double>(above) - mean * mean, 23.4, 3.0);

    // The stream: a variate above the start draws one uniform more.
    const MarkovMonth& month = p.months[0];
    RandomStream a(8), b(8);
    for (int i = 0; i < 200; ++i) {
        const double v = markovVariate(month, p, a);
        double w = month.scale * gammaDraw(b, month.shape);
        if (w > month.tailFrom) w = month.tailFrom + paretoExcess(month.tailScale, p.tailShape, uniform30(b));
        ASSERT_EQ(v, w);
    }
    EXPECT_EQ(a.next64(), b.next64());
}

TEST(MarkovModel, CorrelatedYearFactorsCarryFromYearToYear) {
    // Every day wet after a wet one: the year's total is the threshold times
    // the days plus the factor times the sum of the variates, so the log of
    // the totals follows the factor's AR(1).
    MarkovModel p = uniformParams(AmountFamily::gamma, 1.0f, 1.0f);
    p.yearCv = 0.3;
    p.yearRho = 0.7;
    for (MarkovMonth& m : p.months) m.shape = 4.0;
    RandomStream st(12);
    MarkovCarry carry;
    float row[kDaysPerYear];
    const int years = 4000;
    std::vector<double> logs;
    double sum = 0.0;
    for (int y = 0; y < years; ++y) {
        const double total = generateMarkovYear(p, 1.0f, row, st, carry);
        logs.push_back(std::log(total - 0.1 * kDaysPerYear));
        sum += total;
    }
    double m = 0.0;
    for (const double v : logs) m += v / years;
    double lagged = 0.0, squares = 0.0;
    for (std::size_t y = 0; y < logs.size(); ++y) {
        squares += (logs[y] - m) * (logs[y] - m);
        if (y > 0) lagged += (logs[y] - m) * (logs[y - 1] - m);
    }
    EXPECT_NEAR(lagged / squares, 0.7, 0.04);
    // The factor has mean 1: the mean total is the variates' mean, 16 mm a day.
    EXPECT_NEAR(sum / years / kDaysPerYear, 0.1 + 16.0, 0.5);
    // Its log has SD sqrt(ln(1 + 0.3^2)) = 0.294 (the variates' sums add a little).
    EXPECT_NEAR(std::sqrt(squares / years), 0.294, 0.02);

    // The stream: one normal30 for the factor, the first year's score the
    // normal itself, the next years' the AR(1) of it.
    MarkovModel dry = uniformParams(AmountFamily::gamma, 0.0f, 0.0f);
    dry.yearCv = 0.3;
    dry.yearRho = 0.7;
    RandomStream a(4), b(4);
    MarkovCarry c;
    double score = 0.0;
    for (int y = 0; y < 5; ++y) {
        generateMarkovYear(dry, 1.0f, row, a, c);
        const double z = normal30(b);
        score = y == 0 ? z : 0.7 * score + std::sqrt(1.0 - 0.49) * z;
        for (int k = 0; k < kDaysPerYear; ++k) static_cast<void>(b.next15());
        ASSERT_EQ(c.yearScore, score);
    }
    EXPECT_EQ(a.next64(), b.next64());
}

}  // namespace
}  // namespace rainseries
