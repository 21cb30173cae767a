// The wet days of the markov model fitted to a record: the chances of a wet
// day after the day before (first order) and after the two days before
// (second order) from the counts of observed days, and the order chosen for
// the station by the Bayesian information criterion.
#pragma once

#include <array>

#include "records/record.h"
#include "rainseries/models.h"

namespace rainseries {

// Counts of observed days after observed days, by the month of the day.
struct TransitionCounts {
    // [month][day before: 0 dry, 1 wet]: days, and of them the wet ones.
    std::array<std::array<long, 2>, 12> pairs{}, wetAfter{};
    // [month][day before + 2 x the day before that], each 0 dry or 1 wet (the
    // generator's index): days with both days before observed, and the wet ones.
    std::array<std::array<long, 4>, 12> triples{}, wetAfterTwo{};
};

// Counts the days of `record` (wet at or above `threshold`); a day follows the
// last day of the year before only when that year is the calendar year
// before. Never fails.
TransitionCounts countTransitions(const DailyRecord& record, double threshold);

// The chains a station may take, in the order of OccurrenceFit's arrays.
enum OccurrenceChain : std::size_t {
    kFirstOrder = 0,   // P(wet | the day before): 2 chances a month
    kSharedSecond = 1,  // second order, the day before that shifting the log-odds
                        // of the chance after a dry and after a wet day by one
                        // amount each, the same in every month: 2 chances a
                        // month and 2 for the year
    kFullSecond = 2,    // second order, 4 chances a month
    kChains = 3,
};

struct OccurrenceFit {
    int order = 1;  // the order of the chain chosen
    std::size_t chosen = kFirstOrder;  // the chain of the smallest criterion (the first on a tie)
    // Of each chain, over the days with both days before observed: the
    // log-likelihood, the free parameters and the criterion -2 logLikelihood
    // + parameters ln(days).
    std::array<double, kChains> logLikelihood{}, bic{};
    std::array<int, kChains> parameters{24, 26, 48};
    long days = 0;
    // The shared chain's shifts of the log-odds after a dry [0] and after a
    // wet [1] day when the day before that was wet, and their standard errors.
    std::array<double, 2> shift{}, shiftSe{};
    // The chances of each month (pWetDry, pWetWet; with order 2 the four of
    // the second order too) and their binomial standard errors.
    std::array<MarkovMonth, 12> months{}, se{};
    // Second-order chances without a day to count, taken from the first order.
    int borrowed = 0;
};

// P(wet | dry) and P(wet | wet) of each month are its counts' ratios (0 without
// a day to count). The second order of the chain chosen: the full chain's
// chances are the ratios of the days with both days before observed (the
// first-order chance after the day before where a combination has no day);
// the shared chain's are those of the logistic model logit P = a(month, day
// before) + shift(day before) x (the day before that wet), fitted by maximum
// likelihood (each shift within -4 ... 4 by Brent's method, each a(...) for
// given shifts by TOMS 748). Never fails.
OccurrenceFit fitOccurrence(const TransitionCounts& counts);

}  // namespace rainseries
