#include "fitting/record_fit.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include <boost/math/tools/roots.hpp>

#include "generation/classic_model.h"
#include "generation/quotas.h"
#include "numerics/nelder_mead.h"
#include "core/text.h"
#include "core/calendar.h"
#include "generation/rate_model.h"

namespace rainseries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Bounds of log(rateSd / rateMean) in the search: from a practically
// exponential amount up to a rate spread twenty times its mean.
constexpr double kLogSpreadMin = -12.0;
constexpr double kLogSpreadMax = 3.0;

// Distinct wet amounts below the largest, with their counts.
struct Grouped {
    std::vector<double> value;
    std::vector<long> count;
    double maxValue = 0.0;
    long atMax = 0;
};

Grouped group(std::vector<double>& wet) {
    std::sort(wet.begin(), wet.end());
    Grouped g;
    g.maxValue = wet.back();
    for (const double v : wet) {
        if (v == g.maxValue) {
            ++g.atMax;
        } else if (!g.value.empty() && g.value.back() == v) {
            ++g.count.back();
        } else {
            g.value.push_back(v);
            g.count.push_back(1);
        }
    }
    return g;
}

// Profile log-likelihood of the rates (pWet maximised out) and the pWet that
// goes with them.
double profileLogLikelihood(const Grouped& g, long days, long wetDays, double threshold,
                            double mean, double sd, double* pWet = nullptr) {
    const double logSt = logExceedance(threshold, mean, sd);
    if (!std::isfinite(logSt)) return -kInf;
    const double share = static_cast<double>(wetDays) / static_cast<double>(days);
    const double logP = std::min(0.0, std::log(share) - logSt);
    if (pWet != nullptr) *pWet = std::exp(logP);
    const long dry = days - wetDays;
    double ll = static_cast<double>(wetDays) * logP;
    if (dry > 0) ll += static_cast<double>(dry) * std::log1p(-std::exp(logP + logSt));
    for (std::size_t i = 0; i < g.value.size(); ++i)
        ll += static_cast<double>(g.count[i]) * logAmountDensity(g.value[i], mean, sd);
    ll += static_cast<double>(g.atMax) * logExceedance(g.maxValue, mean, sd);
    return std::isnan(ll) ? -kInf : ll;
}

}  // namespace

