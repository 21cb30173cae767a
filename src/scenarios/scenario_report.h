// The report of a scenario: what was asked, and per month and statistic the
// station's value, the target, the value reached and its sampling spread.
#pragma once

#include <string>

#include "rainseries/scenario.h"

namespace rainseries {

std::string scenarioReportText(const Station& base, const Scenario& scenario,
                               const ScenarioOptions& options, const ScenarioResult& result);

}  // namespace rainseries
