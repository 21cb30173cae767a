// Derivation of monthly parameters from monthly rainfall normals and a target
// class table (or a target coefficient of variation of annual totals), and the
// checks of a parameter set against a table through the library's generator and
// class quotas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rainseries/generation/class_table.h"
#include "rainseries/generation/parameter_file.h"

namespace rainseries {

// Mean monthly total (mm) and mean number of wet days of one calendar month.
struct MonthNormal {
    double total = 0.0;
    double wetDays = 0.0;
};

// Parses a normals file: lines starting with '#' and blank lines are skipped;
// the other lines are twelve rows "month total wetDays" for months 1 ... 12 in
// order, with total >= 0, 0 <= wetDays <= days of the month, and wetDays > 0
// exactly when total > 0. Returns true on success; otherwise false with `line`
// (1-based, 0 for the whole file) and `reason` set.
bool parseNormals(const std::string& text, MonthNormal (&normals)[12], long& line,
                  std::string& reason);


struct DeriveTarget {
    MonthNormal normals[12];
    bool hasTable = false;
    ClassTable table;         // target class shares (when hasTable)
    double cv = 0.0;         // target coefficient of variation (when !hasTable)
    double mean = 0.0;       // target mean annual total, mm (after scaling); 0: from the
                             // table, or the normals' sum without a table
    double scale = 1.0;      // the station's scale factor ra
    double threshold = 1.0;  // the amount from which the normals count a day as wet, mm
};

// Probabilities of the ten 100-mm classes of annual totals and, at [10], of
// totals of 1000 mm or more.
using ClassShares = std::vector<double>;

struct DeriveResult {
    MonthParams params[12]{};
    double monthlyTotals[12] = {};  // target mean monthly totals, mm (the normals scaled)
    double level = 1.0;             // common factor applied to the normals' totals
    double spread = 0.0;            // rateSd / rateMean of every month
    double capFactor = 0.0;         // rainMax / mean wet-day amount of every month
    double wetFactor = 1.0;         // wet days used / the normals' wet days
    ClassShares predicted;          // class shares computed from the daily distributions
    double predictedMean = 0.0;     // their mean and coefficient of variation
    double predictedCv = 0.0;
};

// Month parameters for a given rate spread (rateSd / rateMean), bound factor
// (rainMax / the month's mean amount per wet day) and wet-day factor: pWet and
// rateMean are set so that the month's expected wet days (amount >= threshold)
// equal the normals' times `wetFactor` and its expected total the normals'
// times `level` (amounts before the scale factor target.scale). Where no
// rateMean gives the month's amount per wet day with that bound, the bound is
// lowered until one does. A month without rain gets pWet 0. Returns false when
// some month cannot be met (pWet would exceed 1).
bool monthParamsFor(const DeriveTarget& target, double level, double spread, double capFactor,
                    double wetFactor, MonthParams (&params)[12]);

// Distribution of the annual total (scale applied) implied by the parameters,
// computed on a grid of `step` mm: each month's daily distribution (dry mass,
// the continuous amounts from S(a), the mass at rainMax split between its two
// neighbouring grid points) raised to the month's number of days and multiplied
// over the months with a fast Fourier transform. Returns the class shares; sets
// `mean` and `cv` of the distribution.
ClassShares annualDistribution(const MonthParams (&params)[12], double scale, double& mean,
                               double& cv, double step = 0.5);

// Derives parameters for `target`: the monthly totals are the normals' times one
// level factor (target mean / the normals' sum), and the spread (0 ... 2.5) and
// bound factor (1.5 ... 60) are chosen to minimise, with a table, the
// divergence sum T_c log(T_c / P_c) plus log max_c(T_c / P_c) over the classes
// with T_c > 0 (P_c from annualDistribution); without a table, the squared log
// ratio of the coefficient of variation to the target's. An 11 x 11 grid, then
// Nelder-Mead. When the result still leaves a class with a share nearly out of
// reach (long-run candidates per accepted year above 20), the search is
// repeated with fewer wet days (0.8 ... 0.25 times the normals') and kept if
// it does better.
// Returns false with `problem` set when the normals or the table cannot be met.
bool deriveParams(const DeriveTarget& target, DeriveResult& result, std::string& problem);

// Unconditioned candidate years simulated through generateYear.
struct SimulatedYears {
    ClassShares shares;           // as the program classes the totals; [10]: rejected (>= 1000 mm)
    double mean = 0.0;            // mean annual total, mm
    double cv = 0.0;              // coefficient of variation
    double monthlyMean[12] = {};  // mean monthly totals, mm
    double monthlyWet[12] = {};   // mean wet days (amount >= wetThreshold)
};

// Simulates `count` candidate years with a RandomStream seeded with `seed`,
// `scale` applied as the program applies ra. Wet days are counted at
// `wetThreshold` mm.
SimulatedYears simulateYears(const MonthParams (&params)[12], float scale, long count,
                             std::uint64_t seed, double wetThreshold = 0.1);

// Runs the accept loop of one series of `length` years as the program does,
// with a stream seeded with `seed`, and returns the number of candidate years
// generated until `length` years were accepted, or 0 when `limit` candidates in
// a row were rejected.
std::uint64_t seriesCandidates(const MonthParams (&params)[12], float scale, const ClassTable& table,
                               int length, std::uint64_t seed, std::uint64_t limit);

// Long-run candidates per accepted year under the quotas: max over the classes
// with a share of T_c / P_c (infinity when such a class has P_c = 0; 1 for a
// table that checks nothing, with the rejected share added).
double longRunCandidates(const ClassTable& table, const ClassShares& shares);

// The report of a derivation: the level, spread and bound factors, per class
// the target share, the computed share and the share among `simulated`
// unconditioned candidate years (`simulatedYears` of them, stream seed
// `seed`), the means and coefficients of variation, and the candidates per
// accepted year under the quotas: the long-run figure from the simulated
// shares and, when given (non-empty), the measured averages `measured` of
// series of the lengths `measuredLengths`.
std::string deriveReport(const DeriveTarget& target, const DeriveResult& result,
                         const SimulatedYears& simulated, long simulatedYears, std::uint64_t seed,
                         const std::vector<int>& measuredLengths,
                         const std::vector<double>& measured);

}  // namespace rainseries