AmountFit fitAmounts(AmountSample sample, const ClassicFitOptions& options, int minWet) {
    AmountFit fit;
    const double t = options.threshold;
    fit.days = sample.days;
    fit.wetDays = static_cast<long>(sample.wet.size());
    if (sample.wet.empty()) return fit;
    const Grouped g = group(sample.wet);
    fit.rainMax = g.maxValue;
    fit.atBound = g.atMax;
    if (fit.wetDays < minWet || g.value.size() < 2) return fit;
    const long days = sample.days;
    const long wetDays = fit.wetDays;

    // Unconstrained maximum, from the exponential fit to the excess over the
    // threshold with half as much rate spread as rate.
    double excess = 0.0;
    for (const double v : sample.wet) excess += v - t;
    const double mean0 = 1.0 / std::max(excess / static_cast<double>(wetDays), 1e-3);
    const auto objective = [&](const std::vector<double>& x) {
        if (x[1] < kLogSpreadMin || x[1] > kLogSpreadMax) return kInf;
        const double mean = std::exp(x[0]);
        return -profileLogLikelihood(g, days, wetDays, t, mean, mean * std::exp(x[1]));
    };
    const SimplexResult plain =
        minimizeSimplex(objective, {std::log(mean0), std::log(0.5)}, {0.3, 0.5}, 1e-9, 6000);
    if (!std::isfinite(plain.value)) return fit;
    double logMean = plain.x[0];
    double logSpread = plain.x[1];
    fit.plainLogLikelihood = -plain.value;
    const double observedPerDay = sample.total / static_cast<double>(days);
    const double share = static_cast<double>(wetDays) / static_cast<double>(days);
    const auto expectedPerDay = [&](double lm, double ls) {
        const double mean = std::exp(lm), sd = mean * std::exp(ls);
        const double pWet = std::min(1.0, share / exceedance(t, mean, sd));
        return pWet * boundedMeanAmount(mean, sd, g.maxValue);
    };
    fit.plainMeanRatio = expectedPerDay(logMean, logSpread) / observedPerDay;

    if (options.keepMean && observedPerDay > 0.0) {
        // The expected total falls as rateMean grows (ratio fixed): bisection in
        // log rateMean within a bracket widened from the unconstrained maximum.
        const auto meanFor = [&](double ls, double& lm) {
            double lo = logMean - 1.0, hi = logMean + 1.0;
            for (int i = 0; i < 60 && expectedPerDay(lo, ls) < observedPerDay; ++i) lo -= 1.0;
            for (int i = 0; i < 60 && expectedPerDay(hi, ls) > observedPerDay; ++i) hi += 1.0;
            if (expectedPerDay(lo, ls) < observedPerDay || expectedPerDay(hi, ls) > observedPerDay)
                return false;
            std::uintmax_t halvings = 100;
            try {
                const auto bracket = boost::math::tools::bisect(
                    [&](double x) { return expectedPerDay(x, ls) - observedPerDay; }, lo, hi,
                    [](double a, double b) { return b - a <= 1e-13; }, halvings);
                lm = 0.5 * (bracket.first + bracket.second);
            } catch (const boost::math::evaluation_error&) {
                return false;  // no change of sign after all (values that are not numbers)
            }
            return true;
        };
        const auto profile = [&](double ls, double& lm) {
            if (!meanFor(ls, lm)) return kInf;
            return -profileLogLikelihood(g, days, wetDays, t, std::exp(lm),
                                         std::exp(lm) * std::exp(ls));
        };
        constexpr int kGrid = 31;
        double bestValue = kInf, bestLs = 0.0, bestLm = 0.0;
        int bestIndex = -1;
        const auto gridPoint = [](int i) {
            return kLogSpreadMin + (kLogSpreadMax - kLogSpreadMin) * i / (kGrid - 1);
        };
        for (int i = 0; i < kGrid; ++i) {
            double lm = 0.0;
            const double v = profile(gridPoint(i), lm);
            if (v < bestValue) bestValue = v, bestLs = gridPoint(i), bestLm = lm, bestIndex = i;
        }
        if (bestIndex >= 0) {
            // Golden-section search between the neighbours of the best grid point.
            const double r = 0.5 * (std::sqrt(5.0) - 1.0);
            double a = gridPoint(std::max(bestIndex - 1, 0));
            double b = gridPoint(std::min(bestIndex + 1, kGrid - 1));
            double lmC = 0.0, lmD = 0.0;
            double c = b - r * (b - a), d = a + r * (b - a);
            double fc = profile(c, lmC), fd = profile(d, lmD);
            for (int i = 0; i < 60 && b - a > 1e-7; ++i) {
                if (fc < fd) {
                    b = d, d = c, fd = fc, lmD = lmC;
                    c = b - r * (b - a);
                    fc = profile(c, lmC);
                } else {
                    a = c, c = d, fc = fd, lmC = lmD;
                    d = a + r * (b - a);
                    fd = profile(d, lmD);
                }
            }
            if (fc < bestValue) {
                bestValue = fc;
                bestLs = c;
                bestLm = lmC;
            }
            if (fd < bestValue) {
                bestLs = d;
                bestLm = lmD;
            }
            logMean = bestLm;
            logSpread = bestLs;
            fit.meanKept = true;
        }
    }
    fit.rateMean = std::exp(logMean);
    fit.rateSd = fit.rateMean * std::exp(logSpread);
    fit.logLikelihood =
        profileLogLikelihood(g, days, wetDays, t, fit.rateMean, fit.rateSd, &fit.pWet);
    fit.ok = true;
    return fit;
}

AnnualStats annualStats(const DailyRecord& record) {
    AnnualStats s;
    std::vector<double> totals;
    for (std::size_t y = 0; y < record.yearCount(); ++y) {
        double total = 0.0;
        bool complete = true;
        for (int k = 0; k < kDaysPerYear && complete; ++k) {
            const double v = record.at(y, k);
            if (std::isnan(v))
                complete = false;
            else
                total += v;
        }
        if (!complete) continue;
        totals.push_back(total);
        const int c = annualClass(static_cast<float>(total));
        ++s.classCounts[c < 0 ? 10 : c];
    }
    s.completeYears = static_cast<int>(totals.size());
    if (totals.empty()) return s;
    double sum = 0.0;
    for (const double t : totals) sum += t;
    s.mean = sum / static_cast<double>(totals.size());
    if (totals.size() > 1 && s.mean > 0.0) {
        double ss = 0.0;
        for (const double t : totals) ss += (t - s.mean) * (t - s.mean);
        s.cv = std::sqrt(ss / static_cast<double>(totals.size() - 1)) / s.mean;
    }
    return s;
}

