// How many candidate years a series needs under the class quotas: measured by
// running the accept loop, and in the long run from class shares.
#pragma once

#include <cstdint>
#include <vector>

#include "fitting/class_shares.h"
#include "generation/class_table.h"
#include "formats/parameter_file.h"

namespace rainseries {

// Runs the accept loop of one series of `length` years as the program does,
// with a stream seeded with `seed`, and returns the number of candidate years
// generated until `length` years were accepted, or 0 when `limit` candidates in
// a row were rejected.
std::uint64_t seriesCandidates(const MonthlyParams& params, float scale,
                               const ClassTable& table, int length, std::uint64_t seed,
                               std::uint64_t limit);

// Long-run candidates per accepted year under the quotas: max over the classes
// with a share of T_c / P_c (infinity when such a class has P_c = 0; 1 for a
// table that checks nothing, with the rejected share added). Never fails.
double longRunCandidates(const ClassTable& table, const ClassShares& shares);

// Candidates per accepted year measured on series of several lengths.
struct CandidateMeasurement {
    std::vector<int> lengths;     // series lengths, years
    std::vector<double> perYear;  // per length: the average; 0 when a series did not fill
};

// Long-run candidates per accepted year above which measureCandidates measures
// nothing: such series would take too long to run.
constexpr double kMeasurableLongRun = 1000.0;

// Series of 30 and of 1000 years under the quotas of `table`, ten of each
// (stream seeds seed + 1 ... seed + 10): the candidates they needed, divided by
// the years accepted, averaged. A length for which a series stalls (ten
// million candidates in a row rejected) gets 0 and no further series. Returns
// no lengths at all when the long-run figure from `shares` (longRunCandidates)
// exceeds kMeasurableLongRun. Never fails.
CandidateMeasurement measureCandidates(const MonthlyParams& params, float scale,
                                       const ClassTable& table, const ClassShares& shares,
                                       std::uint64_t seed);

}  // namespace rainseries
