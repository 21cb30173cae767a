// The comparison of generated series with the observed record they should
// resemble: every statistic of observedStatistics() for the record and for
// blocks of generated years as long as the record, with the record's missing
// days masked into each block, and a verdict per statistic.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "checking/observed_statistics.h"
#include "records/record.h"

namespace rainseries {

// Fewer blocks than this and the report warns that the spread over blocks is
// poorly known.
constexpr long kObservedFewBlocks = 10;

enum class ObservedVerdict {
    ok,    // |z| < 2
    weak,  // 2 <= |z| < 3
    off,   // |z| >= 3
    none,  // no verdict: the statistic is undefined for the record or for blocks
};

// One row: the observed value against its spread over the blocks.
struct ObservedRow {
    double observed = 0;
    double mean = 0;   // mean over the blocks where the statistic is defined
    double sd = 0;     // SD (n - 1) over those blocks
    double low = 0;    // 5th percentile over those blocks
    double high = 0;   // 95th percentile
    double z = 0;      // (observed - mean) / sd; infinite when sd is 0 and they differ
    long blocks = 0;   // blocks where the statistic is defined
    ObservedVerdict verdict = ObservedVerdict::none;
};

// A curve over the blocks, per position: the 5th, 50th and 95th percentile.
struct ObservedBand {
    std::vector<double> low, mid, high;
};

struct ObservedComparison {
    double threshold = 0.1;      // wet-day threshold, mm
    int seasonStart = 0;         // first month of the record's wettest four months
    long recordYears = 0;        // years of the record (the block length)
    long completeYears = 0;      // of which without a missing day
    long missingDays = 0;        // days of the record without a value
    long generatedYears = 0;     // years given
    long blocks = 0;             // whole blocks cut from them, in order
    long unusedYears = 0;        // the last partial block, left out
    // What the record's quality control dropped from it before the
    // comparison (droppedText); empty when nothing was asked to be dropped.
    std::string dropped;
    std::array<ObservedRow, kObsStatistics> rows{};
    // Pictures: spell-length shares [kind][bin] (kind 0 dry, 1 wet) of the
    // record and their mean and 90% range over blocks; sorted annual totals and
    // maxima of the complete years of the record and, per rank, their spread
    // over blocks (every block has the record's complete years).
    std::array<std::array<double, kSpellBins>, 2> spellShare{}, spellShareMean{},
        spellShareLow{}, spellShareHigh{};
    std::vector<double> observedTotals, observedMaxima;
    ObservedBand generatedTotals, generatedMaxima;
    std::vector<std::string> offList, weakList;  // names of the OFF and weak rows
};

// The verdict of a z value: ok below 2 in size, weak below 3, off from 3; none
// for not a number.
ObservedVerdict observedVerdict(double z);

// The row of one statistic: its `observed` value against its values over the
// blocks (not-a-number where a block leaves it undefined): their mean, SD,
// 5th and 95th percentile, z and the verdict. z is not a number when the
// observed value is undefined or fewer than two blocks define it.
ObservedRow observedRow(double observed, std::vector<double> overBlocks);

// Per year of block `block` (the generated years cut in order into blocks of
// `years` years), whether it begins a series: `seriesYears` gives the years of
// each series in turn, the first year of each flagged (empty: nothing flagged).
std::vector<bool> blockSeriesStarts(const std::vector<long>& seriesYears, std::size_t block,
                                    std::size_t years);

// Compares the record with `generated` (kDaysPerYear values per year, whole
// years): the years of series one after another, `seriesYears` years each
// (empty: one series). The generated years are cut, in order, into blocks of
// record.yearCount() years; a last partial block is left out (unusedYears). A
// block may hold years of two series, but nothing that relates days or years
// (spells, persistence, lag-1 autocorrelation) runs across the end of a
// series, so each statistic is computed within each series.
// Every block gets the record's missing days (not-a-number at the same year and
// day) before its statistics are computed, so gaps act on both sides alike.
// The season is the record's wettest four months. Wet days are those at or
// above `threshold` mm. `seriesYears` gives the years of each series of
// `generated` in turn (empty: one series), so that the rows relating years to
// one another stay within a series (sampleStatistics). Returns false with
// `problem` when the record holds no year or no observed day, or when fewer
// than two blocks can be cut.
bool compareWithObserved(const DailyRecord& record, const std::vector<float>& generated,
                         double threshold, ObservedComparison& out, std::string& problem,
                         const std::vector<long>& seriesYears = {});

}  // namespace rainseries