std::string sameAmountReason(std::size_t wetDays, double amount) {
    return "all " + std::to_string(wetDays) + " wet days hold the same amount, " +
           formatGeneral(amount, 6) +
           " mm: amounts without spread cannot be fitted (a placeholder or a flag rather than "
           "measured rain?)";
}

bool fitRecord(const DailyRecord& record, const ClassicFitOptions& options, RecordFit& result,
               std::string& problem) {
    result = RecordFit{};
    AmountSample byMonth[12];
    AmountSample all;
    for (std::size_t y = 0; y < record.yearCount(); ++y) {
        for (int m = 0; m < 12; ++m) {
            for (int d = 0; d < kMonthLength[m]; ++d) {
                const double v = record.at(y, monthStart(m) + d);
                if (std::isnan(v)) continue;
                for (AmountSample* s : {&byMonth[m], &all}) {
                    ++s->days;
                    s->total += v;
                    if (v >= options.threshold) s->wet.push_back(v);
                }
            }
        }
    }
    for (int m = 0; m < 12; ++m) {
        if (byMonth[m].days == 0) {
            problem = std::string("no observed day in ") + kMonthNames[m] +
                      ": the record must cover every calendar month";
            return false;
        }
    }
    const std::size_t wetAll = all.wet.size();
    if (wetAll >= static_cast<std::size_t>(kMinWetDays) &&
        std::all_of(all.wet.begin(), all.wet.end(), [&](double v) { return v == all.wet[0]; })) {
        problem = sameAmountReason(wetAll, all.wet[0]);
        return false;
    }
    result.pooled = fitAmounts(std::move(all), options);
    if (!result.pooled.ok) {
        problem = "too few wet days to fit: " + std::to_string(wetAll) + " days at or above " +
                  formatGeneral(options.threshold, 6) + " mm, at least " + std::to_string(kMinWetDays) +
                  " needed";
        return false;
    }
    const double logPooledSt =
        logExceedance(options.threshold, result.pooled.rateMean, result.pooled.rateSd);
    for (int m = 0; m < 12; ++m) {
        MonthFit& mf = result.months[m];
        mf.meanTotal = byMonth[m].total / static_cast<double>(byMonth[m].days) * kMonthLength[m];
        mf.fit = fitAmounts(std::move(byMonth[m]), options);
        if (mf.fit.ok) {
            mf.source = MonthSource::own;
            if (options.keepMean && !mf.fit.meanKept) {
                result.warnings.push_back(std::string(kMonthNames[m]) +
                                          ": no rates give the observed mean total; "
                                          "unconstrained maximum-likelihood rates used");
            }
            mf.params = {static_cast<float>(mf.fit.pWet), static_cast<float>(mf.fit.rateMean),
                         static_cast<float>(mf.fit.rateSd), static_cast<float>(mf.fit.rainMax)};
            continue;
        }
        const double share = static_cast<double>(mf.fit.wetDays) / static_cast<double>(mf.fit.days);
        mf.source = mf.fit.wetDays == 0 ? MonthSource::dry : MonthSource::pooled;
        const double pWet =
            mf.fit.wetDays == 0 ? 0.0 : std::min(1.0, share / std::exp(logPooledSt));
        mf.params = {static_cast<float>(pWet), static_cast<float>(result.pooled.rateMean),
                     static_cast<float>(result.pooled.rateSd),
                     static_cast<float>(result.pooled.rainMax)};
        result.warnings.push_back(
            std::string(kMonthNames[m]) + " has " + std::to_string(mf.fit.wetDays) +
            " wet days, too few to fit (at least " + std::to_string(kMinWetDays) + " needed): " +
            (mf.fit.wetDays == 0 ? "pWet 0 (always dry); rates of the pooled fit"
                                 : "rateMean, rateSd and rainMax of the fit to all months "
                                   "pooled, pWet from its own wet-day share"));
    }
    result.annual = annualStats(record);
    if (result.annual.completeYears == 0)
        result.warnings.push_back("no complete year in the record: no annual class shares");
    return true;
}

