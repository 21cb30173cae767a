// Monthly rainfall normals: the mean total and the mean number of wet days of
// each calendar month, as a normals file gives them.
#pragma once

#include <string>

namespace rainseries {

// Mean monthly total (mm) and mean number of wet days of one calendar month.
struct MonthNormal {
    double total = 0.0;
    double wetDays = 0.0;
};

// Parses a normals file: lines starting with '#' and blank lines are skipped;
// the other lines are twelve rows "month total wetDays" for months 1 ... 12 in
// order, with total >= 0, 0 <= wetDays <= days of the month, and wetDays > 0
// exactly when total > 0. Returns true on success; otherwise false with `line`
// (1-based, 0 for the whole file) and `reason` set.
bool parseNormals(const std::string& text, MonthNormal (&normals)[12], long& line,
                  std::string& reason);

}  // namespace rainseries
