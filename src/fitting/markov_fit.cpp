/*
 * Fits the Markov model of daily wet days and amounts to one record, then writes the fit up as
 * text. fitMarkov sorts the wet amounts by month, has the order of the chain and the distribution
 * of the amounts chosen separately, and joins the two into a base model. fitFactors turns that
 * base into the final parameters, which are what the standard errors, the warnings and the
 * simulated series are built on. The steps must run in this order, each reading what earlier ones
 * left in the MarkovFit. markovFitReport only formats that result and sets the record's statistics
 * beside those of the simulated series.
 */
#include "fitting/markov_fit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/text.h"
#include "fitting/record_fit.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

std::string num(double v, int digits = 4) { return formatGeneral(v, digits); }

// "value (SE se)", or the value alone without a standard error.
std::string withSe(double value, double se) {
    // A standard error of 0 marks a value that was not fitted, so no "(SE 0)" is printed for it.
    return se > 0.0 ? num(value) + " (SE " + num(se, 2) + ")" : num(value);
}

const char* familyName(AmountFamily f) { return f == AmountFamily::gamma ? "gamma" : "mixture"; }

std::string candidateName(const AmountCandidate& c) {
    return std::string(familyName(c.family)) +
           (c.tail == AmountTail::generalizedPareto ? " with a generalized Pareto tail" : "");
}

// The months whose chance `field` is 0 or 1, as "Jan, Jul"; empty if none.
std::string monthsAtEnds(const MarkovModel& p, float MarkovMonth::*field) {
    std::string list;
    for (std::size_t m = 0; m < 12; ++m) {
        const float v = p.months[m].*field;
        // Written as "strictly inside, so skip" so that whatever is not inside gets listed, a NaN
        // included.
        if (v > 0.0f && v < 1.0f) continue;
        if (!list.empty()) list += ", ";
        list += std::string(kMonthNames[m]).substr(0, 3);
    }
    return list;
}

}  // namespace

// Estimates the step in which amounts were recorded as the smallest gap between neighbours of the
// sorted positive values: 0.2, 0.5 and 0.6 give 0.1. Returns 0 when no two positive values differ,
// which callers must handle.
double recordingResolution(const std::vector<double>& values) {
    std::vector<double> positive;
    // The test v > 0 also drops NaN, which would break the ordering std::sort relies on.
    for (const double v : values)
        if (v > 0.0) positive.push_back(v);
    std::sort(positive.begin(), positive.end());
    double step = 0.0;
    for (std::size_t i = 1; i < positive.size(); ++i) {
        const double d = positive[i] - positive[i - 1];
        // Repeated values have a gap of 0 and rounding can leave tiny ones; the 1e-6 floor ignores
        // both. A step of 0 means that no gap has been accepted yet.
        if (d >= 1e-6 && (step == 0.0 || d < step)) step = d;
    }
    return step;
}

// Returns the years end to end, day k of year y at index y * kDaysPerYear + k. The same
// parameters, length and seed start the same stream.
std::vector<double> simulateMarkov(const MarkovModel& params, std::size_t years,
                                   std::uint64_t seed) {
    RandomStream st;
    st.seed(seed);
    std::vector<double> values(years * kDaysPerYear);
    float row[kDaysPerYear];
    // The carry and the stream live outside the loop, so what one year leaves in them reaches the
    // next. The years must therefore be generated in order, and neither may be reset in between.
    MarkovCarry carry;
    for (std::size_t y = 0; y < years; ++y) {
        generateMarkovYear(params, 1.0f, row, st, carry);
        for (int k = 0; k < kDaysPerYear; ++k)
            values[y * kDaysPerYear + static_cast<std::size_t>(k)] = row[k];
    }
    return values;
}

