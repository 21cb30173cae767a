// Fit of the markov daily model (generation/markov_model.h) to an observed
// daily record: the order of the chain and its chances (markov_occurrence.h),
// the amounts' family and tail (markov_amounts.h), and the factors
// (markov_factors.h), with the standard error of every parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fitting/amount_fit.h"
#include "fitting/daily_statistics.h"
#include "fitting/markov_amounts.h"
#include "fitting/markov_factors.h"
#include "fitting/markov_occurrence.h"
#include "records/record.h"
#include "generation/markov_model.h"

namespace rainseries {

struct MarkovFitOptions {
    double threshold = 0.1;     // a day is wet when its amount is at least this, mm
    int minWet = 20;            // wet days a month needs for amounts of its own
    std::uint64_t seed = 1;     // stream of the factors' draws and of the simulated years
    int simulatedYears = 1000;  // years simulated for the report's comparison
    std::size_t factorDraws = 2000;  // draws of the factors (markov_factors.h)
    // Asked now and then (may be empty); when it says yes, the fit throws
    // Error (stopped).
    std::function<bool()> stop{};
};

struct MarkovMonthFit {
    long wetDays = 0;          // observed wet days
    long pairsAfterDry = 0;    // observed dry days followed by an observed day
    long pairsAfterWet = 0;
    int window = 0;            // amounts from the months within this many of it (0: its own)
    double meanAmount = 0.0;   // observed mean wet-day amount, mm
    double largest = 0.0;      // observed largest amount, mm
};

struct MarkovFit {
    MarkovModel params;
    // The standard error of each fitted field of `params`, in the same fields
    // (0 where a field is not fitted): binomial for the chances, the observed
    // information for the amounts and the tail, the delta method over the
    // bootstrap spread of the record's statistics for the factors.
    MarkovModel se;
    MarkovMonthFit months[12];
    double resolution = 0.0;  // the record's recording resolution: the smallest step between amounts, mm
    long atThreshold = 0;     // wet days exactly at the threshold (counted half a resolution above it)
    OccurrenceFit occurrence;
    MarkovAmountFit amounts;
    FactorTargets targets;
    FactorFit factors;
    std::vector<std::string> warnings;  // parameters on a bound of their range, and why
    DailyStatistics observed;   // of the record
    DailyStatistics simulated;  // of the fitted model, simulatedYears years on the seed
};

// Fits `record`:
//  - the chances from the counts of observed days after observed days, by the
//    month of the day; second order when its criterion (BIC) is smaller;
//  - the amounts above the threshold (an amount at the threshold counts as
//    half the record's resolution above it) by fitMarkovAmounts, the family
//    and tail of the smallest criterion;
//  - the factors by fitFactors (which also raises the chances after a dry day
//    and scales the amounts).
// Returns false with `problem` set when the record has fewer than two complete
// years or fewer than 20 wet days in all.
bool fitMarkov(const DailyRecord& record, const MarkovFitOptions& options, MarkovFit& fit,
               std::string& problem);

// The record's recording resolution: the smallest difference between two of
// its distinct amounts above 0 (differences below 1e-6 mm taken as rounding),
// or 0 without two such amounts. Never fails.
double recordingResolution(const std::vector<double>& values);

// The report printed by the calibration tool for a markov fit: the order and
// the amounts' family chosen and why, the monthly parameters, the factors with
// their standard errors, the warnings, and the record against the simulated
// series (return levels included).
std::string markovFitReport(const MarkovFit& fit);

// `years` years of the markov model with `params` from a stream seeded with
// `seed`, as double values year after year, the years of one series in order.
// Never fails.
std::vector<double> simulateMarkov(const MarkovModel& params, std::size_t years,
                                   std::uint64_t seed);

}  // namespace rainseries
