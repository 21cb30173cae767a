// The report of a scenario: what was asked, and per month and statistic the
// station's value, the target, the value reached and its sampling spread.
#pragma once

#include <string>

#include "rainseries/scenario.h"

namespace rainseries {

// How applyScenario solved and verified, as the report's line says it.
std::string scenarioMethodText(const ScenarioOptions& options);

// The report: the scenario, `method` (how the values reached were had), the
// table and what became of the class table.
std::string scenarioReportText(const Station& base, const Scenario& scenario,
                               const std::string& method, const ScenarioResult& result);

}  // namespace rainseries
