// The statistics of a daily record that the observed comparison sets against
// generated series: one value per statistic of observedStatistics(), computed
// alike for the observed record and for each block of generated years.
//
// Days are given as kDaysPerYear values per year, in day order, with
// not-a-number for a missing day. A day is wet when its amount is at or above
// the wet-day threshold. A year is complete when none of its days is missing;
// the annual statistics (totals, wet days per year, annual maxima) use the
// complete years only.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "checking/spells.h"

namespace rainseries {

// The groups of statistics, in the order of the report.
enum class ObservedGroup { monthly, annual, spells, persistence, extremes };

struct ObservedStatisticInfo {
    std::string name;   // e.g. "Jan mean total", "dry spells, season: mean"
    std::string unit;   // "mm", "days", "" for a ratio
    ObservedGroup group = ObservedGroup::monthly;
    bool byConstruction = false;  // held by the model after a fit to this record
};

// Indices into the statistic list.
constexpr std::size_t kObsMonthTotal = 0;    // + month: mean total per month, mm
constexpr std::size_t kObsMonthWet = 12;     // + month: wet days per month
constexpr std::size_t kObsMonthAmount = 24;  // + month: mean wet-day amount, mm
constexpr std::size_t kObsAnnualMean = 36;
constexpr std::size_t kObsAnnualSd = 37;
constexpr std::size_t kObsAnnualCv = 38;
constexpr std::size_t kObsAnnualLag1 = 39;
constexpr std::size_t kObsDryYears = 40;
constexpr std::size_t kObsWetDaysSd = 41;
// Spells: kind 0 dry, 1 wet; period 0 whole year, 1 wettest season; measure 0
// mean length, 1 90th percentile of lengths, 2 mean longest per year, 3 longest
// in the record.
constexpr std::size_t obsSpell(std::size_t kind, std::size_t period, std::size_t measure) {
    return 42 + 8 * kind + 4 * period + measure;
}
constexpr std::size_t kObsWetAfterWet = 58;
constexpr std::size_t kObsWetAfterDry = 59;
constexpr std::size_t kObsMaxMedian = 60;
constexpr std::size_t kObsReturn20 = 61;
constexpr std::size_t kObsReturn50 = 62;
constexpr std::size_t kObsWetP95 = 63;
constexpr std::size_t kObsShareAboveP95 = 64;
// What a drought study reads (year-relating rows within each series).
constexpr std::size_t kObsReturn5 = 65;
constexpr std::size_t kObsDecadeSd = 66;
constexpr std::size_t kObsBelowMedianRun = 67;
constexpr std::size_t kObsSeasonDryMean = 68;
constexpr std::size_t kObsSeasonDryLongest = 69;
constexpr std::size_t kObsSeasonWetCorrelation = 70;
constexpr std::size_t kObsStatistics = 71;

// The statistics in index order, with names, units and groups. Never fails.
const std::vector<ObservedStatisticInfo>& observedStatistics();

// Everything computed from one sample of years (the record or one block).
struct SampleStatistics {
    std::array<double, kObsStatistics> value{};  // not a number where undefined
    // Share of the spells of the whole year per length bin of spellBin, [kind][bin]
    // with kind 0 dry, 1 wet; all 0 when there is no spell of the kind.
    std::array<std::array<double, kSpellBins>, 2> spellShare{};
    std::vector<double> sortedTotals;   // annual totals of the complete years, ascending
    std::vector<double> sortedMaxima;   // annual maximum daily amounts of those years, ascending
};

// The statistics of `years` years of `values` (kDaysPerYear each, not-a-number
// for a missing day) with wet days at or above `threshold` mm and the season of
// the four months starting at `seasonStart` (0 January ... 11 December,
// wrapping round the year). `seriesStarts` (may be empty; else one flag per
// year): a year flagged begins a series of its own, so that nothing runs on
// into it from the year before (spells, pairs of days, pairs of years), as at
// a missing day. Definitions:
//  - month m: mean total = sum of the observed days of m / their number x the
//    days of m; wet days likewise from the wet days; mean wet-day amount = sum of
//    the wet amounts / their number (rain below the threshold counts in totals);
//  - annual (complete years): mean, SD (n - 1), CV = SD / mean; lag-1
//    autocorrelation = mean of (x[t] - mean)(x[t+1] - mean) over consecutive
//    complete years / mean of (x - mean)^2; share of dry years = complete years
//    below 0.7 x the mean; SD (n - 1) of the wet days per year;
//  - spells: a run of wet (or dry) days, broken by a missing day, running on
//    across the end of a year; it belongs to the year and month of its first
//    day. Mean length; 90th percentile of the lengths (linear between order
//    statistics, position 0.9 (n - 1)); mean over years with an observed day
//    (in the season, for the season) of the longest spell that starts in the
//    year (0 without one); the longest of all. The season's rows take the
//    spells that start in its months;
//  - persistence: of pairs of consecutive observed days (across the end of a
//    year too), the share with a wet second day after a wet (or dry) first day;
//  - extremes: annual maxima of the complete years: median, and the 20- and
//    50-year return levels of a Gumbel distribution fitted by moments
//    (scale = SD sqrt(6) / pi, location = mean - 0.5772 scale, level =
//    location - scale ln(-ln(1 - 1/T))); the 95th percentile of the wet-day
//    amounts and the share of the wet days' rain on days above it; the 5-year
//    return level likewise;
//  - rows that relate years to one another, each within one series (a year
//    that starts a series, `seriesStarts[y]`, follows no year): the SD (n - 1)
//    of the means of every 10 years in a row, all complete; the longest run of
//    complete years in a row below the median of the complete years' totals;
//    dry spells within the season, cut at its edges (a run of dry days of the
//    season, ended by a wet day, a missing day, a day outside the season or
//    the start of a series): their mean length, and the mean over the whole
//    seasons (all their days observed, within one series) of the longest; the
//    correlation of wet days from month to month within the season: the wet
//    days of each of its months standardised over the whole seasons, the
//    products of consecutive months averaged over the three pairs of each.
// A statistic without data (no complete year, fewer than two of them for an
// SD, no spell, ...) is not a number. Never fails.
SampleStatistics sampleStatistics(const double* values, std::size_t years, double threshold,
                                  int seasonStart, const std::vector<bool>& seriesStarts = {});

// First month (0 ... 11) of the four consecutive months (wrapping round the
// year) with the largest sum of mean monthly totals; the earliest on a tie.
int wettestSeasonStart(const std::array<double, 12>& monthlyTotals);

// Linear-interpolation quantile (position p (n - 1) in the sorted values) of
// `sorted` (ascending); not a number when it is empty.
double quantileSorted(const std::vector<double>& sorted, double p);

// Quantile p of whole-day lengths `sorted` (ascending) with each length L
// spread evenly over [L - 1/2, L + 1/2): L - 1/2 + (p n - below) / at, where L
// is the first length with at least p n of the n lengths at or below it, below
// the count under L and at the count equal to it. Unlike an order statistic it
// moves with the counts, not in whole days, so blocks of the same model differ
// and z stays finite. Not a number when `sorted` is empty.
double lengthQuantile(const std::vector<double>& sorted, double p);

// Three-letter name of month m ("Jan" ...) and of the season starting at m
// ("Nov-Feb").
std::string monthAbbreviation(int m);
std::string seasonLabel(int seasonStart);

}  // namespace rainseries
