// A scenario's verification: per month and statistic the station's value,
// the target, the value reached and the spread, with a verdict.
#pragma once

#include "rainseries/scenario.h"
#include "scenarios/scenario_statistics.h"

namespace rainseries {

// The changed station's statistics against the targets: the station's on
// its own sample times the change. The samples are independent (the
// stream parts ways at the first day whose state changed), and the
// solving aimed at the station's value on yet another sample, so the
// spread of reached - target is the root of the changed sample's squared
// standard error and twice the station's, scaled as the target is. A
// statistic whose spread the blocks cannot measure (a month with few wet
// days) is shown, not judged.
// Appends the rows to result.rows and clears result.met where one is missed;
// the months of result.drySpellsFollow have their dry spell shown, not judged.
// `threshold` is the wet-day threshold in the values' units (with the scale).
void scenarioRows(const ScenarioStatistics& before, const ScenarioStatistics& beforeSe,
                  const ScenarioStatistics& after, const ScenarioStatistics& afterSe,
                  const Scenario& scenario, double threshold, ScenarioResult& result);

}  // namespace rainseries
