// The markov model fitted to the Grand Junction record, then 2,000 generated
// years without a class table on a fixed seed, against the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "checking/observed_comparison.h"
#include "core/files.h"
#include "fitting/daily_statistics.h"
#include "fitting/markov_fit.h"
#include "records/record.h"
#include "core/calendar.h"
#include "core/random.h"

namespace rainseries {
namespace {

const DailyRecord& grandJunctionRecord() {
    static const DailyRecord record = [] {
        std::string text, reason;
        EXPECT_TRUE(readWholeFile(std::string(RAINSERIES_SOURCE_DIR) +
                                      "/tests/data/grand-junction.csv",
                                  text, reason, kMaxRecordBytes))
            << reason;
        DailyRecord r;
        RecordProblem problem;
        EXPECT_TRUE(parseCsvRecord(text, r, problem)) << problem.reason;
        return r;
    }();
    return record;
}

const MarkovFit& grandJunctionFit() {
    static const MarkovFit fit = [] {
        MarkovFit result;
        std::string why;
        EXPECT_TRUE(fitMarkov(grandJunctionRecord(), MarkovFitOptions{}, result, why)) << why;
        return result;
    }();
    return fit;
}

// One fitted number: its name, its value and its standard error.
struct Fitted {
    std::string name;
    double value;
    double se;
};

// Every fitted number of a fit, with its standard error (0: not fitted).
std::vector<Fitted> fittedNumbers(const MarkovFit& fit) {
    const MarkovModel& p = fit.params;
    const MarkovModel& e = fit.se;
    std::vector<Fitted> out = {{"year_cv", p.yearCv, e.yearCv},
                               {"year_rho", p.yearRho, e.yearRho},
                               {"month_sd", p.monthSd, e.monthSd},
                               {"month_rho", p.monthRho, e.monthRho},
                               {"tail_shape", p.tailShape, e.tailShape}};
    for (int m = 0; m < 12; ++m) {
        const MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
        const MarkovMonth& s = e.months[static_cast<std::size_t>(m)];
        const std::string month = std::string(kMonthNames[m]) + " ";
        const auto add = [&](const char* name, double value, double se) {
            out.push_back({month + name, value, se});
        };
        add("p_wet_dry", x.pWetDry, s.pWetDry);
        add("p_wet_wet", x.pWetWet, s.pWetWet);
        add("p_wet_dry_dry", x.pWetDryDry, s.pWetDryDry);
        add("p_wet_dry_wet", x.pWetDryWet, s.pWetDryWet);
        add("p_wet_wet_dry", x.pWetWetDry, s.pWetWetDry);
        add("p_wet_wet_wet", x.pWetWetWet, s.pWetWetWet);
        if (p.family == AmountFamily::gamma) {
            add("shape", x.shape, s.shape);
            add("scale", x.scale, s.scale);
        } else {
            add("weight", x.weight, s.weight);
            add("mean1", x.mean1, s.mean1);
            add("mean2", x.mean2, s.mean2);
        }
        add("tail_from", x.tailFrom, s.tailFrom);
        add("tail_scale", x.tailScale, s.tailScale);
    }
    return out;
}

// Every parameter on an end of its range is named by a warning.
void expectBoundsWarned(const MarkovFit& fit) {
    const auto warned = [&](const std::string& what) {
        return std::ranges::any_of(fit.warnings, [&](const std::string& w) {
            return w.find(what) != std::string::npos;
        });
    };
    for (std::size_t i = 0; i < kFactorParameters; ++i) {
        if (!fit.factors.fitted[i]) continue;
        const double v = fit.factors.value[i];
        if (v <= factorParameterLow(i) || v >= factorParameterHigh(i)) {
            EXPECT_TRUE(warned(std::string(factorParameterName(i)) + " is ")) << factorParameterName(i);
        }
    }
    const MarkovModel& p = fit.params;
    if (p.tail == AmountTail::generalizedPareto &&
        (p.tailShape <= kTailShapeLow + 1e-6 || p.tailShape >= kTailShapeHigh - 1e-6)) {
        EXPECT_TRUE(warned("tail_shape is "));
    }
    for (const MarkovMonth& m : p.months)
        for (const float chance : {m.pWetDry, m.pWetWet}) {
            if (chance <= 0.0f || chance >= 1.0f) {
                EXPECT_TRUE(warned(" is 0 or 1, an end of its range"));
            }
        }
}

struct Generated {
    std::vector<double> values;
    DailyStatistics stats;
};

const Generated& generatedYears() {
    static const Generated g = [] {
        Generated r;
        r.values = simulateMarkov(grandJunctionFit().params, 2000, 20261215);
        r.stats = dailyStatistics(r.values, 2000, grandJunctionFit().params.threshold);
        return r;
    }();
    return g;
}

struct Row {
    const char* name;
    double DailyStatistics::*field;
    double tolerance;  // relative
};

TEST(MarkovAcceptance, GeneratedYearsMatchTheRecord) {
    const Row rows[] = {
        {"P(wet after wet)", &DailyStatistics::pWetWet, 0.05},
        {"P(wet after dry)", &DailyStatistics::pWetDry, 0.05},
        {"mean dry spell", &DailyStatistics::meanDrySpell, 0.05},
        {"mean wet spell", &DailyStatistics::meanWetSpell, 0.05},
        {"longest dry spell per year", &DailyStatistics::longestDrySpell, 0.10},
        {"SD of wet days per year", &DailyStatistics::wetDaysSd, 0.15},
        {"CV of annual totals", &DailyStatistics::totalCv, 0.10},
        {"share above the wet-day P95", &DailyStatistics::shareAboveP95, 0.08},
        {"20-year return level (Gumbel)", &DailyStatistics::returnLevel20, 0.15},
    };
    const DailyStatistics& o = grandJunctionFit().observed;
    const DailyStatistics& g = generatedYears().stats;
    for (const Row& row : rows) {
        const double observed = o.*row.field;
        const double generated = g.*row.field;
        ASSERT_GT(observed, 0.0) << row.name;
        EXPECT_NEAR(generated / observed, 1.0, row.tolerance)
            << row.name << ": observed " << observed << ", generated " << generated;
    }
}

DailyRecord recordFile(const char* name) {
    std::string text, reason;
    EXPECT_TRUE(readWholeFile(std::string(RAINSERIES_SOURCE_DIR) + "/tests/data/" + name, text,
                              reason, kMaxRecordBytes))
        << reason;
    DailyRecord r;
    RecordProblem problem;
    EXPECT_TRUE(parseCsvRecord(text, r, problem)) << problem.reason;
    return r;
}

// The 20- and 50-year levels of the annual daily maximum of each record lie
// within the 5th to 95th percentile of those of record-length blocks of 12,000
// years of its fit, missing days masked alike. Merced's do not: its complete
// years, from which the maxima come, have a lighter daily tail than the
// record as a whole, which the fit takes; there the daily amounts' upper
// quantiles are held instead. (Two fits of records: about 4 seconds.)
TEST(MarkovAcceptance, ReturnLevelsLieInTheRecordsSamplingBand) {
    struct Case {
        const char* file;
        bool bandHolds;
    };
    for (const Case& c : {Case{"grand-junction.csv", true}, Case{"de-bilt.csv", true},
                          Case{"merced.csv", false}}) {
        SCOPED_TRACE(c.file);
        // Grand Junction's fit is the one the other tests share.
        const bool shared = std::string(c.file) == "grand-junction.csv";
        const DailyRecord own = shared ? DailyRecord{} : recordFile(c.file);
        const DailyRecord& record = shared ? grandJunctionRecord() : own;
        MarkovFit fitted;
        std::string why;
        if (!shared) {
            ASSERT_TRUE(fitMarkov(record, MarkovFitOptions{}, fitted, why)) << why;
        }
        const MarkovFit* fit = shared ? &grandJunctionFit() : &fitted;
        const std::vector<double> years = simulateMarkov(fit->params, 12000, 5);
        const std::vector<float> generated(years.begin(), years.end());
        ObservedComparison comparison;
        ASSERT_TRUE(compareWithObserved(record, generated, 0.1, comparison, why)) << why;
        for (const std::size_t row : {kObsReturn20, kObsReturn50}) {
            const ObservedRow& r = comparison.rows[row];
            const bool inside = r.observed >= r.low && r.observed <= r.high;
            if (c.bandHolds) {
                EXPECT_TRUE(inside) << observedStatistics()[row].name << ": " << r.observed
                                    << " against " << r.low << " ... " << r.high;
            }
            RecordProperty(std::string(c.file) + (row == kObsReturn20 ? " 20" : " 50"),
                           std::to_string(r.observed) + " in " + std::to_string(r.low) + " ... " +
                               std::to_string(r.high));
        }
        if (!c.bandHolds) {
            // The wet-day amounts' 99th and 99.9th percentiles of the record
            // and of the generated years, within 5%.
            const auto upper = [&](const std::vector<double>& v, double p) {
                std::vector<double> wet;
                for (const double x : v)
                    if (!std::isnan(x) && x >= 0.1) wet.push_back(x);
                std::sort(wet.begin(), wet.end());
                return wet[static_cast<std::size_t>(p * static_cast<double>(wet.size() - 1))];
            };
            for (const double p : {0.99, 0.999})
                EXPECT_NEAR(upper(years, p) / upper(record.values, p), 1.0, 0.05) << p;
        }
    }
}

TEST(MarkovAcceptance, NoValuePilesUpAmongTheLargest) {
    std::vector<double> wet;
    for (const double v : generatedYears().values)
        if (v >= grandJunctionFit().params.threshold) wet.push_back(v);
    std::sort(wet.begin(), wet.end());
    const std::size_t top = wet.size() / 100;
    ASSERT_GT(top, 100u);
    std::map<double, int> counts;
    for (std::size_t i = wet.size() - top; i < wet.size(); ++i) ++counts[wet[i]];
    int most = 0;
    double at = 0.0;
    for (const auto& [value, n] : counts)
        if (n > most) {
            most = n;
            at = value;
        }
    EXPECT_LE(most, 2) << "value " << at << " occurs " << most << " times";
}

TEST(MarkovFit, GammaAndMixtureFitsFindTheirParameters) {
    RandomStream st;
    st.seed(17);
    std::vector<double> g, x;
    for (int i = 0; i < 20000; ++i) g.push_back(3.0 * gammaDraw(st, 0.7));
    for (int i = 0; i < 20000; ++i)
        x.push_back(-(uniform30(st) < 0.4 ? 0.8 : 5.0) * std::log(uniform30(st)));
    const GammaFit gf = fitGamma(g);
    EXPECT_NEAR(gf.shape, 0.7, 0.02);
    EXPECT_NEAR(gf.scale, 3.0, 0.1);
    const MixtureFit mf = fitMixture(x);
    EXPECT_NEAR(mf.weight, 0.4, 0.04);
    EXPECT_NEAR(mf.mean1, 0.8, 0.1);
    EXPECT_NEAR(mf.mean2, 5.0, 0.2);
    // Each is the better fit of its own sample.
    EXPECT_GT(gf.logLikelihood, fitMixture(g).logLikelihood - 2.0);
    EXPECT_GT(mf.logLikelihood, fitGamma(x).logLikelihood + 10.0);
    // Degenerate samples: the mean.
    const GammaFit same = fitGamma({2.0, 2.0, 2.0});
    EXPECT_EQ(same.shape, 1.0);
    EXPECT_EQ(same.scale, 2.0);
}

TEST(MarkovFit, TheReportNamesTheChoicesAndTheirCriteria) {
    const MarkovFit& fit = grandJunctionFit();
    const std::string report = markovFitReport(fit);
    // The order and the amounts of the smallest criterion, and the report says so.
    const OccurrenceFit& o = fit.occurrence;
    for (const double bic : o.bic) EXPECT_GE(bic, o.bic[o.chosen]);
    EXPECT_EQ(fit.params.order, o.chosen == kFirstOrder ? 1 : 2);
    EXPECT_NE(report.find("order of the chain: " + std::to_string(fit.params.order) +
                          " (BIC first order "),
              std::string::npos)
        << report;
    const MarkovAmountFit& a = fit.amounts;
    ASSERT_EQ(a.candidates.size(), 4u);
    for (const AmountCandidate& c : a.candidates) EXPECT_GE(c.aic, a.best().aic);
    EXPECT_EQ(fit.params.family, a.best().family);
    EXPECT_EQ(fit.params.tail, a.best().tail);
    EXPECT_NE(report.find("amounts: "), std::string::npos);
    EXPECT_NE(report.find("(AIC gamma "), std::string::npos) << report;
    EXPECT_NE(report.find("month factor: SD of its log "), std::string::npos);
    for (const char* level : {"5-year daily maximum", "20-year daily maximum", "50-year daily maximum"})
        EXPECT_NE(report.find(level), std::string::npos) << level;
    EXPECT_GT(fit.params.yearCv, 0.0);
    // Every warning is in the report.
    for (const std::string& w : fit.warnings) EXPECT_NE(report.find("warning: " + w), std::string::npos);
}

// Dropping the record's first day, or its first year, moves every fitted
// number by less than its standard error, and changes no choice: the fit is a
// smooth function of the record. Nothing lies on an end of its range unsaid.
// (Two fits of the record: about 6 seconds.)
TEST(MarkovFit, RefittingWithoutTheFirstDayOrYearMovesEveryNumberLessThanItsError) {
    const MarkovFit& full = grandJunctionFit();
    expectBoundsWarned(full);
    DailyRecord withoutDay = grandJunctionRecord();
    for (double& v : withoutDay.values)
        if (!std::isnan(v)) {
            v = std::nan("");
            break;
        }
    DailyRecord withoutYear = grandJunctionRecord();
    withoutYear.yearLabels.erase(withoutYear.yearLabels.begin());
    withoutYear.values.erase(withoutYear.values.begin(), withoutYear.values.begin() + kDaysPerYear);
    const std::vector<Fitted> before = fittedNumbers(full);
    for (const DailyRecord* record : {&withoutDay, &withoutYear}) {
        SCOPED_TRACE(record == &withoutDay ? "without the first day" : "without the first year");
        MarkovFit fit;
        std::string why;
        ASSERT_TRUE(fitMarkov(*record, MarkovFitOptions{}, fit, why)) << why;
        expectBoundsWarned(fit);
        EXPECT_EQ(fit.params.order, full.params.order);
        EXPECT_EQ(fit.params.family, full.params.family);
        EXPECT_EQ(fit.params.tail, full.params.tail);
        const std::vector<Fitted> after = fittedNumbers(fit);
        ASSERT_EQ(after.size(), before.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const double change = std::fabs(after[i].value - before[i].value);
            if (before[i].se == 0.0) {
                EXPECT_EQ(change, 0.0) << before[i].name << " is not fitted, yet moves";
                continue;
            }
            EXPECT_LT(change, before[i].se) << before[i].name << ": " << before[i].value << " -> "
                                            << after[i].value << ", SE " << before[i].se;
            worst = std::max(worst, change / before[i].se);
        }
        RecordProperty(record == &withoutDay ? "worst_change_over_se_day" : "worst_change_over_se_year",
                       std::to_string(worst));
    }
}

TEST(MarkovFit, MonthsWithFewWetDaysBorrowTheirAmountsFromTheirNeighbours) {
    // Ten years: January has 5 wet days of 1 mm in all; July one of 30 mm
    // every fourth day; the rest of the year wet every third day, 2 to 9 mm.
    DailyRecord record;
    for (int y = 0; y < 10; ++y) {
        record.yearLabels.push_back(2000 + y);
        for (int k = 0; k < 365; ++k) {
            double v = 0.0;
            if (k < 31)
                v = (y % 2 == 0 && k == 5) ? 1.0 : 0.0;
            else if (k % 3 == 0)
                v = 2.0 + (k * 7 + y) % 8;
            record.values.push_back(v);
        }
    }
    MarkovFitOptions options;
    options.simulatedYears = 200;
    MarkovFit fit;
    std::string problem;
    ASSERT_TRUE(fitMarkov(record, options, fit, problem)) << problem;
    EXPECT_EQ(fit.months[0].wetDays, 5);
    EXPECT_EQ(fit.months[0].window, 1);  // December and February hold enough
    EXPECT_EQ(fit.months[3].window, 0);
    for (const MarkovMonth& m : fit.params.months) EXPECT_EQ(m.limit, 0.0);
    // January's amounts are those of December to February: near theirs, far
    // above its own 0.9 mm above the threshold.
    const auto mean = [&](const MarkovMonth& m) {
        return fit.params.family == AmountFamily::gamma ? m.shape * m.scale
                                                        : m.weight * m.mean1 + (1.0 - m.weight) * m.mean2;
    };
    EXPECT_GT(mean(fit.params.months[0]), 3.0);
    EXPECT_NEAR(mean(fit.params.months[0]) / mean(fit.params.months[1]), 1.0, 0.3);

    // Too short a record cannot be fitted.
    DailyRecord one;
    one.yearLabels = {2000};
    one.values.assign(365, 1.0);
    EXPECT_FALSE(fitMarkov(one, options, fit, problem));
    EXPECT_EQ(problem, "the record has fewer than two complete years");
}

}  // namespace
}  // namespace rainseries
