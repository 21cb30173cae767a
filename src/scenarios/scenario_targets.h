// What a scenario asks of each month: the changes it names, resolved into
// multipliers of the station's values (a total given to the wet days or the
// amounts, a 99th percentile that follows the mean).
#pragma once

#include <array>
#include <cstddef>

#include "rainseries/scenario.h"

namespace rainseries {

// The multiplier of a change in percent (1 when not named).
double factorOf(const ScenarioChange& change, std::size_t m);

// The multiplier of the CV of annual totals (1 when not named).
double yearCvFactor(const Scenario& s);

struct MonthTargets {
    double wetShare = 1.0;
    double drySpell = 1.0;
    double wetMean = 1.0;  // of the mean wet-day amount
    double p99 = 1.0;      // of the 99th percentile; p99FollowsMean: as the mean does
    bool p99FollowsMean = true;
};

std::array<MonthTargets, kMonths> monthTargets(const Scenario& s);

}  // namespace rainseries
