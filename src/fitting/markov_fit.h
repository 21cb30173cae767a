// Fit of the markov daily model (generation/markov_model.h) to an observed
// daily record.
#pragma once

#include <cstdint>
#include <string>

#include "fitting/daily_statistics.h"
#include "fitting/record.h"
#include "generation/markov_model.h"

namespace rainseries {

struct MarkovFitOptions {
    double threshold = 0.1;     // a day is wet when its amount is at least this, mm
    int minWet = 20;            // wet days a month needs for amounts of its own
    std::uint64_t seed = 1;     // stream of the simulations that fit the year factor
    int simulatedYears = 1000;  // years simulated per trial CV
};

// Maximum-likelihood fit of a gamma distribution (shape, scale) to positive
// values: Newton's method on the shape with s = ln(mean) - mean(ln x).
struct GammaFit {
    double shape = 1.0;
    double scale = 1.0;
    double logLikelihood = 0.0;
};
// Returns the fit; with fewer than two values or all values equal, shape 1 and
// scale the mean (logLikelihood of that). Values must be above 0.
GammaFit fitGamma(const std::vector<double>& x);

// Maximum-likelihood fit of a two-exponential mixture by EM.
struct MixtureFit {
    double weight = 1.0;  // chance of the first component
    double mean1 = 1.0;   // the smaller mean
    double mean2 = 1.0;
    double logLikelihood = 0.0;
};
// Returns the fit (EM from weight 1/2, means mean/2 and 2 mean, until the
// log-likelihood gains less than 1e-10 relatively or 2000 steps). With fewer
// than two values, a single exponential. Values must be above 0.
MixtureFit fitMixture(const std::vector<double>& x);

struct MarkovMonthFit {
    long wetDays = 0;          // observed wet days
    long pairsAfterDry = 0;    // observed dry days followed by an observed day
    long pairsAfterWet = 0;
    bool ownAmounts = false;   // amounts of its own (else the pooled shape)
    double meanAmount = 0.0;   // observed mean wet-day amount, mm
    double largest = 0.0;      // observed largest amount, mm
};

struct MarkovFit {
    MarkovModel params;
    MarkovMonthFit months[12];
    double gammaLogLikelihood = 0.0;    // all wet days, each month's fit
    double mixtureLogLikelihood = 0.0;
    DailyStatistics observed;   // of the record
    DailyStatistics simulated;  // of the fitted model, simulatedYears years on the seed
};

// Fits `record`: P(wet | dry) and P(wet | wet) per month from the counts of
// pairs of observed days (by the month of the second day); the amounts above
// the threshold by maximum likelihood per month, gamma and mixture, the family
// with the larger log-likelihood summed over all months taken for the station.
// A month with fewer than options.minWet wet days keeps its own mean amount and
// its largest value (as the limit) and borrows the shape (gamma shape, or
// mixture weight and ratio of means) from all wet days pooled. The year
// factor's CV is the one on a grid 0, 0.01, ..., 1 whose simulation (the same
// seed for each) comes closest to the record's SD of wet days per year and CV
// of annual totals (sum of the squared relative misses). Returns false with
// `problem` set when the record has fewer than two complete years or fewer
// than 20 wet days in all.
bool fitMarkov(const DailyRecord& record, const MarkovFitOptions& options, MarkovFit& fit,
               std::string& problem);

// The report printed by the calibration tool for a markov fit: the family
// chosen and the log-likelihood of each, the monthly parameters, the year
// factor and the record against the simulated series.
std::string markovFitReport(const MarkovFit& fit);

// `years` years of the markov model with `params` from a stream seeded with
// `seed`, as double values year after year. Never fails.
std::vector<double> simulateMarkov(const MarkovModel& params, std::size_t years,
                                   std::uint64_t seed);

}  // namespace rainseries