// Returns false with the reason in `problem` when the record has too few complete years, too few
// wet days or one single wet amount; `fit` is then only partly filled. On success `problem` is
// left as it was. The Error that fitFactors throws when options.stop says yes is not caught here
// and passes to the caller.
bool fitMarkov(const DailyRecord& record, const MarkovFitOptions& options, MarkovFit& fit,
               std::string& problem) {
    // A reused `fit` has to be cleared first, because the threshold count, the monthly sums and
    // the monthly maxima are accumulated in place below.
    fit = MarkovFit{};
    const double t = options.threshold;
    fit.observed = dailyStatistics(record.values, record.yearCount(), t, record.yearLabels);
    if (fit.observed.completeYears < 2) {
        problem = "the record has fewer than two complete years";
        return false;
    }
    // The amounts above the threshold by month; one at the threshold counts
    // as half the recording resolution above it (an amount recorded as the
    // threshold lies anywhere within half a step of it).
    fit.resolution = recordingResolution(record.values);
    // With a resolution of 0.1 such a day counts as 0.05 above the threshold. If no resolution
    // could be found, half the threshold stands in, so a threshold of 1 gives 0.5.
    const double atThreshold = fit.resolution > 0.0 ? 0.5 * fit.resolution : 0.5 * t;
    std::array<std::vector<double>, 12> amounts;
    long wet = 0;
    for (std::size_t y = 0; y < record.yearCount(); ++y)
        for (int k = 0; k < kDaysPerYear; ++k) {
            const double v = record.at(y, k);
            // NaN needs its own test: v < t is false for it, so a missing day would otherwise
            // count as wet.
            if (std::isnan(v) || v < t) continue;
            const auto m = static_cast<std::size_t>(kMonthOfDay[static_cast<std::size_t>(k)]);
            double x = v - t;
            // The tolerance catches amounts that differ from the threshold by rounding alone. They
            // must not stay at 0, where the logarithm in a gamma likelihood has no finite value.
            if (x <= 1e-9) {
                x = atThreshold;
                ++fit.atThreshold;
            }
            amounts[m].push_back(x);
            ++wet;
            MarkovMonthFit& mf = fit.months[m];
            // Holds a sum of whole amounts, threshold included, until the loop over the months
            // further down divides it by the count of wet days.
            mf.meanAmount += v;
            mf.largest = std::max(mf.largest, v);
        }
    if (wet < 20) {
        problem = "the record has fewer than 20 wet days";
        return false;
    }
    // Equal amounts above the threshold are equal amounts as recorded.
    const double* first = nullptr;
    bool oneAmount = true;
    for (const std::vector<double>& month : amounts)
        for (const double& x : month) {
            // The first amount may lie in any month, as early months can be empty; the null
            // pointer marks that none has been met yet.
            if (first == nullptr) first = &x;
            oneAmount = oneAmount && x == *first;
        }
    if (oneAmount) {
        double amount = 0.0;
        for (const MarkovMonthFit& mf : fit.months) amount = std::max(amount, mf.largest);
        problem = sameAmountReason(static_cast<std::size_t>(wet), amount);
        return false;
    }
    const TransitionCounts counts = countTransitions(record, t);
    fit.occurrence = fitOccurrence(counts);
    fit.amounts = fitMarkovAmounts(amounts, options.minWet);
    // The distribution of the amounts is settled here, before the factors are fitted, and is not
    // chosen again afterwards.
    const AmountCandidate& amount = fit.amounts.best();

    // The model before the factors: the chances of the order chosen, the
    // amounts of the candidate chosen.
    MarkovModel base;
    base.threshold = t;
    base.order = fit.occurrence.order;
    base.family = amount.family;
    base.tail = amount.tail;
    base.tailShape = amount.tail == AmountTail::generalizedPareto ? amount.tailShape : 0.0;
    std::array<double, 12> wetAfterDry{};
    for (std::size_t m = 0; m < 12; ++m) {
        MarkovMonthFit& mf = fit.months[m];
        mf.wetDays = static_cast<long>(amounts[m].size());
        mf.pairsAfterDry = counts.pairs[m][0];
        mf.pairsAfterWet = counts.pairs[m][1];
        mf.window = fit.amounts.window[m];
        // A month without wet days is skipped, which avoids 0 / 0 and a NaN in the report.
        if (mf.wetDays > 0) mf.meanAmount /= static_cast<double>(mf.wetDays);
        // The month starts as a copy of the amounts' parameters, and the chances are then written
        // over it from the occurrence fit. The second-order chances are taken only when the chain
        // has order 2.
        MarkovMonth x = amount.months[m];
        const MarkovMonth& o = fit.occurrence.months[m];
        x.pWetDry = o.pWetDry;
        x.pWetWet = o.pWetWet;
        if (base.order == 2) {
            x.pWetDryDry = o.pWetDryDry;
            x.pWetDryWet = o.pWetDryWet;
            x.pWetWetDry = o.pWetWetDry;
            x.pWetWetWet = o.pWetWetWet;
        }
        if (base.tail != AmountTail::generalizedPareto) {
            x.tailFrom = 0.0;
            x.tailScale = 1.0;
        }
        base.months[m] = x;
        // The first-order chance is kept whatever the order, since fitFactors matches the model's
        // overall P(wet | dry) to it and not the chances split by the day before that.
        wetAfterDry[m] = static_cast<double>(o.pWetDry);
    }
    // One seed serves the bootstrap of the targets, the draws of the factors and the simulation
    // below, so the same record and options repeat the whole result.
    fit.targets = factorTargets(record, t, options.seed);
    fit.factors = fitFactors(base, fit.targets, wetAfterDry, options.factorDraws, options.seed,
                             options.stop);
    fit.params = fit.factors.params;

    // Standard errors, in the fields of the parameters.
    MarkovModel& se = fit.se;
    se = MarkovModel{};
    // The threshold is given, not estimated, so it has no standard error.
    se.threshold = 0.0;
    se.yearCv = fit.factors.se[kYearCv];
    se.monthSd = fit.factors.se[kMonthSd];
    se.monthRho = fit.factors.se[kMonthRho];
    se.yearRho = fit.factors.se[kYearRho];
    se.tailShape = amount.tail == AmountTail::generalizedPareto ? amount.tailShapeSe : 0.0;
    for (std::size_t m = 0; m < 12; ++m) {
        MarkovMonth e = amount.se[m];
        const MarkovMonth& o = fit.occurrence.se[m];
        const double raise = fit.factors.wetAfterDryRaise[m];
        const double scale = fit.factors.amountScale[m];
        // The fitted chance is the counted one times `raise`, so its error grows by the same
        // factor: 0.01 with a raise of 1.2 becomes 0.012. The raise itself is treated as exact.
        // Chances after a wet day are not raised and keep their errors.
        e.pWetDry = static_cast<float>(raise * o.pWetDry);
        e.pWetWet = o.pWetWet;
        if (base.order == 2) {
            e.pWetDryDry = static_cast<float>(raise * o.pWetDryDry);
            e.pWetDryWet = static_cast<float>(raise * o.pWetDryWet);
            e.pWetWetDry = o.pWetWetDry;
            e.pWetWetWet = o.pWetWetWet;
        } else {
            e.pWetDryDry = e.pWetDryWet = e.pWetWetDry = e.pWetWetWet = 0.0f;
        }
        // Only parameters in units of amount take the month's scale. Shapes and the mixture's
        // weight have no unit, so their errors stay as fitted.
        e.scale *= scale;
        e.mean1 *= scale;
        e.mean2 *= scale;
        e.tailFrom *= scale;
        e.tailScale *= scale;
        if (base.tail != AmountTail::generalizedPareto) e.tailFrom = e.tailScale = 0.0;
        se.months[m] = e;
    }

    // What lies on a bound of its range, and why.
    fit.warnings = fit.factors.warnings;
    if (amount.tail == AmountTail::generalizedPareto && amount.tailShapeAtBound)
        fit.warnings.push_back("tail_shape is " + num(amount.tailShape) + ", an end of its range " +
                               num(kTailShapeLow) + " to " + num(kTailShapeHigh) +
                               ": the excesses above the splice ask for a shape beyond it");
    // The shifts belong to the shared second order alone. The margin of 1e-3 counts a search that
    // stopped just short of the end, such as 3.9995. A shift of 4 multiplies the odds by about 55,
    // taking a chance of 0.5 to 0.98.
    if (fit.occurrence.chosen == kSharedSecond)
        for (std::size_t k = 0; k < 2; ++k)
            if (std::fabs(fit.occurrence.shift[k]) >= 4.0 - 1e-3)
                fit.warnings.push_back(std::string("the shift of the log-odds after a ") +
                                       (k == 0 ? "dry" : "wet") + " day is " +
                                       num(fit.occurrence.shift[k]) +
                                       ", an end of its range -4 to 4: the day before that "
                                       "decides nearly alone");
    // A pointer to the member lets monthsAtEnds check each of the six chances with the same code.
    struct Chance {
        const char* name;
        float MarkovMonth::*field;
        bool secondOrder;
    };
    const Chance chances[] = {{"P(wet | dry)", &MarkovMonth::pWetDry, false},
                              {"P(wet | wet)", &MarkovMonth::pWetWet, false},
                              {"P(wet | dry, dry)", &MarkovMonth::pWetDryDry, true},
                              {"P(wet | dry, wet)", &MarkovMonth::pWetDryWet, true},
                              {"P(wet | wet, dry)", &MarkovMonth::pWetWetDry, true},
                              {"P(wet | wet, wet)", &MarkovMonth::pWetWetWet, true}};
    for (const Chance& c : chances) {
        // The second-order chances are not part of a first-order model, so their values must not
        // raise warnings. The check reads the final parameters, after the raise by the factors.
        if (c.secondOrder && fit.params.order != 2) continue;
        const std::string months = monthsAtEnds(fit.params, c.field);
        if (!months.empty())
            fit.warnings.push_back(std::string(c.name) + " is 0 or 1, an end of its range, in " +
                                   months + ": the record has no day, or too few, to tell");
    }

    // The maximum is taken while the number is still signed, so a negative setting becomes 2
    // instead of a huge unsigned count.
    const auto years = static_cast<std::size_t>(std::max(options.simulatedYears, 2));
    fit.simulated = dailyStatistics(simulateMarkov(fit.params, years, options.seed), years, t);
    return true;
}

