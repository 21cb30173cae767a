// An observed daily record, on the models' calendar.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rainseries/models.h"

namespace rainseries {

// A daily record on the models' calendar of 365 days (29 February dropped).
struct DailyRecord {
    // Calendar year of each record year (for a series file: 1, 2, ... by line).
    std::vector<int> yearLabels{};
    // 365 values per record year in day order, millimetres; not-a-number where
    // the day is missing or not in the record.
    std::vector<double> values{};
    long missingValues = 0;    // days given as empty, NA or a negative number
    long leapDaysDropped = 0;  // 29 February lines, dropped
    long absentDays = 0;       // days between the first and last date without a line
    std::string firstDate{};     // first and last date of the record (CSV only)
    std::string lastDate{};
    bool fromCsv = false;

    std::size_t yearCount() const { return yearLabels.size(); }
    double at(std::size_t year, int day) const {
        return values[year * kDaysPerYear + static_cast<std::size_t>(day)];
    }
};

}  // namespace rainseries
