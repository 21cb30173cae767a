/*
 * Checks a rain series against what its station's model leads one to expect. runCheck sums the
 * years once, lets the model's visitor describe its days and years, and then decides whether the
 * years were selected by class. That choice switches the tests from closed formulas to simulated
 * reference years. The check functions share one CheckResult, where a statistic ends as a test
 * with a p-value, as a bound, or as untested with a reason. setVerdicts has to follow them, since
 * the level of a single test depends on how many tests were made.
 */
#include "checking/check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <variant>

#include "checking/reference_years.h"
#include "checking/year_statistics.h"
#include "core/text.h"
#include "core/calendar.h"
#include "generation/quotas.h"
#include "generation/stations.h"
#include "numerics/p_values.h"

namespace rainseries {

namespace {

// Stands for "no value" wherever a generated or expected figure cannot be given.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ok is provisional: setVerdicts compares p with the level per test once all tests are
// counted.
void setTest(Statistic& s, double p) {
    s.isTest = true;
    s.p = p;
    s.verdict = Verdict::ok;
}

// Clearing isTest keeps the statistic out of the test count, so it does not tighten the level of
// the others. The p of -1 lies outside the range of a probability.
void setUntested(Statistic& s, std::string why) {
    s.isTest = false;
    s.p = -1;
    s.verdict = Verdict::untested;
    s.why = std::move(why);
}

// A bound is settled here at once. It has no p-value, so setVerdicts counts it but leaves its
// verdict alone.
void setBound(Statistic& s, bool ok) {
    s.isBound = true;
    s.verdict = ok ? Verdict::ok : Verdict::off;
}

// The sums of one pass over the series' years.
struct SeriesSums {
    std::array<double, kQ> sum{};
    std::array<float, 12> largest{};
    // Both lists hold one total per year in series order. The double totals give the mean and the
    // spread; the float ones give the smallest and largest year.
    std::vector<double> annual;
    std::vector<float> annualFloat;
    // Per year, the spell sums of each kind and season: [kind][season][year].
    std::array<std::array<std::vector<double>, 4>, 2> spellLength, spellCount;
    BinCounts classCount{};  // the ten classes, and years of 1000 mm or more when every year is taken
    // Years that fit no class while not every year is taken. A single one makes runCheck give up
    // the reference years, which are weighted by class.
    long outsideClasses = 0;
    std::array<std::array<int, 4>, 2> longest{};
    bool negativeValue = false;
};

// Sums the years of every file, sets the years per file and checks each file's
// class counts against the quotas of the station's table.
SeriesSums summariseSeries(const CheckInput& in, CheckResult& r) {
    // r.hasTable, r.table and r.takesAll must be set before this call. It adds to r.years and
    // r.fileYears, so it runs once per result.
    SeriesSums d;
    // Starting below any finite value lets the first year replace it, even if a month's largest
    // value is 0 or negative.
    d.largest.fill(-std::numeric_limits<float>::infinity());
    YearStatistics v;
    for (std::size_t f = 0; f < in.files.size(); ++f) {
        const std::vector<float>& values = in.files[f];
        // The division drops the remainder, so values after the last whole year are ignored.
        const long nYears = static_cast<long>(values.size() / kDaysPerYear);
        r.fileYears.push_back(nYears);
        std::array<long, kClassCount> certain{}, ambiguous{};
        for (long y = 0; y < nYears; ++y) {
            summariseYear(values.data() + static_cast<std::size_t>(y) * kDaysPerYear, v);
            for (std::size_t q = 0; q < kQ; ++q) d.sum[q] += v.x[q];
            for (std::size_t m = 0; m < 12; ++m) d.largest[m] = std::max(d.largest[m], v.largest[m]);
            d.negativeValue = d.negativeValue || v.negative;
            for (std::size_t kind = 0; kind < 2; ++kind)
                for (std::size_t s = 0; s < 4; ++s) {
                    // The two lists grow together: entry y of both belongs to the same year, which
                    // meanLengthP relies on when it pairs them.
                    d.spellLength[kind][s].push_back(v.x[qLen(kind, s)]);
                    d.spellCount[kind][s].push_back(v.x[qCnt(kind, s)]);
                    d.longest[kind][s] = std::max(d.longest[kind][s], v.longest[kind][s]);
                }
            d.annual.push_back(v.x[kQTotal]);
            d.annualFloat.push_back(v.totalF);
            // The values of the file are rounded to 6 digits, so a total within
            // 0.01 mm of a class limit may have been in either class.
            const int c = annualClass(v.totalF);
            const int cLow = annualClass(v.totalF - 0.01f);
            const int cHigh = annualClass(v.totalF + 0.01f);
            if (c >= 0)
                ++d.classCount[static_cast<std::size_t>(c)];
            else if (r.takesAll)
                ++d.classCount[kAboveClasses];
            else
                ++d.outsideClasses;
            // A total of 999.995 mm could have been 1000 mm or more before rounding. Its upper
            // class is then outside the ten, so it counts as ambiguous for the last class only.
            if (cLow == cHigh) {
                if (c >= 0) ++certain[static_cast<std::size_t>(c)];
            } else {
                if (cLow >= 0) ++ambiguous[static_cast<std::size_t>(cLow)];
                if (cHigh >= 0) ++ambiguous[static_cast<std::size_t>(cHigh)];
            }
        }
        r.years += nYears;
        if (r.hasTable) {
            std::array<long, kClassCount> quota{};
            long quotaSum = 0;
            for (std::size_t c = 0; c < kClassCount; ++c) {
                quota[c] = classQuota(r.table[c], nYears);
                quotaSum += quota[c];
            }
            for (std::size_t c = 0; c < kClassCount; ++c) {
                // Quotas are upper limits and may add up to more than the years. If every other
                // class were full, this one must still hold the rest: with 10 years and quotas of
                // 6 and 5, the first class needs at least 10 - 5 = 5 years and may have 6.
                const long low = std::max(0L, nYears - (quotaSum - quota[c]));
                // Doubtful years are read in the series' favour on both sides: they are left out
                // against the upper limit and counted in full towards the lower one.
                const bool ok = certain[c] <= quota[c] && certain[c] + ambiguous[c] >= low;
                // The first file sets the verdict; a later one may only turn ok into off. So one
                // bad file among several stays visible.
                if (f == 0 || r.classCheck[c].verdict == Verdict::ok) setBound(r.classCheck[c], ok);
            }
        }
    }
    return d;
}

// Tests sums over the series' years against the reference years of the model
// with the series' class counts.
struct ReferenceTest {
    // Only a reference is kept, so the sums must outlive the test. ref and problem are filled in
    // later by runCheck or by the model's visitor.
    const SeriesSums& data;
    ReferenceYears ref;
    std::string problem;  // not empty when the reference cannot be used at all

