// Unconditioned candidate years from the program's year generator, summarised.
#pragma once

#include <cstdint>

#include "fitting/class_shares.h"
#include "formats/parameter_file.h"

namespace rainseries {

// Unconditioned candidate years simulated through generateYear.
struct SimulatedYears {
    ClassShares shares;           // as the program classes the totals; [10]: rejected (>= 1000 mm)
    double mean = 0.0;            // mean annual total, mm
    double cv = 0.0;              // coefficient of variation
    double monthlyMean[12] = {};  // mean monthly totals, mm
    double monthlyWet[12] = {};   // mean wet days (amount >= wetThreshold)
};

// Simulates `count` (> 0) candidate years with a RandomStream seeded with
// `seed`, `scale` applied as the program applies ra. Wet days are counted at
// `wetThreshold` mm. Never fails.
SimulatedYears simulateYears(const MonthlyParams& params, float scale, long count,
                             std::uint64_t seed, double wetThreshold = 0.1);

}  // namespace rainseries
