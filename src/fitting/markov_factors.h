// The year and month factors of the markov model fitted to a record: by the
// conditional moments of the model given its factors, averaged over common
// random draws of the factors, so that the objective is a smooth function of
// the parameters and the same record always gives the same fit.
//
// Given the factors of a year (the year factor F and the month factors G_m),
// the days of month m follow a Markov chain whose chances after a dry day are
// raised by F G_m (at most 1): its stationary wet share, the variance of its
// wet-day count (asymptotic, with the correction for a month of n days) and
// the covariance of the counts of two months in a row follow from the chain's
// fundamental matrix; a wet day adds the threshold plus F times a variate of
// known mean and variance. The year's expected total and wet days and their
// variances given the factors follow; the statistics of the model are these
// averaged over the draws (the law of total variance). The draws are a Latin
// hypercube over the thirteen normal scores of a year, from a seeded stream:
// common random numbers for every trial.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "records/record.h"
#include "rainseries/models.h"

namespace rainseries {

// The statistics the factors are fitted to, in this order.
enum FactorTarget : std::size_t {
    kTargetWetDaysSd = 0,     // SD (n - 1) of wet days per complete year
    kTargetTotalCv = 1,       // CV of the annual totals of the complete years
    kTargetMonthCorrelation = 2,  // lag-1 correlation of wet days per month within a year
    kTargetTotalLag1 = 3,     // lag-1 correlation of the totals of consecutive complete years
    // Variance over mean of the wet days of a month from year to year (n - 1),
    // averaged over the months with wet days: the month factor's own spread.
    kTargetMonthDispersion = 4,
    kTargets = 5,
};

// The record's values of the targets and their sampling covariance, by a
// moving-block bootstrap of its complete years (blocks of five years in a row,
// 200 resamples from a seeded stream).
struct FactorTargets {
    std::array<double, kTargets> value{};
    std::array<std::array<double, kTargets>, kTargets> covariance{};
    int years = 0;     // complete years
    int lagPairs = 0;  // pairs of consecutive complete years
    double se(std::size_t i) const;
};

// Measures the targets of `record` (wet days at or above `threshold`). The
// same record and seed give the same result. Never fails; with fewer than two
// complete years every value is 0.
FactorTargets factorTargets(const DailyRecord& record, double threshold, std::uint64_t seed);

// The model's statistics over the draws.
struct FactorStatistics {
    std::array<double, kTargets> value{};  // the targets' counterparts
    double wetDaysMean = 0.0;
    double totalMean = 0.0;
    std::array<double, 12> wetAfterDry{};  // P(wet | dry day before) per month
    // Per month: the mean of the year factor over wet days, E[F W_m] / E[W_m]
    // (the factor by which the mean wet-day amount exceeds the variate's mean).
    std::array<double, 12> wetYearFactor{};
};

// The draws of the factors and the moments of a model over them.
class FactorDraws {
  public:
    // `years` draws (at least 2) from a stream seeded with `seed`.
    FactorDraws(std::size_t years, std::uint64_t seed);
    // The statistics of `model` (its amounts without limits). Never fails.
    FactorStatistics statistics(const MarkovModel& model) const;

  private:
    std::size_t years_;
    std::vector<double> yearUniform_;  // the year factor's uniform score, per draw
    std::vector<double> yearNormal_;   // its normal score
    std::vector<std::array<double, 12>> monthNormal_;
};

// The factors' parameters in the order of FactorFit's arrays, with their ranges.
enum FactorParameter : std::size_t {
    kYearCv = 0,
    kMonthSd = 1,
    kMonthRho = 2,
    kYearRho = 3,
    kFactorParameters = 4,
};
const char* factorParameterName(std::size_t i);  // "year_cv", ...
double factorParameterLow(std::size_t i);
double factorParameterHigh(std::size_t i);

struct FactorFit {
    MarkovModel params;  // the model with its factors, chances and amounts adjusted
    std::array<double, kFactorParameters> value{};
    std::array<double, kFactorParameters> se{};  // by the delta method (0: not fitted)
    std::array<bool, kFactorParameters> atBound{};
    std::array<bool, kFactorParameters> fitted{};  // yearRho is fitted only when the record
                                                   // shows more year-to-year correlation than
                                                   // independent years
    double lag1Target = 0.0;   // the record's lag-1 correlation freed of its small-sample bias
    // The least lag1Target that takes year_rho: sqrt(ln n / n) for n complete
    // years, where n r^2 (the gain in log-likelihood of an AR(1), doubled)
    // passes the criterion's ln n for one more parameter.
    double lag1Threshold = 0.0;
    FactorStatistics model;    // the model's statistics at the fit
    std::array<double, 12> wetAfterDryRaise{};  // the factor on each month's P(wet | dry)
    std::array<double, 12> amountScale{};       // the factor on each month's amounts
    std::vector<std::string> warnings;          // parameters on a bound, and why
};

// Fits the factors of `base` (its chances from the record's counts, its
// amounts fitted by likelihood) to `targets`. The parameters minimise the sum
// of the squared misses of the targets, each divided by its standard error
// (NLopt's BOBYQA within the ranges, from fixed starting points): year_cv,
// month_sd and month_rho with the gamma year factor, to every target but the
// lag-1 correlation; when the record's lag-1 correlation of annual totals
// (freed of its bias, (r + 1/n) / (1 - 4/n)) passes lag1Threshold and the
// model's, year_rho too, to every target, the year factor lognormal. Three rounds; in
// each, after the factors, every month's chances after a dry day are raised
// so that the model's P(wet | dry) is the record's `wetAfterDry` of the month,
// and its amounts divided by the mean year factor over its wet days, so that
// the mean wet-day amount is the likelihood fit's. `draws` years of draws
// from `seed`. `stop` (may be empty) is asked before each evaluation of the
// model's statistics; when it says yes, throws Error (stopped).
FactorFit fitFactors(const MarkovModel& base, const FactorTargets& targets,
                     const std::array<double, 12>& wetAfterDry, std::size_t draws,
                     std::uint64_t seed, const std::function<bool()>& stop = {});

}  // namespace rainseries