    // Sets a statistic of a sum over the years of quantity i (or of the ratio of
    // the sums of i and j) against the reference, or leaves it untested.
    void operator()(Statistic& s, double observed, double scaleBy, std::size_t i,
                    std::size_t j = kQ) const {
        // Nothing is read from ref when a problem is set, so s.expected keeps the value the caller
        // gave it.
        if (!problem.empty()) {
            setUntested(s, problem);
            return;
        }
        const WeightedReference w = weightedReference(ref, data.classCount, i, j);
        if (!w.why.empty()) {
            setUntested(s, w.why);
            return;
        }
        // scaleBy affects only the figure shown, while the test works on the unscaled sums. An
        // expected sum of 5000 mm over 100 years is shown as 50 mm with scaleBy 100.
        s.expected = w.expected / scaleBy;
        // A ratio is tested as a difference, which avoids dividing by a random count. With 1100 mm
        // on 200 wet days and an expected 5 mm per wet day, 1100 - 5 * 200 = 100 is tested against
        // 0.
        if (j < kQ)
            setTest(s, normalP(observed - w.expected * data.sum[j], 0.0, w.var));
        else
            setTest(s, normalP(observed, w.expected, w.var));
    }
};

// The markov model's months and year as its reference years show them, every
// class together: the expected values shown where no test is made, and what
// decides whether a test can be made. Sets r.model and returns the annual model.
AnnualModel describeMarkovModel(const ReferenceYears& ref, const MarkovModel& params,
                                CheckResult& r) {
    AnnualModel annual;
    long inClasses = 0;
    for (std::size_t c = 0; c < kAboveClasses; ++c) inClasses += ref.years[c];
    if (inClasses < 2) return annual;  // not valid: nothing is expected
    for (std::size_t m = 0; m < 12; ++m) {
        DayModel& d = r.model[m];
        // The pooled mean counts wet days per year: 12 of them in a month of 30 days make pWet
        // 0.4.
        const double wetPerYear = ref.pooledMean(qWet(m));
        d.valid = true;
        d.pWet = wetPerYear / kMonthLength[m];
        d.pRatePos = 1.0;
        d.pPositive = d.pWet;
        d.hasMoments = wetPerYear > 0;
        // Only the first moment is set. The formulas that read m[2] are for unselected years, and
        // a valid markov model always counts as selected.
        if (d.hasMoments) d.m[1] = ref.pooledMean(qPos(m)) / wetPerYear;
        // A limit of 0 or less means that there is none, and the bound becomes infinite so that
        // each finite value passes.
        const double limit = params.months[m].limit;
        d.bound = limit > 0 ? r.scale * static_cast<float>(limit)
                            : std::numeric_limits<float>::infinity();
    }
    annual.valid = true;
    annual.mean = ref.pooledMean(kQTotal);
    annual.variance = ref.pooledVariance(kQTotal);
    // Every year taken: none is rejected for its total.
    annual.pAbove1000 = r.takesAll ? 0.0
                                   : static_cast<double>(ref.candidates - inClasses) /
                                         static_cast<double>(ref.candidates);
    return annual;
}

// Fills four statistics per month. Generated and expected values come first, so that a month left
// untested still shows them; then each is tested with the reference years if the years were
// selected, or by a formula that takes days as independent.
void checkMonths(CheckResult& r, const SeriesSums& data, const ReferenceTest& referenceTest) {
    const long yearCount = r.years;
    const double n = static_cast<double>(yearCount);
    for (std::size_t m = 0; m < 12; ++m) {
        const DayModel& d = r.model[m];
        r.wetDays[m] = static_cast<long>(data.sum[qWet(m)]);
        r.days[m] = yearCount * kMonthLength[m];
        const double days = static_cast<double>(r.days[m]);
        const long wet = r.wetDays[m];
        Statistic& share = r.wetShare[m];
        share.generated = static_cast<double>(wet) / days;
        share.expected = d.valid ? d.pPositive : kNaN;
        Statistic& mw = r.meanWet[m];
        mw.generated = wet > 0 ? data.sum[qPos(m)] / static_cast<double>(wet) : kNaN;
        mw.expected = d.hasMoments ? d.m[1] : kNaN;
        Statistic& mt = r.meanTotal[m];
        mt.generated = data.sum[qSum(m)] / n;
        // Days times the share of wet days times the mean wet amount: 30 * 0.4 * 5 mm = 60 mm. A
        // valid month without moments expects 0.
        mt.expected = d.valid ? kMonthLength[m] * d.pPositive * (d.hasMoments ? d.m[1] : 0.0) : kNaN;
        // A month whose bound is unknown (NaN) passes, because the comparison alone would be false
        // and report it as off.
        Statistic& lg = r.largest[m];
        lg.generated = data.largest[m];
        lg.expected = d.bound;
        // The file shows 6 significant digits, so the bound allows a rounding up.
        setBound(lg, std::isnan(d.bound) || static_cast<double>(data.largest[m]) <=
                                                static_cast<double>(d.bound) * (1.0 + 1e-5) + 1e-30);

        if (!d.valid) {
            setUntested(share, "parameters not finite");
            setUntested(mw, "parameters not finite");
            setUntested(mt, "parameters not finite");
            continue;
        }
        // The limits below keep out months too dry for an approximate test: 300 days at a share of
        // 0.05 expect 15 wet days, fewer than the 20 needed.
        const double expectedWet = days * d.pPositive;
        if (r.selected) {
            if (expectedWet < 20)
                setUntested(share, "fewer than 20 wet days expected");
            else
                referenceTest(share, static_cast<double>(wet), days, qWet(m));
        } else {
            // Without selection the days are independent draws with one probability, so the number
            // of wet days is binomial.
            setTest(share, binomialTwoSidedP(wet, r.days[m], d.pPositive));
        }
        if (!d.hasMoments) {
            setUntested(mw, "no wet day can be above 0");
        } else if (wet < 50) {
            setUntested(mw, "fewer than 50 wet days");
        } else if (r.selected) {
            referenceTest(mw, data.sum[qPos(m)], 1.0, qPos(m), qWet(m));
        } else {
            // Rounding can make the difference of moments slightly negative when amounts hardly
            // vary; the maximum keeps the square root from giving NaN.
            const double sd = std::sqrt(std::max(0.0, d.m[2] - d.m[1] * d.m[1]));
            setTest(mw, normalP(mw.generated, mw.expected, sd * sd / static_cast<double>(wet)));
        }
        if (!d.hasMoments) {
            // With no rain possible there is no spread to test against: a total of exactly 0 gets
            // p = 1, anything else p = 0, which is below any positive level.
            setTest(mt, mt.generated == 0.0 ? 1.0 : 0.0);
        } else if (expectedWet < 50 || yearCount < 10) {
            setUntested(mt, "fewer than 50 wet days expected");
        } else if (r.selected) {
            referenceTest(mt, data.sum[qSum(m)], n, qSum(m));
        } else {
            const double p = d.pPositive;
            // The variance of one day's amount, dry days included, times the days of the month.
            // With p = 0.4, m[1] = 5 and m[2] = 50 a day gives 20 - 4 = 16, and 30 days give 480.
            // Dividing by n turns it into the variance of the mean over the years.
            const double var = kMonthLength[m] * (p * d.m[2] - p * p * d.m[1] * d.m[1]);
            setTest(mt, normalP(mt.generated, mt.expected, var / n));
        }
    }
}

// Needs at least one year: the mean is divided by n, and the results of min_element and
// max_element are dereferenced.
void checkYears(CheckResult& r, const SeriesSums& data, const AnnualModel& model,
                const ReferenceTest& referenceTest) {
    const long yearCount = r.years;
    const double n = static_cast<double>(yearCount);
    double mean = 0;
    for (const double t : data.annual) mean += t;
    mean /= n;
    double ss = 0;
    for (const double t : data.annual) ss += (t - mean) * (t - mean);
    // The sample form divides by n - 1, so a single year has no standard deviation and gets NaN.
    const double sd = yearCount > 1 ? std::sqrt(ss / (n - 1)) : kNaN;
    r.annualMean.generated = mean;
    r.annualSd.generated = sd;
    r.annualCv.generated = sd / mean;
    r.annualMin.generated = *std::min_element(data.annualFloat.begin(), data.annualFloat.end());
    r.annualMax.generated = *std::max_element(data.annualFloat.begin(), data.annualFloat.end());
    r.annualMean.expected = model.valid ? model.mean : kNaN;
    r.annualSd.expected = model.valid ? std::sqrt(model.variance) : kNaN;
    r.annualCv.expected = model.valid ? std::sqrt(model.variance) / model.mean : kNaN;
    // These two are the limits the bounds below hold the totals to, not mean values to be
    // expected.
    r.annualMin.expected = 0.0;
    r.annualMax.expected = 1000.0;
    setUntested(r.annualCv, "follows from the mean and the standard deviation");
    if (!model.valid) {
        setUntested(r.annualMean, "no model moments");
        setUntested(r.annualSd, "no model moments");
    } else if (yearCount < 10) {
        setUntested(r.annualMean, "fewer than 10 years");
        setUntested(r.annualSd, "fewer than 10 years");
    } else if (r.selected) {
        referenceTest(r.annualMean, data.sum[kQTotal], n, kQTotal);
        // The model's spread describes years as drawn, before selection, so the values set above
        // are withdrawn.
        r.annualSd.expected = kNaN;
        r.annualCv.expected = kNaN;
        setUntested(r.annualSd, "the spread of selected years follows from their classes");
    } else {
        setTest(r.annualMean, normalP(mean, model.mean, model.variance / n));
        if (yearCount < 30) {
            setUntested(r.annualSd, "fewer than 30 years");
        } else {
            // Turns the fourth cumulant into the fourth central moment, which the variance of s^2
            // needs. For a normal distribution the cumulant is 0 and 3 * variance^2 remains.
            const double mu4 = model.cumulant4 + 3 * model.variance * model.variance;
            // The sample variance s^2 has expectation expVar and this variance.
            const double expectedS2 = model.variance;
            const double varianceOfS2 =
                mu4 / n - model.variance * model.variance * (n - 3) / (n * (n - 1));
            // The test is made on s^2, whose mean and variance are known, although the report
            // shows s. With a variance of 100, no fourth cumulant and n = 101, varianceOfS2 is
            // 297.03 - 97.03 = 200.
            setTest(r.annualSd, normalP(sd * sd, expectedS2, varianceOfS2));
        }
    }
    // Decided by the negative-value flag of the years, not by the smallest total, since a year's
    // sum can hide a negative day.
    setBound(r.annualMin, !data.negativeValue);
    if (r.takesAll) {
        r.annualMax.expected = kNaN;
        setUntested(r.annualMax, "every year is taken, 1000 mm or more too");
    } else {
        setBound(r.annualMax, r.annualMax.generated < 1000.0);
    }
}

// The mean length of spells of a kind in a season without selection: a ratio
// estimator, per year e = length - expectedMean count; the
// standard error of the mean of e comes from the series itself.
double meanLengthP(const std::vector<double>& len, const std::vector<double>& cnt, double expectedMean) {
    // Needs two years or more, which the caller's limit of 30 ensures. With lengths 12 and 8, 3
    // spells in each year and an expected mean of 3, e is 3 and -1. Its mean is 1, the squares
    // about it sum to 8, and the variance of the mean is 8 / 1 / 2 = 4.
    const double n = static_cast<double>(len.size());
    double eMean = 0;
    for (std::size_t y = 0; y < len.size(); ++y) eMean += len[y] - expectedMean * cnt[y];
    eMean /= n;
    double eSs = 0;
    for (std::size_t y = 0; y < len.size(); ++y) {
        const double e = len[y] - expectedMean * cnt[y] - eMean;
        eSs += e * e;
    }
    return normalP(eMean, 0.0, eSs / (n - 1) / n);
}

// Kind 0 is wet and kind 1 dry, in the sums as in the result. pDay holds the chance of a wet day
// for each day of the year.
void checkSpells(CheckResult& r, const SeriesSums& data, const std::vector<double>& pDay,
                 bool modelValid, const ReferenceTest& referenceTest) {
    const long yearCount = r.years;
    const double n = static_cast<double>(yearCount);
    for (std::size_t kind = 0; kind < 2; ++kind) {
        const bool wet = kind == 0;
        ExpectedSpells e = expectedSpells(pDay, wet);
        if (r.fromReferenceYears && referenceTest.problem.empty()) {
            // Days in a chain's spells are not independent: counts and days
            // per year come from the reference years.
            for (std::size_t s = 0; s < 4; ++s) {
                e.count[s] = referenceTest.ref.pooledMean(qCnt(kind, s));
                e.days[s] = referenceTest.ref.pooledMean(qLen(kind, s));
            }
        }
        if (r.selected && referenceTest.problem.empty()) {
            // Expected spells per bin of years with the series' class counts.
            for (std::size_t b = 0; b < kSpellBins; ++b) {
                // The sum over the classes replaces the expectation from independent days. Twenty
                // series years in a class whose reference years average 1.5 such spells add 30. A
                // class without reference years adds nothing.
                e.perBin[b] = 0;
                for (std::size_t c = 0; c < kReferenceBins; ++c)
                    if (data.classCount[c] > 0 && referenceTest.ref.years[c] > 0)
                        e.perBin[b] += static_cast<double>(data.classCount[c]) *
                                       referenceTest.ref.mean(c, qBin(kind, b));
            }
        }
        // Each side is divided by its own total, so per-year and whole-series expectations both
        // give shares that can be compared.
        double binTotal = 0, expBinTotal = 0;
        for (std::size_t b = 0; b < kSpellBins; ++b) {
            binTotal += data.sum[qBin(kind, b)];
            expBinTotal += e.perBin[b];
        }
        for (std::size_t b = 0; b < kSpellBins; ++b) {
            r.spellShare[kind][b] = binTotal > 0 ? data.sum[qBin(kind, b)] / binTotal : 0.0;
            r.spellShareExpected[kind][b] =
                modelValid && expBinTotal > 0 ? e.perBin[b] / expBinTotal : kNaN;
        }
        for (std::size_t s = 0; s < 4; ++s) {
            SpellStats& st = r.spells[kind][s];
            const double totalLength = data.sum[qLen(kind, s)];
            const double totalCount = data.sum[qCnt(kind, s)];
            st.spells = static_cast<long>(totalCount);
            st.meanLength.generated = totalCount > 0 ? totalLength / totalCount : kNaN;
            st.meanLength.expected = modelValid && e.count[s] > 0 ? e.days[s] / e.count[s] : kNaN;
            st.longest.generated = data.longest[kind][s];
            st.longest.expected = kNaN;
            if (!modelValid) {
                setUntested(st.meanLength, "parameters not finite");
                setUntested(st.longest, "parameters not finite");
                continue;
            }
            // Written as a negation so that a NaN count also ends here.
            if (!(e.count[s] > 0)) {
                setUntested(st.meanLength, "no spells expected");
            } else if (yearCount < 30 || totalCount < 50) {
                // With 1.2 spell days and 1 spell expected per year, 100 years give only 20 days
                // after a first, and no test is made.
                setUntested(st.meanLength, "fewer than 50 spells or 30 years");
            } else if ((e.days[s] - e.count[s]) * n < 30) {
                // The mean's spread comes from the days after a spell's first; when
                // few are expected, its distribution is far from normal.
                setUntested(st.meanLength, "fewer than 30 spell days after a first expected");
            } else if (r.selected) {
                referenceTest(st.meanLength, totalLength, 1.0, qLen(kind, s), qCnt(kind, s));
            } else {
                setTest(st.meanLength, meanLengthP(data.spellLength[kind][s],
                                                   data.spellCount[kind][s],
                                                   st.meanLength.expected));
            }
            // Asked before r.selected because a valid markov model is selected too and would
            // otherwise get the other reason.
            if (r.fromReferenceYears) {
                setUntested(st.longest, "no exact distribution under the markov chain");
                continue;
            }
            if (r.selected) {
                setUntested(st.longest, "years selected by class");
                continue;
            }
            const int observed = data.longest[kind][s];
            const int season = static_cast<int>(s);
            const double atLeast =
                longestAtLeast(spellAtLeastProbability(pDay, wet, season, observed), yearCount);
            // Both tails include the observed length, hence the + 1 here. They can therefore add
            // up to more than 1, and twice the smaller one is capped: 0.6 and 0.7 would give 1.2.
            const double atMost =
                1.0 - longestAtLeast(spellAtLeastProbability(pDay, wet, season, observed + 1), yearCount);
            setTest(st.longest, std::min(1.0, 2.0 * std::min(atLeast, atMost)));
        }
    }
}

// Counts the tests and bounds, makes each test at the report's level divided
// by the number of tests and lists the statistics that are off.
void setVerdicts(CheckResult& r) {
    // The two lists run in parallel, and their order is the order in which offList names what is
    // off.
    std::vector<Statistic*> all;
    std::vector<std::string> names;
    const auto add = [&](Statistic& s, std::string name) {
        all.push_back(&s);
        names.push_back(std::move(name));
    };
    for (std::size_t m = 0; m < 12; ++m) {
        add(r.wetShare[m], std::string("wet-day share ") + kMonthNames[m]);
        add(r.meanWet[m], std::string("mean wet-day amount ") + kMonthNames[m]);
        add(r.meanTotal[m], std::string("mean monthly total ") + kMonthNames[m]);
        add(r.largest[m], std::string("largest daily value ") + kMonthNames[m]);
    }
    add(r.annualMean, "mean annual total");
    add(r.annualSd, "standard deviation of annual totals");
    add(r.annualCv, "coefficient of variation");
    add(r.annualMin, "smallest annual total");
    add(r.annualMax, "largest annual total");
    for (std::size_t c = 0; c < kClassCount; ++c)
        add(r.classCheck[c], "annual class " + classLabel(static_cast<int>(c)));
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            const std::string what =
                std::string(kind == 0 ? "wet" : "dry") + " spells " + kSeasonNames[s];
            add(r.spells[kind][s].meanLength, what + " mean length");
            add(r.spells[kind][s].longest, what + " longest");
        }
    for (const Statistic* s : all) {
        if (s->isTest) ++r.tests;
        if (s->isBound) ++r.bounds;
    }
    // Dividing the level keeps the chance of any false alarm among all tests to about the level
    // itself: 0.01 over 100 tests leaves 0.0001 for each. Without tests the level is used as it
    // is, which avoids a division by zero.
    const double each = r.tests > 0 ? r.level / r.tests : r.level;
    for (std::size_t i = 0; i < all.size(); ++i) {
        Statistic& s = *all[i];
        if (s.isTest) s.verdict = s.p < each ? Verdict::off : Verdict::ok;
        if (s.verdict == Verdict::off) r.offList.push_back(names[i]);
    }
}

// What each model brings to the check: its daily model shown in the report,
// the annual model, and its reference years (simulated at once for a model
// without expected values of its own, else on demand).
struct ModelCheck {
    CheckResult& r;
    const SeriesSums& data;
    ReferenceTest& referenceTest;
    std::function<ReferenceYears()>& referenceYears;
    const std::function<bool()>& stop;

