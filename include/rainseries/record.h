// An observed daily record, on the models' calendar, and how its file is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rainseries/config.h"
#include "rainseries/models.h"

namespace rainseries {

// The forms of a record file.
enum class RecordFormat {
    automatic,  // a series file when its first line holds ten or more tab-separated
                // fields, the first a number; else delimited text
    csv,        // delimited text: a date and a value per line, separated by a comma,
                // semicolon or tab (detected), a header line allowed
    series,     // the series file format: a year per line, 365 tab-separated values
};

// The units of a record's values; the record holds millimetres.
enum class RecordUnits { mm, cm, in };

// The units of a record's temperatures; the record holds degrees C.
enum class TemperatureUnits { celsius, fahrenheit, kelvin };

// How a record file is read.
struct RecordOptions {
    RecordFormat format = RecordFormat::automatic;
    // The columns of delimited text: a name of the header line (letter case
    // ignored) or a 1-based number. Empty: the date column is the one named
    // "date" (else the first holding a date); the value column the other of
    // two, else the one whose name says rainfall (prcp, precip, precipitation,
    // rain, rainfall, ppt, pr, rr, with a unit after '_' or in brackets).
    std::string dateColumn;
    std::string valueColumn;
    // Values read as a missing day besides an empty field, NA, NaN, -99, -999
    // and -9999 (compared as text, letter case ignored, and as numbers).
    std::vector<std::string> missing;
    // The values' units. None: millimetres, with a warning when the values
    // look like inches.
    std::optional<RecordUnits> units;
    // The units of the maximum and minimum temperature. None: those their
    // columns' names give (tmax_f, tmax_k, ...), else degrees C; a record
    // whose temperatures, so read, no place on Earth has (their median below
    // -60 or above 50 C, their highest percent above 60 C or their lowest
    // below -95 C: kelvin, or degrees F read as C) is refused saying so.
    std::optional<TemperatureUnits> temperatureUnits;
};

// What the reader of a record file found: the form, separator, columns and
// units it read. Empty for a record made in memory.
struct RecordLayout {
    bool read = false;                    // the record was read from a file
    bool seriesFile = false;              // the series format (else delimited text)
    char separator = ',';                 // delimited text: ',', ';' or '\t'
    bool byteOrderMark = false;           // a UTF-8 byte-order mark was skipped
    bool header = false;                  // the first line names the columns
    std::vector<std::string> columns;     // the header's names, in order
    int fields = 0;                       // fields per line
    int dateColumn = 0;                   // 1-based
    int valueColumn = 0;                  // 1-based
    std::string dateForm;                 // "YYYY-MM-DD", "YYYY/MM/DD" or "DD.MM.YYYY"
    bool quotedFields = false;            // some field was in double quotes
    bool decimalComma = false;            // some value was written with a decimal comma
    RecordUnits units = RecordUnits::mm;  // the file's units, converted to mm
    bool unitsGiven = false;              // the units were given, not assumed
    // 1-based columns of maximum and minimum temperature and radiation,
    // found by their header names; 0: none.
    int tmaxColumn = 0;
    int tminColumn = 0;
    int sradColumn = 0;
};

// A day of the record that reading noted: its place in DailyRecord::values,
// the line of the file, its value as written and, for a date given again or
// out of order, the line it concerns.
struct RecordNote {
    std::size_t day = 0;
    long line = 0;
    double value = 0;
    long otherLine = 0;
};

// A daily record on the models' calendar of 365 days (29 February dropped).
struct DailyRecord {
    // Calendar year of each record year (for a series file: 1, 2, ... by line).
    std::vector<int> yearLabels{};
    // 365 values per record year in day order, millimetres; not-a-number where
    // the day is missing or not in the record.
    std::vector<double> values{};
    // Maximum and minimum temperature (degrees C) and radiation (MJ m-2
    // day-1), laid out as `values`; each empty when the record has no such
    // column (a header names it: tmax, tmin, srad and their usual names).
    std::vector<double> tmax{}, tmin{}, srad{};
    long missingValues = 0;    // days given as a missing code or a negative number
    long leapDaysDropped = 0;  // 29 February lines, dropped
    long absentDays = 0;       // days between the first and last date without a line
    std::string firstDate{};     // first and last date of the record (CSV only)
    std::string lastDate{};
    bool fromCsv = false;
    RecordLayout layout;
    // Days given as a negative number that is no missing code (read as missing).
    std::vector<RecordNote> negativeValues;
    // Lines whose date comes before the date of the line above (otherLine).
    std::vector<RecordNote> datesOutOfOrder;
    // Lines that repeat the date and value of an earlier line (otherLine): the
    // repeat is left out.
    std::vector<RecordNote> repeatedDates;

    std::size_t yearCount() const { return yearLabels.size(); }
    double at(std::size_t year, int day) const {
        return values[year * kDaysPerYear + static_cast<std::size_t>(day)];
    }
};

// How the record was read, for people: "comma-separated, header line (date,
// prcp_mm), dates YYYY-MM-DD in column 1 'date', values in mm in column 2
// 'prcp_mm'", or "series file (a year per line)"; empty for a record made in
// memory. Never fails.
std::string recordLayoutText(const DailyRecord& record);

// The date of day `index` of record.values: "1965-07-14" for a dated record,
// "year 3, 14 Jul" for a series file. Never fails.
std::string recordDayText(const DailyRecord& record, std::size_t index);

}  // namespace rainseries
