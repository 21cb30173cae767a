/*
 * Parses the month rows of a normals file in one pass, checking each row as it is read: three
 * numbers, the month in sequence, the ranges, then whether total and wet days agree. The first
 * failure ends the parse, and the rows stored before it stay in normals, so the array is complete
 * only when the result is true.
 */
#include "fitting/normals.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/files.h"
#include "core/calendar.h"

namespace rainseries {

bool parseNormals(const std::string& text, MonthNormal (&normals)[12], long& line,
                  std::string& reason) {
    std::size_t pos = 0;
    long n = 0;
    int month = 0;
    std::string_view l;
    while (nextLine(text, pos, l)) {
        ++n;
        const std::size_t first = l.find_first_not_of(" \t");
        if (first == std::string::npos || l[first] == '#') continue;
        // Set before the checks, so that every failure below reports the row it is in.
        line = n;
        if (month == 12) {
            reason = "more than twelve month rows";
            return false;
        }
        double v[3];
        const char* p = l.data() + first;
        const char* e = l.data() + l.size();
        for (int k = 0; k < 3; ++k) {
            while (p < e && (*p == ' ' || *p == '\t')) ++p;
            const auto r = std::from_chars(p, e, v[k]);
            // from_chars stops at the first character it cannot use, so "12abc" would pass as 12
            // without the look at what follows. It also reads "inf" and "nan", which isfinite
            // turns away.
            if (r.ec != std::errc() || !std::isfinite(v[k]) ||
                (r.ptr < e && *r.ptr != ' ' && *r.ptr != '\t')) {
                reason = "expected three numbers: month, mean monthly total (mm), mean wet days";
                return false;
            }
            p = r.ptr;
        }
        while (p < e && (*p == ' ' || *p == '\t')) ++p;
        if (p != e) {
            reason = "more than three numbers: month, mean monthly total (mm), mean wet days";
            return false;
        }
        // month is the number of rows stored so far, so a repeated, skipped or fractional month
        // fails here.
        if (v[0] != month + 1) {
            reason = "month " + std::to_string(month + 1) + " expected here";
            return false;
        }
        if (v[1] < 0.0 || v[2] < 0.0 || v[2] > kMonthLength[month]) {
            reason = "total must be at least 0 and wet days between 0 and " +
                     std::to_string(kMonthLength[month]);
            return false;
        }
        if ((v[1] > 0.0) != (v[2] > 0.0)) {
            reason = "a month with rain needs wet days, and wet days need rain";
            return false;
        }
        normals[month++] = {v[1], v[2]};
    }
    if (month < 12) {
        // The fault lies in no single row, so the line of the last row read is cleared.
        line = 0;
        reason = "only " + std::to_string(month) + " of twelve month rows";
        return false;
    }
    return true;
}

}  // namespace rainseries
