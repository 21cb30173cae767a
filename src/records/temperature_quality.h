// Quality control of a record's temperatures.
#pragma once

#include <vector>

#include "rainseries/quality.h"

namespace rainseries {

// The temperatures' issues, added to `flags`: days whose Tmin is above their
// Tmax, and Tmax or Tmin values far beyond the record's for their day of the
// year and their year. A record without both columns, or with fewer than
// three years' values of one, is tested for what it has. Never fails.
void findTemperatureFaults(const DailyRecord& r, const QualityOptions& o,
                           std::vector<QualityFlag>& flags);

}  // namespace rainseries
