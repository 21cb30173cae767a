// The text report of rainseries-check.
#pragma once

#include <string>

#include "checking/check.h"
#include "checking/check_input.h"

namespace rainseries {

// The text report: station and files, one table per group of statistics, and
// the final verdict line. `result` must be runCheck(input). Never fails.
std::string checkReportText(const CheckInput& input, const CheckResult& result);

// The report's description of the station: its name, where it comes from (menu
// number, station file or the series files' names) and its code, then the scale
// factor and the class table, as "Windhoek (catalogue station 4, code 681100),
// scale factor 1, Windhoek's class table"; without a station, that the scale
// factor 1.0 is assumed and there is no class table. `result` must be
// runCheck(input). Never fails.
std::string stationDescription(const CheckInput& input, const CheckResult& result);

// Text of a p-value in the report: fixed with 4 decimals, "<0.0001" below
// 0.0001, and "" for a negative value (a statistic without a test).
std::string formatP(double p);

}  // namespace rainseries
