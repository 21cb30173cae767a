// Wet and dry spells under the daily model: the length bins and season names of
// the report, the expected spells of a year and the distribution of the longest
// spell. Days are independent: day k (0 ... 364) is wet (value above 0) with
// probability pPositive[k]; a spell belongs to the season of its first day and
// ends at the end of the year.
#pragma once

#include <array>
#include <vector>

namespace rainseries {

// Names of the seasons of seasonOfMonth: Dec-Feb, Mar-May, Jun-Aug, Sep-Nov.
inline constexpr char kSeasonNames[4][8] = {"Dec-Feb", "Mar-May", "Jun-Aug", "Sep-Nov"};

// Length bins of the spell-length distributions shown in the report.
constexpr int kSpellBins = 14;
// The first length of each bin, and its label.
inline constexpr int kSpellBinLow[kSpellBins] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 31, 61};
inline constexpr char kSpellBinLabels[kSpellBins][6] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11-15", "16-30", "31-60", "61+"};

// Bin (0 ... kSpellBins - 1) of a spell of `length` days (1 or more).
int spellBin(int length);

// Probability that one year of the model holds at least one spell of `length` or
// more wet days (value above 0; dry days when `wet` is false) that starts in the
// months of `season` (0 ... 3). Spells end at the end of the year; days are
// independent, day k wet with probability pPositive[k] (365 entries). Computed
// exactly by a recursion over the days and the length of the current spell.
// Returns 1 for a length of 0 or less and 0 for one above 365.
double spellAtLeastProbability(const std::vector<double>& pPositive, bool wet, int season,
                               int length);

// Probability that the longest of `years` independent years reaches a length
// whose one-year probability is `oneYear` (0 ... 1). Returns 1 when oneYear is 1.
double longestAtLeast(double oneYear, long years);

// Expected spells of one kind in one year of the model.
struct ExpectedSpells {
    std::array<double, 4> count{};            // spells that start in each season
    std::array<double, 4> days{};             // days in those spells
    std::array<double, kSpellBins> perBin{};  // spells per length bin, whole year
};

// The expected spells of wet days (dry days when `wet` is false) of a year
// with pPositive (365 entries). Never fails.
ExpectedSpells expectedSpells(const std::vector<double>& pPositive, bool wet);

// The range of the longest spell of `years` years in `season` at two-sided level
// `level`: low is the smallest length l with P(longest <= l) > level / 2, high
// the smallest l with P(longest > l) <= level / 2. Never fails.
struct LongestRange {
    int low = 0;
    int high = 0;
};
LongestRange longestSpellRange(const std::vector<double>& pPositive, bool wet, int season,
                               long years, double level);

}  // namespace rainseries