    AnnualModel operator()(const ClassicModel& model) const {
        // The months must be present in memory here; the optional is dereferenced without a look.
        const MonthlyParams& months = *model.months;
        for (std::size_t m = 0; m < 12; ++m) r.model[m] = dayModel(months[m], r.scale);
        const float scale = r.scale;
        const BinCounts counts = data.classCount;
        const bool all = r.takesAll;
        const std::function<bool()>& asked = stop;
        // Only stored here; runCheck calls it if the years turn out to be selected, so an
        // unselected series is spared the simulation. It runs after this visitor is gone, so it
        // captures locals and not this. The months and the stop function stay references into the
        // check's input.
        referenceYears = [&months, scale, counts, all, &asked] {
            return simulateReferenceYears(months, scale, counts, all, asked);
        };
        AnnualModel annual = annualModel(r.model);
        if (r.takesAll) annual.pAbove1000 = 0.0;  // no year is rejected for its total
        return annual;
    }
    // referenceYears stays empty, which tells runCheck not to simulate a second time.
    AnnualModel operator()(const MarkovModel& m) const {
        r.fromReferenceYears = true;
        referenceTest.ref = simulateReferenceYears(m, r.scale, data.classCount, r.takesAll, stop);
        r.referenceYears = referenceTest.ref.candidates;
        return describeMarkovModel(referenceTest.ref, m, r);
    }
};

}  // namespace

