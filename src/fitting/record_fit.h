// Calibration from an observed daily record: maximum-likelihood fit of the
// monthly parameters of the daily model and the observed annual statistics.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "formats/parameter_file.h"
#include "formats/parameter_file_text.h"
#include "records/record.h"

namespace rainseries {

// Wet days a month needs for a fit of its own; months with fewer use the
// pooled fit (see fitRecord).
constexpr int kMinWetDays = 20;

struct ClassicFitOptions {
    double threshold = 0.1;  // a day is wet when its amount is at least this, mm
    bool keepMean = true;    // hold the expected total at the observed mean total
};

// The observed days of one month (or of the whole record).
struct AmountSample {
    std::vector<double> wet;  // amounts at or above the threshold, mm
    long days = 0;            // observed days
    double total = 0.0;       // sum of all observed amounts, below the threshold too
};

// Maximum-likelihood fit of the rate distribution to a set of days.
struct AmountFit {
    bool ok = false;        // false when there were too few wet days or values
    bool meanKept = false;  // the expected total equals the observed total
    long days = 0;          // observed days
    long wetDays = 0;       // days at or above the threshold
    long atBound = 0;       // wet days at the largest value (treated as reaching rainMax)
    double rateMean = 0.0;  // fitted rate distribution, per mm
    double rateSd = 0.0;
    double rainMax = 0.0;  // largest observed amount, mm
    double pWet = 0.0;     // wet-day share corrected for rain below the threshold
    double logLikelihood = 0.0;
    double plainLogLikelihood = 0.0;  // of the unconstrained maximum
    double plainMeanRatio = 0.0;      // expected / observed total at the unconstrained maximum
};

// Fits rateMean, rateSd, rainMax and pWet to the observed days of `sample`.
//
// rainMax is the largest wet amount: the likelihood is the same for every bound
// at or above it and zero below, so the smallest bound the record allows is
// taken. The amounts equal to it count as reaching the bound (probability
// S(rainMax)), the other wet amounts a by their density f(a), and a dry day
// (amount below the threshold t, including the 0 mm of a rate below 0) by
// 1 - pWet S(t). For given rates the likelihood is largest at
// pWet = min(1, wet share / S(t)), which is used (profile likelihood).
//
// With options.keepMean the rates maximise the likelihood among those whose
// expected total (days x pWet x E[min(E / rate, rainMax)]) equals the observed
// total: for each rateSd / rateMean the rateMean meeting that condition is
// found by bisection, and the ratio is searched on a logarithmic grid from
// e^-12 to e^3 refined by golden-section search. Without it (or when no rates
// meet the condition) the rates maximise the likelihood freely (Nelder-Mead in
// log rateMean and log(rateSd / rateMean)).
//
// Returns a fit with ok = false, and only the counts set, when there are fewer
// than `minWet` wet days or fewer than three distinct wet amounts.
AmountFit fitAmounts(AmountSample sample, const ClassicFitOptions& options, int minWet = kMinWetDays);

enum class MonthSource { own, pooled, dry };

struct MonthFit {
    MonthSource source = MonthSource::own;
    AmountFit fit;           // the month's own fit (counts always set)
    double meanTotal = 0.0;  // observed mean monthly total: mean per observed day x days
    MonthParams params{};    // what goes into the parameter file
};

struct AnnualStats {
    int completeYears = 0;
    double mean = 0.0;         // mean annual total of the complete years, mm
    double cv = 0.0;           // their coefficient of variation (0 for fewer than 2 years)
    int classCounts[11] = {};  // per 100-mm class; [10]: 1000 mm or more
};

struct RecordFit {
    MonthFit months[12];
    AmountFit pooled;  // all months together (used by months without a fit)
    AnnualStats annual;
    std::vector<std::string> warnings;
};

// Observed annual statistics: totals of the years without a missing day,
// classed as the program classes totals.
AnnualStats annualStats(const DailyRecord& record);

// Fits the twelve months of `record` with fitAmounts. A month with at least
// kMinWetDays wet days and three distinct amounts gets its own fit. A month with fewer takes
// rateMean, rateSd and rainMax of the fit to all wet days of the record pooled
// over the months, and pWet = min(1, its own wet share / S_pooled(threshold)),
// with a warning; a month without wet days gets pWet 0. Returns false with
// `problem` set when a month has no observed day or the pooled record cannot be
// fitted (too few wet days).
bool fitRecord(const DailyRecord& record, const ClassicFitOptions& options, RecordFit& result,
               std::string& problem);

// The report printed by the calibration tool: record coverage, the observed
// annual class shares, mean and coefficient of variation, and the fitted months.
std::string fitReport(const DailyRecord& record, const RecordFit& fit, const ClassicFitOptions& options,
                      const std::string& source);

// Why a record's amounts cannot be fitted when all its `wetDays` wet days hold
// one `amount` (mm). Never fails.
std::string sameAmountReason(std::size_t wetDays, double amount);

}  // namespace rainseries
