/*
 * Turns a daily record into counts of wet days after dry and wet days, and the counts into the
 * chances of three competing chains. countTransitions walks the record once; fitOccurrence needs
 * only its counts. It first fits the shared chain's shifts through SharedState, then takes the
 * first-order and full second-order chances as ratios, and compares the chains by BIC. Each
 * chain's likelihood is taken over the days with both days before observed, since criteria on
 * different days could not be compared. The shared chain's chances overwrite the full chain's only
 * once it has been chosen.
 */
#include "fitting/markov_occurrence.h"

#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>

#include "core/calendar.h"

namespace rainseries {

namespace {

// w ln p + (n - w) ln(1 - p) at p = w / n, 0 ln 0 taken as 0.
double binomialLogLikelihood(long wet, long days) {
    if (days <= 0) return 0.0;
    const double w = static_cast<double>(wet), n = static_cast<double>(days);
    double ll = 0.0;
    // Each term is added only when its count is above 0, as 0 x log(0) would give NaN. With 3 wet
    // days of 10 the sum is 3 ln 0.3 + 7 ln 0.7 = -6.11.
    if (wet > 0) ll += w * std::log(w / n);
    if (wet < days) ll += (n - w) * std::log((n - w) / n);
    return ll;
}

double ratio(long a, long b) {
    return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

double binomialSe(double p, long n) {
    return n > 0 ? std::sqrt(p * (1.0 - p) / static_cast<double>(n)) : 0.0;
}

double logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// w ln p + (n - w) ln(1 - p), 0 ln 0 taken as 0.
double binomialTerm(double wet, double days, double p) {
    double ll = 0.0;
    if (wet > 0.0) ll += wet * std::log(p);
    // log1p keeps the digits of a tiny p, where 1 - p would round to 1.
    if (days - wet > 0.0) ll += (days - wet) * std::log1p(-p);
    return ll;
}

// The shared chain after a dry (c = 0) or a wet (c = 1) day: for a shift of
// the log-odds, each month's intercept that makes the expected wet days its
// count, and the log-likelihood.
struct SharedState {
    // Held by reference, so the counts must outlive this object.
    const TransitionCounts& counts;
    std::size_t c;

    double intercept(std::size_t m, double shift) const {
        // c and c + 2 are the same day before, with the day before that dry and wet.
        const auto n0 = static_cast<double>(counts.triples[m][c]);
        const auto n1 = static_cast<double>(counts.triples[m][c + 2]);
        const auto w = static_cast<double>(counts.wetAfterTwo[m][c] + counts.wetAfterTwo[m][c + 2]);
        // Without such days the intercept is arbitrary: the month's likelihood terms are 0
        // whatever it is, and fitOccurrence puts the first-order chance in its place.
        if (!(n0 + n1 > 0.0)) return 0.0;
        // Expected wet days grow with the intercept: TOMS 748 within +-40 (a
        // month without a wet day, or without a dry one, ends on a bound).
        const auto excess = [&](double a) { return n0 * logistic(a) + n1 * logistic(a + shift) - w; };
        // The solver needs a change of sign between the two ends. With w = 0 the excess is above 0
        // even at -40, and with every day wet it does not get above 0 at 40, so these months
        // return a bound instead.
        const double low = excess(-40.0), high = excess(40.0);
        if (!(low < 0.0)) return -40.0;
        if (!(high > 0.0)) return 40.0;
        std::uintmax_t iterations = 200;
        const auto root = boost::math::tools::toms748_solve(
            excess, -40.0, 40.0, low, high, boost::math::tools::eps_tolerance<double>(50),
            iterations);
        // The solver returns a bracket around the root, not a point, so its midpoint is taken.
        return 0.5 * (root.first + root.second);
    }

    // Refits the twelve intercepts for the given shift, which leaves a function of the shift
    // alone. Making the expected wet days equal the count is the maximum-likelihood condition for
    // an intercept, so this is the highest likelihood the shift can reach, within the intercepts'
    // bounds.
    double logLikelihood(double shift) const {
        double ll = 0.0;
        for (std::size_t m = 0; m < 12; ++m) {
            const double a = intercept(m, shift);
            for (std::size_t b = 0; b < 2; ++b) {
                const std::size_t s = c + 2 * b;
                const double p = logistic(a + shift * static_cast<double>(b));
                // logistic(40) rounds to exactly 1 in double, and the log of 1 - p would then be
                // minus infinity; the clamp keeps both logs finite.
                ll += binomialTerm(static_cast<double>(counts.wetAfterTwo[m][s]),
                                   static_cast<double>(counts.triples[m][s]),
                                   std::clamp(p, 1e-300, 1.0 - 1e-16));
            }
        }
        return ll;
    }
};

}  // namespace

TransitionCounts countTransitions(const DailyRecord& record, double threshold) {
    TransitionCounts c;
    int before = -1, twoBefore = -1;  // -1: not observed
    for (std::size_t y = 0; y < record.yearCount(); ++y) {
        // With labels 1990 and then 1993, 1 January 1993 must not count as the day after 31
        // December 1990.
        if (y > 0 && record.yearLabels[y] != record.yearLabels[y - 1] + 1) before = twoBefore = -1;
        for (int k = 0; k < kDaysPerYear; ++k) {
            const double v = record.at(y, k);
            if (std::isnan(v)) {
                // A missing day cuts the history: the next observed day enters no count, the one
                // after it only the pairs, and the third the triples again.
                before = twoBefore = -1;
                continue;
            }
            const auto m = static_cast<std::size_t>(kMonthOfDay[static_cast<std::size_t>(k)]);
            const int state = v >= threshold ? 1 : 0;
            if (before >= 0) {
                ++c.pairs[m][static_cast<std::size_t>(before)];
                c.wetAfter[m][static_cast<std::size_t>(before)] += state;
                if (twoBefore >= 0) {
                    // Wet yesterday and dry the day before gives 1; dry yesterday and wet the day
                    // before gives 2.
                    const std::size_t s = static_cast<std::size_t>(before) +
                                          2 * static_cast<std::size_t>(twoBefore);
                    ++c.triples[m][s];
                    c.wetAfterTwo[m][s] += state;
                }
            }
            // twoBefore must take the old value before the next line overwrites it.
            twoBefore = before;
            before = state;
        }
    }
    return c;
}

OccurrenceFit fitOccurrence(const TransitionCounts& c) {
    OccurrenceFit f;
    // The shared chain: one shift after a dry day, one after a wet day.
    std::array<SharedState, 2> shared = {SharedState{c, 0}, SharedState{c, 1}};
    for (std::size_t k = 0; k < 2; ++k) {
        // Brent's method looks for a minimum, so the log-likelihood is negated here and
        // best.second is negated back below.
        const auto best = boost::math::tools::brent_find_minima(
            [&](double shift) { return -shared[k].logLikelihood(shift); }, -4.0, 4.0, 40);
        f.shift[k] = best.first;
        // Days after a dry and days after a wet day are separate sets, so the chain's
        // log-likelihood is the sum of the two halves.
        f.logLikelihood[kSharedSecond] += -best.second;
        const double h = 1e-3;
        // The second difference of the log-likelihood at its maximum, with the sign turned, is the
        // observed information: a curvature of 25 gives a standard error of 1 / 5 = 0.2. A flat
        // likelihood, as with no days to count, gives 0.
        const double curvature =
            -(shared[k].logLikelihood(best.first + h) - 2.0 * -best.second +
              shared[k].logLikelihood(best.first - h)) /
            (h * h);
        f.shiftSe[k] = curvature > 0.0 ? 1.0 / std::sqrt(curvature) : 0.0;
    }
    for (std::size_t m = 0; m < 12; ++m) {
        MarkovMonth& x = f.months[m];
        MarkovMonth& e = f.se[m];
        e = MarkovMonth{};
        // These fields are not fitted here, so their errors are set to 0 whatever a fresh
        // MarkovMonth holds.
        e.shape = e.scale = e.weight = e.mean1 = e.mean2 = e.tailScale = 0.0;
        const double dry = ratio(c.wetAfter[m][0], c.pairs[m][0]);
        const double wet = ratio(c.wetAfter[m][1], c.pairs[m][1]);
        x.pWetDry = static_cast<float>(dry);
        x.pWetWet = static_cast<float>(wet);
        e.pWetDry = static_cast<float>(binomialSe(dry, c.pairs[m][0]));
        e.pWetWet = static_cast<float>(binomialSe(wet, c.pairs[m][1]));
        // Second order, by the generator's index: day before + 2 x the one before.
        float MarkovMonth::*fields[4] = {&MarkovMonth::pWetDryDry, &MarkovMonth::pWetWetDry,
                                         &MarkovMonth::pWetDryWet, &MarkovMonth::pWetWetWet};
        for (std::size_t s = 0; s < 4; ++s) {
            const long n = c.triples[m][s];
            double p = ratio(c.wetAfterTwo[m][s], n);
            // Bit 0 of s is the day before, so it picks the first-order chance to borrow. The
            // standard error stays 0, as binomialSe returns 0 for n = 0.
            if (n == 0) {
                p = (s & 1) != 0 ? wet : dry;
                ++f.borrowed;
            }
            x.*fields[s] = static_cast<float>(p);
            e.*fields[s] = static_cast<float>(binomialSe(p, n));
        }
        // The two orders on the same days: those with both days before observed.
        for (std::size_t before = 0; before < 2; ++before) {
            // Merging the two states of the earlier day gives the first-order counts on the
            // triples' days; the pairs would also include days whose second day before is missing.
            const long n = c.triples[m][before] + c.triples[m][before + 2];
            const long w = c.wetAfterTwo[m][before] + c.wetAfterTwo[m][before + 2];
            f.logLikelihood[0] += binomialLogLikelihood(w, n);
            f.days += n;
        }
        for (std::size_t s = 0; s < 4; ++s)
            f.logLikelihood[kFullSecond] += binomialLogLikelihood(c.wetAfterTwo[m][s], c.triples[m][s]);
    }
    // At least 2 keeps the logarithm finite and above 0 when there are no days or just one.
    const double logN = std::log(static_cast<double>(f.days > 1 ? f.days : 2));
    for (std::size_t o = 0; o < kChains; ++o) {
        // With 10000 days ln(days) is 9.21, so the shared chain's 2 extra parameters cost 18.42
        // and it must gain more than 9.21 in log-likelihood to beat the first order.
        f.bic[o] = -2.0 * f.logLikelihood[o] + f.parameters[o] * logN;
        if (f.bic[o] < f.bic[f.chosen]) f.chosen = o;
    }
    f.order = f.chosen == kFirstOrder ? 1 : 2;
    if (f.chosen == kSharedSecond) {
        // The shared chain's chances in place of the full chain's.
        for (std::size_t m = 0; m < 12; ++m) {
            float MarkovMonth::*fields[4] = {&MarkovMonth::pWetDryDry, &MarkovMonth::pWetWetDry,
                                             &MarkovMonth::pWetDryWet, &MarkovMonth::pWetWetWet};
            for (std::size_t k = 0; k < 2; ++k) {
                // The likelihood search does not keep its intercepts, so they are solved again at
                // the fitted shift.
                const double a = shared[k].intercept(m, f.shift[k]);
                const long n = c.triples[m][k] + c.triples[m][k + 2];
                for (std::size_t b = 0; b < 2; ++b) {
                    const std::size_t s = k + 2 * b;
                    // b is the state of the day before that: the shift enters only when it was
                    // wet. Both chances rest on one intercept fitted to the n days together, and n
                    // also serves for their standard errors.
                    const double p = n > 0 ? logistic(a + f.shift[k] * static_cast<double>(b))
                                           : static_cast<double>(k == 0 ? f.months[m].pWetDry
                                                                        : f.months[m].pWetWet);
                    f.months[m].*fields[s] = static_cast<float>(p);
                    f.se[m].*fields[s] = static_cast<float>(binomialSe(p, n));
                }
            }
        }
    }
    return f;
}

}  // namespace rainseries
