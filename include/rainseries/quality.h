// Quality control of an observed daily record: the faults records hold (dry
// days coded missing, days that are not rain, accumulations after gaps,
// outliers, negative values, dates out of order or repeated; temperatures
// that cannot be or are far beyond the record's), each found against the
// record's own distribution and told as a flag with its dates, months and
// evidence.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <vector>

#include "rainseries/config.h"
#include "rainseries/record.h"

namespace rainseries {

enum class QualityIssue {
    dryDaysMissing,       // a month with missing days whose observed days are far wetter than
                          // the month's complete months make likely: its dry days coded missing
    longWetRun,           // wet days in a row far beyond the record's day-to-day persistence
    repeatedValue,        // days in a row of one non-zero value, far beyond the record's repeats
    accumulation,         // a wet day after missing days, far above the season's days
    outlier,              // a day far above the record's annual maxima
    negativeValue,        // negative numbers that are no missing code (read as missing)
    datesOutOfOrder,      // lines whose date comes before the line above's
    repeatedDate,         // a date given again with the same value (the repeat left out)
    minimumAboveMaximum,  // days whose Tmin is above their Tmax
    temperatureOutlier,   // a Tmax or Tmin far beyond the record's for its day of the year
};

// The issue's name for people: "dry days coded missing", "long wet run", ...
const char* qualityIssueName(QualityIssue issue);

// A calendar month of the record: its year label (DailyRecord::yearLabels)
// and month 1 ... 12.
struct RecordMonth {
    int year = 0;
    int month = 1;
    auto operator<=>(const RecordMonth&) const = default;
};

struct QualityFlag {
    QualityIssue issue = QualityIssue::dryDaysMissing;
    std::string first, last;                // the first and last day concerned (recordDayText)
    std::size_t firstDay = 0, lastDay = 0;  // their places in DailyRecord::values
    std::vector<RecordMonth> months;        // the months of rain it flags (none for the lines'
                                            // order and the temperatures)
    // The days whose temperatures it flags (places in DailyRecord::values),
    // and which of the two: Tmax, Tmin or both. Empty for the rain's issues.
    std::vector<std::size_t> temperatureDays;
    bool tmax = false, tmin = false;
    // The chance of so extreme a finding under the record's own distribution
    // (not a number for the issues that need none: negative values, dates).
    double chance = 0;
    std::string evidence;  // what was found, against what, for people
};

struct QualityOptions {
    double threshold = 0.1;  // a day is wet when its amount is at least this, mm
    // The chance that a clean record is flagged, per issue: each test of an
    // issue is made at level / (the number of its tests in the record).
    double level = 0.01;
};

struct QualityReport {
    double threshold = 0.1;
    double level = 0.01;
    bool dated = true;                // months named 1965-07 (else "year 3 Jul")
    std::vector<QualityFlag> flags;   // by their first day, then issue
    std::vector<RecordMonth> months;  // every month a flag names, in order, once
    long temperatures = 0;            // the Tmax and Tmin values the flags name
    bool clean() const { return flags.empty(); }
};

// Checks `record` for the issues above. Tests that need more of the record
// than it has (5 complete months of a calendar month, 10 years of annual
// maxima) are left out. Throws Error (invalid) for a threshold or level that is
// not a positive number.
QualityReport checkRecord(const DailyRecord& record, const QualityOptions& options = {});

// The report as rainseries-fit qc prints it (and every fit's report starts
// with): a line saying whether there are flags, then a line per flag and the
// flagged months. Never fails.
std::string qualityText(const QualityReport& report);

// What withoutFlagged left out: observed days of rain and Tmax and Tmin values.
struct DroppedValues {
    long days = 0;
    long temperatures = 0;
};

// `record` without the days of the months `report` flags and without the
// temperatures it flags (set missing). Never fails.
DailyRecord withoutFlagged(const DailyRecord& record, const QualityReport& report,
                           DroppedValues* dropped = nullptr);

// What was dropped, for people: "23 flagged months, 571 observed days; 16
// flagged temperatures" (the temperatures only where the report flags some).
// Never fails.
std::string droppedText(const QualityReport& report, const DroppedValues& dropped);

// "1965-07", or "year 3 Jul" for a record that is not dated.
std::string recordMonthText(const RecordMonth& month, bool dated);

}  // namespace rainseries