std::string fitReport(const DailyRecord& record, const RecordFit& fit, const ClassicFitOptions& options,
                      const std::string& source) {
    std::string out;
    out += "record: " + source;
    if (record.fromCsv) {
        out += " (CSV, " + record.firstDate + " to " + record.lastDate + ")\n";
    } else {
        out += " (series file, " + std::to_string(record.yearCount()) + " years)\n";
    }
    long used = 0;
    for (const MonthFit& m : fit.months) used += m.fit.days;
    out += "days used: " + std::to_string(used) +
           "; missing days skipped: " + std::to_string(record.missingValues);
    if (record.fromCsv) {
        out += "; days without a line: " + std::to_string(record.absentDays) +
               "; 29 February dropped: " + std::to_string(record.leapDaysDropped);
    }
    out += "\nwet day: at least " + formatGeneral(options.threshold, 6) + " mm\n";

    const AnnualStats& a = fit.annual;
    out += "complete years (no missing day): " + std::to_string(a.completeYears) + "\n";
    if (a.completeYears > 0) {
        out += "mean annual total: " + formatFixed(a.mean, 1) +
               " mm; coefficient of variation: " + formatFixed(a.cv, 3) + "\n";
        out += "\nobserved annual class shares (complete years)\n";
        out += "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000|>=1000\n";
        for (int c = 0; c < 11; ++c) {
            out += padLeft(formatFixed(static_cast<double>(a.classCounts[c]) / a.completeYears, 3),
                       c == 10 ? 7 : 6);
        }
        out += "\n";
    }
    out += "\nmonth      days   wet  total mm    pWet  rateMean    rateSd   rainMax  source\n";
    for (int m = 0; m < 12; ++m) {
        const MonthFit& mf = fit.months[m];
        std::string line = std::string(kMonthNames[m]);
        line.resize(9, ' ');
        line += padLeft(std::to_string(mf.fit.days), 6) + padLeft(std::to_string(mf.fit.wetDays), 6) +
                padLeft(formatFixed(mf.meanTotal, 1), 10) +
                padLeft(formatFixed(static_cast<double>(mf.params.pWet), 4), 8) +
                padLeft(formatGeneral(static_cast<double>(mf.params.rateMean), 4), 10) +
                padLeft(formatGeneral(static_cast<double>(mf.params.rateSd), 4), 10) +
                padLeft(formatFixed(static_cast<double>(mf.params.rainMax), 1), 10);
        line += mf.source == MonthSource::own      ? "  fitted"
                : mf.source == MonthSource::pooled ? "  pooled (too few wet days)"
                                                   : "  dry (no wet day)";
        out += line + "\n";
    }
    // What holding the expected totals at the observed ones costs in likelihood.
    double worstLoss = 0.0, worstRatio = 1.0;
    int lossMonth = -1, ratioMonth = -1;
    for (int m = 0; m < 12; ++m) {
        const AmountFit& f = fit.months[m].fit;
        if (fit.months[m].source != MonthSource::own || !f.meanKept) continue;
        const double loss = f.plainLogLikelihood - f.logLikelihood;
        if (lossMonth < 0 || loss > worstLoss) worstLoss = loss, lossMonth = m;
        if (ratioMonth < 0 || std::fabs(f.plainMeanRatio - 1.0) > std::fabs(worstRatio - 1.0))
            worstRatio = f.plainMeanRatio, ratioMonth = m;
    }
    if (lossMonth >= 0) {
        out +=
            "\nexpected monthly totals held at the observed ones; this lowers the "
            "log-likelihood by at most " +
            formatFixed(std::max(worstLoss, 0.0), 2) + " (" + kMonthNames[lossMonth] +
            "); unconstrained, the expected total would be off by up to " +
            formatFixed(100.0 * (worstRatio - 1.0), 1) + "% (" + kMonthNames[ratioMonth] + ")\n";
    }
    return out;
}

}  // namespace rainseries