// Meant for a fit for which fitMarkov returned true: the chosen amounts, the factors and the
// simulated statistics are filled in only after its early returns. Computes no new fit.
std::string markovFitReport(const MarkovFit& fit) {
    const MarkovModel& p = fit.params;
    const MarkovModel& se = fit.se;
    std::ostringstream out;
    out << "markov model: wet days a Markov chain per month, year and month factors, amounts above "
        << num(p.threshold) << " mm\n";
    out << "record: " << fit.observed.completeYears << " complete years; resolution "
        << num(fit.resolution) << " mm; " << fit.atThreshold
        << " wet days at the threshold counted half a resolution above it\n";
    const OccurrenceFit& o = fit.occurrence;
    // Both second-order forms print as order 2; o.chosen tells them apart and selects the extra
    // line that follows.
    out << "order of the chain: " << p.order << " (BIC first order " << formatFixed(o.bic[kFirstOrder], 1)
        << ", second order with the day before that shifting the log-odds alike in every month "
        << formatFixed(o.bic[kSharedSecond], 1) << ", second order in full "
        << formatFixed(o.bic[kFullSecond], 1) << " over " << o.days
        << " days; the smallest chosen)\n";
    if (o.chosen == kSharedSecond)
        out << "  shift of the log-odds when the day before that was wet: after a dry day "
            << withSe(o.shift[0], o.shiftSe[0]) << ", after a wet day "
            << withSe(o.shift[1], o.shiftSe[1]) << "\n";
    if (o.chosen == kFullSecond && o.borrowed > 0)
        out << "  " << o.borrowed
            << " second-order chances without a day to count take the first order's\n";
    out << "amounts: " << candidateName(fit.amounts.best()) << " (AIC";
    for (std::size_t i = 0; i < fit.amounts.candidates.size(); ++i) {
        const AmountCandidate& c = fit.amounts.candidates[i];
        out << (i == 0 ? " " : ", ") << candidateName(c) << " " << formatFixed(c.aic, 1);
    }
    out << "; the smallest chosen)\n";
    const AmountCandidate& best = fit.amounts.best();
    // kTailShare is the share of amounts above the splice, so a share of 0.05 would print as the
    // 95th percentile.
    if (p.tail == AmountTail::generalizedPareto)
        out << "tail: above each month's " << num(100.0 * (1.0 - kTailShare))
            << "th percentile of the " << familyName(p.family) << ", shape "
            << withSe(p.tailShape, se.tailShape) << ", scale " << num(best.tailRelativeScale)
            << " times the " << familyName(p.family) << "'s mean excess there (" << best.tailValues
            << " wet days above)\n";
    out << "month  wet days  P(w|d)  P(w|w)";
    // The rows below repeat this test of the order, and both must change together or the columns
    // slip.
    if (p.order == 2) out << "  P(w|dd)  P(w|dw)  P(w|wd)  P(w|ww)";
    out << "  mean mm  largest mm  amounts\n";
    for (int m = 0; m < 12; ++m) {
        const MarkovMonthFit& f = fit.months[m];
        const MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
        out << std::string(kMonthNames[m]).substr(0, 3) << "  " << f.wetDays << "  "
            << num(x.pWetDry) << "  " << num(x.pWetWet);
        if (p.order == 2)
            out << "  " << num(x.pWetDryDry) << "  " << num(x.pWetDryWet) << "  "
                << num(x.pWetWetDry) << "  " << num(x.pWetWetWet);
        // The mean and the largest amount are the record's whole amounts, while the parameters
        // after them describe the excess over the threshold, so the two do not compare directly.
        out << "  " << num(f.meanAmount) << "  " << num(f.largest) << "  ";
        if (p.family == AmountFamily::gamma)
            out << "shape " << num(x.shape) << " scale " << num(x.scale);
        else
            out << "weight " << num(x.weight) << " means " << num(x.mean1) << " " << num(x.mean2);
        if (p.tail == AmountTail::generalizedPareto)
            out << " tail from " << num(x.tailFrom) << " scale " << num(x.tailScale);
        if (f.window > 0) {
            // The window reaches that many months to each side and wraps round the year: January
            // with a window of 1 gives 11 and 1, "Dec-Feb". Adding 12 keeps the remainder from
            // going negative. From 6 on, the window covers the whole year and no range is named.
            const int from = (m + 12 - f.window) % 12, to = (m + f.window) % 12;
            out << " (from " << (f.window >= 6 ? std::string("every month")
                                               : std::string(kMonthNames[from]).substr(0, 3) +
                                                     "-" + std::string(kMonthNames[to]).substr(0, 3))
                << ")";
        }
        if (x.limit > 0.0) out << " limit " << num(x.limit);
        out << "\n";
    }
    const FactorFit& factors = fit.factors;
    out << "year factor: CV " << withSe(p.yearCv, se.yearCv);
    // The bar sqrt(ln n / n) falls as the record grows: about 0.30 for 40 complete years and 0.21
    // for 100.
    if (factors.fitted[kYearRho])
        out << ", lag-1 correlation of its log from year to year " << withSe(p.yearRho, se.yearRho)
            << " (the record's lag-1 correlation of annual totals "
            << num(fit.targets.value[kTargetTotalLag1], 3) << ", freed of its bias "
            << num(factors.lag1Target, 3) << ", passes sqrt(ln n / n) = "
            << num(factors.lag1Threshold, 3) << "): a series keeps its years in order\n";
    else
        out << "; independent years (the record's lag-1 correlation of annual totals "
            << num(fit.targets.value[kTargetTotalLag1], 3) << ", freed of its bias "
            << num(factors.lag1Target, 3) << ", does not pass sqrt(ln n / n) = "
            << num(factors.lag1Threshold, 3) << ")\n";
    out << "month factor: SD of its log " << withSe(p.monthSd, se.monthSd)
        << ", correlation from month to month " << withSe(p.monthRho, se.monthRho) << "\n";
    // Indexed by FactorTarget, so the names must keep that enum's order; the loop below prints
    // them in another order, with the lag-1 correlation last.
    static constexpr const char* kTargetNames[kTargets] = {
        "SD of wet days per year", "CV of annual totals", "month-to-month correlation of wet days",
        "lag-1 correlation of annual totals (freed of its bias)",
        "variance over mean of wet days per month"};
    out << "factors fitted to (record, model):";
    for (const std::size_t i : {kTargetWetDaysSd, kTargetTotalCv, kTargetMonthCorrelation,
                                kTargetMonthDispersion, kTargetTotalLag1}) {
        // Without a fitted year_rho this correlation was no target of the fit. When it is shown,
        // the record's side is the value freed of its bias, the one the fit aimed at.
        if (i == kTargetTotalLag1 && !factors.fitted[kYearRho]) continue;
        out << "\n  " << kTargetNames[i] << " "
            << num(i == kTargetTotalLag1 ? factors.lag1Target : fit.targets.value[i], 3) << ", "
            << num(factors.model.value[i], 3);
    }
    out << "\n";
    for (const std::string& w : fit.warnings) out << "warning: " << w << "\n";
    const DailyStatistics& r = fit.observed;
    const DailyStatistics& s = fit.simulated;
    // The simulated column comes from a single random series, so it also carries sampling noise,
    // unlike the model's values above, which are averages over the draws of the factors.
    out << "statistic  record  simulated\n";
    auto row = [&](const char* name, double a, double b) {
        out << name << "  " << num(a) << "  " << num(b) << "\n";
    };
    row("P(wet after wet)", r.pWetWet, s.pWetWet);
    row("P(wet after dry)", r.pWetDry, s.pWetDry);
    row("mean dry spell", r.meanDrySpell, s.meanDrySpell);
    row("mean wet spell", r.meanWetSpell, s.meanWetSpell);
    row("longest dry spell per year", r.longestDrySpell, s.longestDrySpell);
    row("SD of wet days per year", r.wetDaysSd, s.wetDaysSd);
    row("mean annual total", r.totalMean, s.totalMean);
    row("CV of annual totals", r.totalCv, s.totalCv);
    row("lag-1 correlation of annual totals", r.totalLag1, s.totalLag1);
    row("month-to-month correlation of wet days", r.monthWetCorrelation, s.monthWetCorrelation);
    row("share above wet-day P95", r.shareAboveP95, s.shareAboveP95);
    row("5-year daily maximum", r.returnLevel5, s.returnLevel5);
    row("20-year daily maximum", r.returnLevel20, s.returnLevel20);
    row("50-year daily maximum", r.returnLevel50, s.returnLevel50);
    return out.str();
}

}  // namespace rainseries
