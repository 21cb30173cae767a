// The second part of the text report of rainseries-check: observed against
// generated, one row per statistic.
#pragma once

#include <string>
#include <string_view>

#include "checking/observed_comparison.h"
#include "checking/observed_weather.h"

namespace rainseries {

// The text of the comparison `c` with the record named `recordName`: what was
// compared (record years, missing days, blocks, years left out, threshold,
// season), a warning with fewer than kObservedFewBlocks blocks, one table per
// group of statistics (observed, generated mean, 90% range, z, verdict; rows
// the model holds by construction after a fit marked "*"), and a closing line
// naming the OFF and weak rows. Never fails.
std::string observedReportText(const ObservedComparison& c, std::string_view recordName);

// The text of the temperature and radiation rows `w`, whose generated weather
// `source` describes ("the series' weather from seed 1"): the notes on rows left
// out, one table for temperature and one for radiation (as observedReportText's
// tables), and a closing line naming the OFF and weak rows. Never fails.
std::string observedWeatherText(const ObservedWeather& w, std::string_view source);

// "ok", "weak", "OFF" or "-".
const char* observedVerdictText(ObservedVerdict v);

}  // namespace rainseries
