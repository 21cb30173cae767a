// Derivation of monthly parameters from monthly rainfall normals and a target
// class table (or a target coefficient of variation of annual totals).
#pragma once

#include <string>

#include "fitting/class_shares.h"
#include "fitting/normals.h"
#include "generation/class_table.h"
#include "formats/parameter_file.h"

namespace rainseries {

struct DeriveTarget {
    MonthNormal normals[12];
    bool hasTable = false;
    ClassTable table;        // target class shares (when hasTable)
    double cv = 0.0;         // target coefficient of variation (when !hasTable)
    double mean = 0.0;       // target mean annual total, mm (after scaling); 0: from the
                             // table, or the normals' sum without a table
    double scale = 1.0;      // the station's scale factor ra
    double threshold = 1.0;  // the amount from which the normals count a day as wet, mm
};

struct DeriveResult {
    MonthlyParams params{};
    std::array<double, kMonths> monthlyTotals{};  // target mean monthly totals, mm (the normals scaled)
    double level = 1.0;             // common factor applied to the normals' totals
    double spread = 0.0;            // rateSd / rateMean of every month
    double capFactor = 0.0;         // rainMax / mean wet-day amount of every month
    double wetFactor = 1.0;         // wet days used / the normals' wet days
    ClassShares predicted;          // class shares computed from the daily distributions
    double predictedMean = 0.0;     // their mean and coefficient of variation
    double predictedCv = 0.0;
};

// The table whose quotas a series made for `target` is held to: the target's
// table, or the table that checks nothing when it has none. Never fails.
ClassTable quotaTable(const DeriveTarget& target);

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

}  // namespace rainseries