CheckResult runCheck(const CheckInput& in) {
    CheckResult r;
    // Without a station the fields below keep their defaults, but the model in in.station is still
    // visited and tested.
    const bool hasStation = in.stationOrigin != StationOrigin::none;
    if (hasStation) {
        const Station& station = in.station;
        r.stationCode = station.code;
        r.scale = station.scale;
        r.hasTable = !station.classes.checksNothing();
        // Stratified years without a table have no quotas to fill, so no year is turned away, not
        // even one of 1000 mm or more.
        r.takesAll = station.quota == QuotaRule::stratified && !r.hasTable;
        r.tableName = r.hasTable ? station.name + "'s class table" : "no class table";
        r.table = station.classes.shares;
    }
    // Comes after the table and takesAll are set, which it reads, and before the visitor, which
    // needs the class counts for its simulation.
    const SeriesSums data = summariseSeries(in, r);
    ReferenceTest referenceTest{data, {}, {}};
    std::function<ReferenceYears()> referenceYears;
    const AnnualModel annual =
        std::visit(ModelCheck{r, data, referenceTest, referenceYears, in.stop}, in.station.model);
    std::vector<double> pDay(kDaysPerYear);
    bool modelValid = true;
    for (std::size_t k = 0; k < pDay.size(); ++k) {
        const DayModel& d = r.model[static_cast<std::size_t>(kMonthOfDay[k])];
        pDay[k] = d.pPositive;
        // One month with unusable parameters makes the whole year invalid, because spells run
        // across month ends.
        modelValid = modelValid && d.valid;
    }

    const double n = static_cast<double>(r.years);
    for (std::size_t c = 0; c < kClassCount; ++c) {
        // The divisor includes years outside the classes, so the shares may add up to less than 1.
        r.classShare[c] = static_cast<double>(data.classCount[c]) / n;
        r.classCheck[c].generated = r.classShare[c];
        r.classCheck[c].expected = r.hasTable ? static_cast<double>(r.table[c]) : kNaN;
        if (!r.hasTable)
            setUntested(r.classCheck[c],
                        hasStation ? "no check of annual distribution" : "no station given");
    }
    r.pAbove1000 = annual.pAbove1000;

    // Where years were selected by class (the quotas, or the rejection of totals
    // of 1000 mm or more), the daily statistics are tested against model years
    // of the same classes: reference years simulated with the generator.
    r.selected = modelValid && (r.fromReferenceYears || r.hasTable || r.pAbove1000 > 1e-4);
    if (r.selected) {
        // Empty for the markov model, whose reference years the visitor has already simulated.
        if (referenceYears) {
            referenceTest.ref = referenceYears();
            r.referenceYears = referenceTest.ref.candidates;
        }
        // Such years have no class to be weighted by, so the tests that need the reference are
        // left untested with this reason.
        if (data.outsideClasses > 0)
            referenceTest.problem =
                std::to_string(data.outsideClasses) + " years outside the ten classes";
    }

    checkMonths(r, data, referenceTest);
    checkYears(r, data, annual, referenceTest);
    checkSpells(r, data, pDay, modelValid, referenceTest);
    // Counts the tests, so the level per test computed below is the same one the verdicts used.
    setVerdicts(r);

    // The range of the longest spells at the level of each test.
    const double each = r.tests > 0 ? r.level / r.tests : r.level;
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            SpellStats& st = r.spells[kind][s];
            // Where the longest spell was not tested, the range keeps its defaults.
            if (!st.longest.isTest) continue;
            const LongestRange range =
                longestSpellRange(pDay, kind == 0, static_cast<int>(s), r.years, each);
            st.longestLow = range.low;
            st.longestHigh = range.high;
        }
    return r;
}

}  // namespace rainseries
