// Statistics of a daily series that the markov model is fitted to and judged
// by: persistence, spells, year-to-year spread and extremes. Observed records
// and generated series are measured alike; missing days (not-a-number) are left
// out.
#pragma once

#include <cstddef>
#include <vector>

namespace rainseries {

struct DailyStatistics {
    double pWetWet = 0.0;         // P(wet | wet day before), pairs of observed days
    double pWetDry = 0.0;         // P(wet | dry day before)
    double meanDrySpell = 0.0;    // mean length of dry spells, days
    double meanWetSpell = 0.0;    // mean length of wet spells, days
    double longestDrySpell = 0.0; // longest dry spell per complete year, mean, days
    int completeYears = 0;        // years without a missing day
    double wetDaysMean = 0.0;     // wet days per complete year: mean
    double wetDaysSd = 0.0;       // and standard deviation (n - 1)
    double totalMean = 0.0;       // annual totals of the complete years: mean, mm
    double totalCv = 0.0;         // and coefficient of variation (SD with n - 1)
    double totalLag1 = 0.0;       // lag-1 correlation of the totals of consecutive complete years
    double monthWetCorrelation = 0.0;  // lag-1 correlation of wet days per month within
                                       // a complete year (counts standardised per month)
    double wetP95 = 0.0;          // 95th percentile of all wet-day amounts (linear between order statistics)
    double shareAboveP95 = 0.0;   // share of the wet-day rain on days above it
    double returnLevel5 = 0.0;    // 5-, 20- and 50-year return levels of the annual daily
    double returnLevel20 = 0.0;   // maximum (complete years), Gumbel by moments
    double returnLevel50 = 0.0;
};

// Measures `years` years of 365 daily values (mm, year after year; not-a-number
// for a missing day). A day is wet when its amount is at least `threshold`.
// Pairs count only when both days are observed; the day before 1 January is
// the last day of the year before. A spell ends at a day of the other state, at
// a missing day or at the end of the year (so records and independently
// generated years are measured alike). Year statistics use the complete years
// only; the lag-1 correlation of the totals takes pairs of complete years next
// to each other: mean of (x[t] - mean)(x[t+1] - mean) over the pairs / mean of
// (x - mean)^2 (0 with fewer than two pairs). `yearLabels` (may be empty: the
// years follow one another) tells which years are next to each other.
// Statistics without data are 0. Never fails.
DailyStatistics dailyStatistics(const std::vector<double>& values, std::size_t years,
                                double threshold, const std::vector<int>& yearLabels = {});

}  // namespace rainseries
