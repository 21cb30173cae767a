#include "records/record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "core/files.h"
#include "core/text.h"
#include "records/delimited_text.h"
#include "records/record_columns.h"
#include "records/record_dates.h"
#include "records/record_units.h"
#include "core/calendar.h"
#include "formats/series_file.h"

namespace rainseries {

namespace {

// Marks a day without a value. It compares unequal to everything, itself included, so a test for
// it needs std::isnan and not ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The weather columns a record may have: Tmax, Tmin and radiation.
constexpr std::size_t kWeatherColumns = 3;

// Lines read for the separator.
constexpr std::size_t kSeparatorSample = 10;
// Tab-separated fields from which a first line is taken for a series file's.
constexpr std::size_t kSeriesFields = 10;

// A problem on line `line` (0: the file as a whole).
Problem lineProblem(long line, std::string reason) {
    Problem p;
    p.line = line;
    p.reason = std::move(reason);
    return p;
}

// Changes the ASCII letters A to Z and nothing else: the bytes of other UTF-8 letters pass
// through, and the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A carriage return counts as blank too, so an empty line ending in CR LF is blank even with its
// CR still attached.
bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The whole of `text` as a finite or infinite number (not "+1", not hexadecimal).
bool readNumber(std::string_view text, double& v) {
    if (text.empty()) return false;
    const char* b = text.data();
    const char* e = b + text.size();
    // std::from_chars skips no leading space and ignores the locale, so the decimal mark is a
    // point. The whole text must be used up: "1.5mm" stops at the m and fails. Even then v may
    // have been written, as "0,5" leaves 0 in it, so v counts only when the result is true.
    const auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e;
}

// The values that stand for a missing day.
class MissingCodes {
  public:
    // Each extra code is kept as lower-case text and, when it is a finite number, as a number too.
    // The code "-9" thus also matches the field "-9.0", and "M" matches "m".
    explicit MissingCodes(const std::vector<std::string>& extra) {
        for (const std::string& code : extra) {
            const std::string_view t = trimmed(code);
            texts_.push_back(lower(t));
            double v = 0;
            if (readNumber(t, v) && std::isfinite(v)) numbers_.push_back(v);
        }
    }
    // Has to be asked before the field is read as a number, since std::from_chars accepts "nan"
    // itself. The field is not trimmed here; splitFields has already dropped the blanks around an
    // unquoted one.
    bool text(std::string_view field) const {
        if (field.empty()) return true;
        const std::string l = lower(field);
        if (l == "na" || l == "nan") return true;
        return std::find(texts_.begin(), texts_.end(), l) != texts_.end();
    }
    // The second test, made on the value once it is read, so that "-99.00" is missing just as
    // "-99" is. The three built-in codes hold even when the options add others.
    bool number(double v) const {
        return v == -99.0 || v == -999.0 || v == -9999.0 ||
               std::find(numbers_.begin(), numbers_.end(), v) != numbers_.end();
    }
    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    }

  private:
    std::vector<std::string> texts_;
    std::vector<double> numbers_;
};

// Missing and notNumber are kept apart because the first leaves a gap in the record while the
// second makes the parser refuse the file.
enum class ValueRead { number, missing, notNumber };

// A value field: a missing code, or a finite number (a decimal comma allowed
// when the comma does not separate fields; `decimalComma` then set).
ValueRead readValue(std::string_view field, char separator, const MissingCodes& codes, double& v,
                    bool& decimalComma) {
    if (codes.text(field)) return ValueRead::missing;
    if (!readNumber(field, v)) {
        // A second try, with the comma as the decimal point. It needs exactly one comma with a
        // digit on either side: "0,5" is read as 0.5 and "-1,25" as -1.25, while ",5", "5," and
        // "1,234,5" are refused. Where the comma separates fields, even a quoted "0,5" is refused.
        const std::size_t comma = field.find(',');
        if (separator == ',' || comma == std::string_view::npos ||
            field.find(',', comma + 1) != std::string_view::npos)
            return ValueRead::notNumber;
        std::string point(field);
        point[comma] = '.';
        const bool digitsAround = comma > 0 && comma + 1 < field.size() &&
                                  field[comma - 1] >= '0' && field[comma - 1] <= '9' &&
                                  field[comma + 1] >= '0' && field[comma + 1] <= '9';
        if (!digitsAround || !readNumber(point, v)) return ValueRead::notNumber;
        // Set here and not cleared on other fields, so a caller that passes the same flag for
        // every field learns whether any of them had a decimal comma.
        decimalComma = true;
    }
    // std::from_chars also reads "inf", which cannot be a day's value. When the number turns out
    // to be a missing code, v still holds that code and the caller has to replace it.
    if (!std::isfinite(v)) return ValueRead::notNumber;
    return codes.number(v) ? ValueRead::missing : ValueRead::number;
}

// "field 2 ('prcp_mm')", or "field 2" without a header line.
std::string fieldName(const ColumnMap& header, std::size_t index) {
    std::string out = "field " + std::to_string(index + 1);
    if (index < header.names().size())
        out += " (" + rainseries::quoted(header.names()[index]) + ")";
    return out;
}

// A field of a line for a message: its text, quoted and shortened.
std::string shown(std::string_view field) { return rainseries::quoted(field); }

// A column chosen by an option: a 1-based number or a header name.
bool columnOfOption(const std::string& option, const char* what, const ColumnMap& header,
                    std::size_t fields, long line, std::size_t& index, Problem& problem) {
    const std::string_view given = MissingCodes::trimmed(option);
    if (!given.empty() && given.find_first_not_of("0123456789") == std::string_view::npos) {
        std::size_t n = 0;
        const auto [p, ec] = std::from_chars(given.data(), given.data() + given.size(), n);
        // A number too large for std::size_t makes std::from_chars fail and gets the same message
        // as 0 or a position beyond the last field.
        if (ec != std::errc() || n < 1 || n > fields) {
            problem = lineProblem(line, std::string("--") + what + "-column " +
                                            rainseries::quoted(given) + ": the line has " +
                                            std::to_string(fields) +
                                            (fields == 1 ? " field" : " fields"));
            return false;
        }
        // Positions are 1-based for people and 0-based in the code: option 3 gives index 2.
        index = n - 1;
        return true;
    }
    if (header.empty()) {
        problem =
            lineProblem(line, std::string("--") + what + "-column " + rainseries::quoted(given) +
                                  " is a name, but the file has no header line to name "
                                  "the columns: give its number");
        return false;
    }
    const std::optional<std::size_t> found = header.named(given);
    if (!found) {
        problem = lineProblem(
            line, std::string("--") + what + "-column " + rainseries::quoted(given) +
                      ": no column of that name in the header line (" + header.list() + ")");
        return false;
    }
    index = *found;
    return true;
}

// Radiation in W m-2 (w, wm2, w_m2) or kWh m-2 (kwh) to MJ m-2 day-1.
void convertRadiationUnits(std::vector<double>& values, const std::string& unit) {
    // A unit not listed below, the empty one included, leaves the values as they are, which is to
    // take them as MJ m-2 already. The spellings are compared exactly, in lower case.
    double factor = 1.0;
    // A mean of 1 W m-2 over the 86400 seconds of a day is 0.0864 MJ m-2, so 250 becomes 21.6. One
    // kWh is 3.6 MJ, so 5 kWh m-2 become 18.
    if (unit == "w" || unit == "wm2" || unit == "w_m2" || unit == "w/m2")
        factor = 0.0864;
    else if (unit == "kwh" || unit == "kwh_m2")
        factor = 3.6;
    else
        return;
    for (double& v : values) v *= factor;
}

// What the reader found on the first line: the columns to read.
struct Columns {
    ColumnMap header;
    // The number of fields on the first line with content. A later line with another number is
    // refused, unless all its fields are empty.
    std::size_t fields = 0;
    // Counted from 0 here; the layout of the record stores them counted from 1.
    std::size_t date = 0, value = 0;
    // Tmax, Tmin and radiation, where the header names them.
    std::array<std::optional<std::size_t>, kWeatherColumns> weather{};
};

// The weather columns a header names (one column each, not the date's or
// the value's).
void chooseWeatherColumns(Columns& c) {
    // Weather is found by name alone, so a file without a header line gets none.
    if (c.header.empty()) return;
    const std::span<const std::string_view> names[kWeatherColumns] = {kTmaxNames, kTminNames,
                                                                      kRadiationNames};
    for (std::size_t v = 0; v < kWeatherColumns; ++v) {
        // The date and value columns are struck out of the candidates, so both must be chosen
        // before this runs. When several columns are left for one quantity, the first in the list
        // is read and the others are ignored without a message.
        std::vector<std::size_t> found = c.header.holding(names[v]);
        std::erase(found, c.date);
        std::erase(found, c.value);
        if (!found.empty()) c.weather[v] = found.front();
    }
}

// Chooses the date and value columns from the options, the header's names or
// the first data line's fields (`firstData`, null while only a header is read).
bool chooseColumns(const RecordOptions& options, const std::vector<std::string>* firstData,
                   long line, Columns& c, Problem& problem) {
    if (c.fields < 2) {
        problem = lineProblem(line,
                              "one field only: expected a date and a value separated by a "
                              "comma, semicolon or tab");
        return false;
    }
    // The date comes before the value because the value's choice leans on it: with two fields the
    // value is the other one, and with more the date is struck from the rainfall candidates.
    if (!options.dateColumn.empty()) {
        if (!columnOfOption(options.dateColumn, "date", c.header, c.fields, line, c.date, problem))
            return false;
    } else if (!c.header.empty()) {
        const std::vector<std::size_t> named = c.header.holding(kDateNames);
        // When the header has no known name for a date, the first column is assumed. If that is
        // wrong, reading the first data line reports it.
        c.date = named.empty() ? 0 : named.front();
    } else if (firstData != nullptr) {
        c.date = 0;
        for (std::size_t i = 0; i < firstData->size(); ++i) {
            DateForm form{};
            CalendarDate d;
            // An ambiguous date or a day that does not exist also settles the column. Its fault is
            // reported later, when the line is read as data.
            if (readDate((*firstData)[i], form, d) != DateRead::notDate) {
                c.date = i;
                break;
            }
        }
    }
    if (!options.valueColumn.empty()) {
        if (!columnOfOption(options.valueColumn, "value", c.header, c.fields, line, c.value,
                            problem))
            return false;
    } else if (c.fields == 2) {
        c.value = c.date == 0 ? 1 : 0;
    } else {
        // With three or more fields, exactly one rainfall name must remain. Two of them, say one
        // in mm and one in inches, lead to a message that lists the header and asks for the
        // option, since a guess could read the wrong series unnoticed.
        std::vector<std::size_t> rain = c.header.holding(kRainNames);
        std::erase(rain, c.date);
        if (rain.size() != 1) {
            problem = lineProblem(
                line,
                std::to_string(c.fields) + " columns" +
                    (c.header.empty() ? std::string() : " (" + c.header.list() + ")") +
                    (rain.empty() ? std::string(", none named as rainfall")
                                  : ", " + std::to_string(rain.size()) + " named as rainfall") +
                    ": give --value-column NAME or NUMBER");
            return false;
        }
        c.value = rain.front();
    }
    // Just a value column given by option can lead here, because the two other branches above
    // leave the date's column out.
    if (c.value == c.date) {
        problem = lineProblem(
            line, "the date and value columns are both column " + std::to_string(c.date + 1));
        return false;
    }
    chooseWeatherColumns(c);
    return true;
}

// One dated line, before the record is laid out.
struct Entry {
    long key;  // day number of the date
    CalendarDate date;
    double value;  // as read (a missing code: not-a-number; negative kept)
    long line;
    // Tmax, Tmin and radiation as read (missing or no column: not-a-number).
    std::array<double, kWeatherColumns> weather{};
};

std::string fieldCountReason(std::size_t got, std::size_t expected, long firstLine, char separator,
                             const std::vector<std::string>& fields, std::size_t valueColumn) {
    std::string reason = std::to_string(got) + (got == 1 ? " field" : " fields") + ", expected " +
                         std::to_string(expected) + " as on line " + std::to_string(firstLine);
    // 2001-01-01,0,5: a decimal comma splits the value in two.
    if (separator == ',' && got == expected + 1 && valueColumn + 1 < got) {
        // With 3 fields where 2 are expected and the value at index 1, a is "0" and b is "5", and
        // the message proposes 0.5. A minus sign may stand before the first part alone: "-1" and
        // "25" give -1.25. If either part holds anything else, the reason stays a plain count of
        // fields.
        const std::string& a = fields[valueColumn];
        const std::string& b = fields[valueColumn + 1];
        const auto digits = [](const std::string& s) {
            return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
        };
        if ((digits(a) || (a.size() > 1 && a[0] == '-' && digits(a.substr(1)))) && digits(b))
            reason += ": " + rainseries::quoted(a + "," + b) +
                      " looks like a number with a decimal comma, which a comma-separated file "
                      "cannot hold: write " +
                      a + "." + b + " or separate the fields by semicolons";
    }
    return reason;
}

// Lays the entries out on the 365-day calendar, from the first to the last
// year; notes repeats and refuses a date given again with another value.
bool layOut(std::vector<Entry>& entries, const std::string& dateField,
            const std::array<bool, kWeatherColumns>& weatherColumns, DailyRecord& record,
            Problem& problem) {
    // Lines whose date comes before the line above's.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key < entries[i - 1].key)
            record.datesOutOfOrder.push_back(
                {0, entries[i].line, entries[i].value, entries[i - 1].line});
    // The sort is stable, so among lines of one date the earliest in the file comes first and is
    // the one kept. The check for dates out of order must come before it, while the entries are
    // still in the file's order; there, keys 5, 3, 4 give one note, on the line of 3.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // A date given again: the same value is a repeat, another value a conflict
    // (the first conflict in the file's order is reported).
    const Entry* conflict = nullptr;
    const Entry* conflictFirst = nullptr;
    std::vector<Entry> kept;
    // More than a matter of speed: conflictFirst points into kept, and a push_back that moved the
    // storage would leave it dangling.
    kept.reserve(entries.size());
    std::vector<std::pair<long, long>> repeats;  // line, first line
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // After the sort equal dates are neighbours, so a look at the last kept entry is enough.
        // Each further line of a date is compared with the date's first line, not with the line
        // before it.
        if (!kept.empty() && kept.back().key == entries[i].key) {
            const Entry& first = kept.back();
            // Two missing values are the same, which needs a test of its own because not-a-number
            // differs from itself. A number against a missing value is a conflict. The weather is
            // not compared; that of the first line is kept.
            const bool same = first.value == entries[i].value ||
                              (std::isnan(first.value) && std::isnan(entries[i].value));
            if (same) {
                // The day is 0 for now. It can be worked out once the first year is known, and
                // dayOfLine fills it in further down.
                record.repeatedDates.push_back({0, entries[i].line, entries[i].value, first.line});
            } else if (conflict == nullptr || entries[i].line < conflict->line) {
                conflict = &entries[i];
                conflictFirst = &first;
            }
            continue;
        }
        kept.push_back(entries[i]);
    }
    if (conflict != nullptr) {
        const auto shownValue = [](double v) {
            return std::isnan(v) ? std::string("missing") : formatGeneral(v, 6);
        };
        problem = lineProblem(conflict->line, dateField + ": date " + isoText(conflict->date) +
                                                  " given again with another value (" +
                                                  shownValue(conflict->value) + "; first on line " +
                                                  std::to_string(conflictFirst->line) + " with " +
                                                  shownValue(conflictFirst->value) + ")");
        return false;
    }
    // Needs at least one entry, which the caller has checked. In date order the two ends are the
    // first and the last date.
    const CalendarDate first = kept.front().date;
    const CalendarDate last = kept.back().date;
    record.firstDate = isoText(first);
    record.lastDate = isoText(last);
    for (int y = first.year; y <= last.year; ++y) record.yearLabels.push_back(y);
    // Whole years are laid out: dates from 1 March 2001 to 5 May 2003 give 3 x 365 = 1095 days.
    // Days that no line fills stay not-a-number, including those before the first date and after
    // the last.
    record.values.assign(record.yearLabels.size() * kDaysPerYear, kNaN);
    std::vector<double>* const weather[kWeatherColumns] = {&record.tmax, &record.tmin,
                                                           &record.srad};
    // The series of a weather column that the file lacks stays empty instead of being filled with
    // gaps.
    for (std::size_t w = 0; w < kWeatherColumns; ++w)
        if (weatherColumns[w]) weather[w]->assign(record.values.size(), kNaN);
    // Where each line's day lies in the values (none for 29 February).
    const auto dayIndex = [&](const CalendarDate& d) -> std::optional<std::size_t> {
        if (d.month == 2 && d.day == 29) return std::nullopt;
        const auto year = static_cast<std::size_t>(d.year - first.year);
        // monthStart counts months from 0. For 2 February of the second year this is 365 + 31 + 2
        // - 1 = 397. From March on, a leap year's days take the same places as in any other year.
        return year * kDaysPerYear + static_cast<std::size_t>(monthStart(d.month - 1) + d.day - 1);
    };
    // The day of a noted line: 29 February is noted on 28 February.
    const auto noteDay = [&](const CalendarDate& d) {
        // dayIndex is empty for 29 February alone, and that day is moved first, so the optional
        // holds a value here.
        return *dayIndex(d.month == 2 && d.day == 29 ? CalendarDate{d.year, 2, 28} : d);
    };
    std::vector<std::pair<long, std::size_t>> lineDay;  // line -> day, for the notes
    lineDay.reserve(entries.size());
    for (const Entry& e : kept) {
        const std::optional<std::size_t> at = dayIndex(e.date);
        // The day is dropped before its value is looked at, so a missing or negative value on 29
        // February adds to this count and to no other.
        if (!at) {
            ++record.leapDaysDropped;
            continue;
        }
        double v = e.value;
        // A negative amount becomes a gap, and the note keeps the number as read because the
        // series no longer has it. Not-a-number is not below 0.0, so a plain gap is counted
        // without a note.
        if (std::isnan(v) || v < 0.0) {
            ++record.missingValues;
            if (v < 0.0) record.negativeValues.push_back({*at, e.line, v, 0});
            v = kNaN;
        }
        record.values[*at] = v;
        // Weather goes in as read, with no test for negative values, which are normal for
        // temperatures.
        for (std::size_t w = 0; w < kWeatherColumns; ++w)
            if (weatherColumns[w]) (*weather[w])[*at] = e.weather[w];
    }
    // Built from entries and not from kept, because notes also point to repeated lines, which kept
    // has lost.
    for (const Entry& e : entries) lineDay.push_back({e.line, noteDay(e.date)});
    std::sort(lineDay.begin(), lineDay.end());
    const auto dayOfLine = [&](long line) -> std::size_t {
        // A line gives one entry at most, and the pair of that line with day 0 sorts no later than
        // its own pair, so lower_bound lands on it.
        const auto it =
            std::lower_bound(lineDay.begin(), lineDay.end(), std::make_pair(line, std::size_t{0}));
        return it != lineDay.end() && it->first == line ? it->second : 0;
    };
    for (RecordNote& n : record.datesOutOfOrder) n.day = dayOfLine(n.line);
    for (RecordNote& n : record.repeatedDates) n.day = dayOfLine(n.line);
    std::sort(record.negativeValues.begin(), record.negativeValues.end(),
              [](const RecordNote& a, const RecordNote& b) { return a.day < b.day; });
    // Counts the days from the first to the last date that no line gives: 1 to 10 January with 8
    // different dates leave 10 - 8 = 2. Repeats do not count twice, and a line with a missing
    // value still counts as given.
    const long span = dayNumber(last) - dayNumber(first) + 1;
    record.absentDays = span - static_cast<long>(kept.size());
    return true;
}

}  // namespace

bool parseDelimitedRecord(std::string_view text, const RecordOptions& options, DailyRecord& record,
                          RecordProblem& problem) {
    // Clears what an earlier call may have left. After a failure the record can be partly filled,
    // so it should be used just when true is returned.
    record = DailyRecord{};
    record.fromCsv = true;
    RecordLayout& layout = record.layout;
    layout.read = true;
    // The mark would otherwise become part of the first field, be it a column name or a date.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        layout.byteOrderMark = true;
    }
    std::vector<std::string_view> sample;
    std::vector<long> sampleLines;
    {
        // This pass has its own position and line count, so the main loop below starts again at
        // the top. Blank lines stay out of the sample but are counted, which keeps the line
        // numbers those of the file.
        std::size_t pos = 0;
        long line = 0;
        std::string_view raw;
        while (sample.size() < kSeparatorSample && nextLine(text, pos, raw)) {
            ++line;
            if (isBlankLine(raw)) continue;
            sample.push_back(raw);
            sampleLines.push_back(line);
        }
    }
    if (sample.empty()) {
        problem = lineProblem(0, "no dated lines in the file");
        return false;
    }
    const char separator = detectSeparator(sample);
    // With a sample that is not empty, 0 means that its first line holds none of the three
    // separators, so that is the line to name.
    if (separator == 0) {
        problem = lineProblem(sampleLines.front(),
                              "no comma, semicolon or tab: expected a date and a value separated "
                              "by one of them");
        return false;
    }
    layout.separator = separator;

    const MissingCodes codes(options.missing);
    Columns columns;
    bool firstLine = true;
    long columnsLine = 0;
    std::optional<DateForm> form;
    long formLine = 0;
    std::vector<Entry> entries;
    std::vector<std::string> fields;
    std::string why;
    std::size_t pos = 0;
    long line = 0;
    std::string_view raw;
    while (nextLine(text, pos, raw)) {
        ++line;
        if (isBlankLine(raw)) continue;
        if (!splitFields(raw, separator, fields, why)) {
            problem = lineProblem(line, why);
            return false;
        }
        // A line of bare separators such as ",,," is passed over. This comes before the step for
        // the first line, so that such a line is not taken for the header.
        if (std::all_of(fields.begin(), fields.end(),
                        [](const std::string& f) { return f.empty(); }))
            continue;
        if (raw.find('"') != std::string_view::npos) layout.quotedFields = true;
        if (firstLine) {
            firstLine = false;
            columnsLine = line;
            columns.fields = fields.size();
            // A first line that holds a date is data; else it names the columns.
            const bool dated = std::any_of(fields.begin(), fields.end(), [](const std::string& f) {
                DateForm f0{};
                CalendarDate d;
                // An ambiguous date or a day that does not exist counts as well, so that a first
                // line with a faulty date is treated as data and not as column names.
                return readDate(f, f0, d) != DateRead::notDate;
            });
            if (!dated) {
                columns.header = ColumnMap(fields);
                layout.header = true;
                layout.columns = fields;
                if (!chooseColumns(options, nullptr, line, columns, problem)) return false;
                continue;
            }
            // A dated first line settles the columns and then goes on below to be read as data
            // itself.
            if (!chooseColumns(options, &fields, line, columns, problem)) return false;
        }
        if (fields.size() != columns.fields) {
            problem = lineProblem(line, fieldCountReason(fields.size(), columns.fields, columnsLine,
                                                         separator, fields, columns.value));
            return false;
        }
        const std::string& dateText = fields[columns.date];
        DateForm found{};
        CalendarDate date;
        const DateRead dateRead = readDate(dateText, found, date);
        // The first readable date settles the form for the whole file. A later date in another
        // form is refused even if it is clear by itself.
        if (!form && dateRead == DateRead::ok) {
            form = found;
            formLine = line;
        }
        // form is read here just when dateRead is ok, and in that case the step above has made
        // sure that it is set.
        if (dateRead != DateRead::ok || found != *form) {
            std::string reason = fieldName(columns.header, columns.date) + ": ";
            if (form) {
                reason += notDateReason(dateText, *form);
                if (line != formLine) reason += ", as on line " + std::to_string(formLine);
            } else if (dateRead == DateRead::ambiguous) {
                reason += rainseries::quoted(dateText) +
                          " is not a date of a clear form: day and month "
                          "cannot be told apart in NN/NN/YYYY; write "
                          "YYYY-MM-DD";
            } else {
                reason += rainseries::quoted(dateText) +
                          " is not a date: expected YYYY-MM-DD, YYYY/MM/DD "
                          "or DD.MM.YYYY" +
                          (dateRead == DateRead::noDay ? " of a day that exists" : "");
            }
            problem = lineProblem(line, reason);
            return false;
        }
        double v = kNaN;
        switch (readValue(fields[columns.value], separator, codes, v, layout.decimalComma)) {
            case ValueRead::number:
                break;
            case ValueRead::missing:
                // A numeric code such as -999 is still in v at this point and must not reach the
                // entry as an amount.
                v = kNaN;
                break;
            case ValueRead::notNumber:
                problem = lineProblem(
                    line,
                    fieldName(columns.header, columns.value) + ": " + shown(fields[columns.value]) +
                        " is not a rainfall value: expected a number, or for a missing "
                        "day an empty field, NA, NaN, -99, -999 or -9999" +
                        (options.missing.empty() ? "" : " or a code of the missing ones given"));
                return false;
        }
        std::array<double, kWeatherColumns> weather{kNaN, kNaN, kNaN};
        for (std::size_t w = 0; w < kWeatherColumns; ++w) {
            if (!columns.weather[w]) continue;
            const std::string& field = fields[*columns.weather[w]];
            // Weather fields share the rainfall's missing codes and its decimalComma flag, so a
            // decimal comma in a temperature alone marks the file too.
            const ValueRead read =
                readValue(field, separator, codes, weather[w], layout.decimalComma);
            if (read == ValueRead::notNumber) {
                problem = lineProblem(line, fieldName(columns.header, *columns.weather[w]) + ": " +
                                                shown(field) +
                                                " is not a number: expected one, or for a missing "
                                                "day an empty field, NA, NaN, -99, -999 or -9999");
                return false;
            }
            if (read == ValueRead::missing) weather[w] = kNaN;
        }
        // Negative rainfall is passed on as read, because layOut needs the number for its note
        // before it makes the day a gap.
        entries.push_back({dayNumber(date), date, v, line, weather});
    }
    // Reached, for example, when a header line has nothing below it.
    if (entries.empty()) {
        problem = lineProblem(0, "no dated lines in the file");
        return false;
    }
    layout.fields = static_cast<int>(columns.fields);
    layout.dateColumn = static_cast<int>(columns.date) + 1;
    layout.valueColumn = static_cast<int>(columns.value) + 1;
    // An entry is added after its date has matched the form, so with at least one entry the form
    // is set.
    layout.dateForm = dateFormName(*form);
    int* weatherColumns[kWeatherColumns] = {&layout.tmaxColumn, &layout.tminColumn,
                                            &layout.sradColumn};
    std::vector<double>* weatherValues[kWeatherColumns] = {&record.tmax, &record.tmin,
                                                           &record.srad};
    std::array<bool, kWeatherColumns> hasWeather{};
    for (std::size_t w = 0; w < kWeatherColumns; ++w) {
        hasWeather[w] = columns.weather.at(w).has_value();
        // A weather column of 0 in the layout means that there is none, which the count from 1
        // leaves free.
        if (hasWeather[w]) *weatherColumns[w] = static_cast<int>(*columns.weather[w]) + 1;
    }
    if (!layOut(entries, fieldName(columns.header, columns.date), hasWeather, record, problem))
        return false;
    for (std::size_t w = 0; w < kWeatherColumns; ++w) {
        if (!hasWeather[w]) continue;
        std::vector<double>& out = *weatherValues[w];
        const std::string unit =
            columns.header.empty() ? std::string() : columns.header.unit(*columns.weather[w]);
        if (w < 2) {
            // Temperatures: in the units given, else those the name gives, else C.
            const std::optional<TemperatureUnits> named = namedTemperatureUnits(unit);
            const TemperatureUnits units =
                options.temperatureUnits.value_or(named.value_or(TemperatureUnits::celsius));
            for (double& v : out) v = celsiusOf(v, units);
            const std::string how = options.temperatureUnits ? "the units given"
                                    : named                  ? "the column's name gives them"
                                                             : "no unit in the column's name";
            const std::string implausible = implausibleTemperatures(out, units, how);
            if (!implausible.empty()) {
                problem = lineProblem(0, fieldName(columns.header, *columns.weather[w]) + ", the " +
                                             (w == 0 ? "maximum" : "minimum") +
                                             " temperatures: " + implausible);
                return false;
            }
        } else {
            convertRadiationUnits(out, unit);
        }
        // A column without a single value is none.
        if (std::all_of(out.begin(), out.end(), [](double v) { return std::isnan(v); })) {
            // The series and its column number are reset together; otherwise recordLayoutText
            // would name a column whose series is empty.
            out.clear();
            *weatherColumns[w] = 0;
        }
    }
    // Comes after layOut, so that repeats were compared, and negative values noted, in the numbers
    // of the file. Without units in the options the values are taken as millimetres.
    convertToMillimetres(record, options.units.value_or(RecordUnits::mm));
    layout.unitsGiven = options.units.has_value();
    return true;
}

bool parseCsvRecord(std::string_view text, DailyRecord& record, RecordProblem& problem) {
    return parseDelimitedRecord(text, RecordOptions{}, record, problem);
}

bool parseSeriesRecord(std::string_view text, const RecordOptions& options, DailyRecord& record,
                       RecordProblem& problem) {
    record = DailyRecord{};
    record.layout.read = true;
    record.layout.seriesFile = true;
    record.layout.separator = '\t';
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        record.layout.byteOrderMark = true;
    }
    std::vector<float> values;
    SeriesTextProblem why;
    if (!parseSeriesText(text, values, why)) {
        problem = lineProblem(
            why.line,
            why.value > 0 ? "value " + std::to_string(why.value) + ": " + why.reason : why.reason);
        return false;
    }
    const MissingCodes codes(options.missing);
    const std::size_t years = values.size() / kDaysPerYear;
    // A series file carries no dates, so its years are numbered from 1.
    for (std::size_t y = 0; y < years; ++y) record.yearLabels.push_back(static_cast<int>(y + 1));
    record.values.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<double>(values[i]);
        if (codes.number(v) || v < 0.0) {
            ++record.missingValues;
            if (!codes.number(v))
                record.negativeValues.push_back({i, static_cast<long>(i / kDaysPerYear) + 1, v, 0});
            record.values.push_back(kNaN);
        } else {
            record.values.push_back(v);
        }
    }
    convertToMillimetres(record, options.units.value_or(RecordUnits::mm));
    record.layout.unitsGiven = options.units.has_value();
    return true;
}

bool parseSeriesRecord(std::string_view text, DailyRecord& record, RecordProblem& problem) {
    return parseSeriesRecord(text, RecordOptions{}, record, problem);
}

// Judges by the first line: it needs at least 9 tabs, which make 10 fields, and a first field that
// is a number in full. A column name or a date such as 2001-01-01 is no such number, so a wide
// tab-separated table that starts with one is not mistaken for a series.
bool looksLikeSeriesText(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    // In a text without a line end, find gives npos and the minimum cuts it to the size, so the
    // whole text is the first line.
    std::string_view first = text.substr(0, std::min(text.find('\n'), text.size()));
    if (static_cast<std::size_t>(std::count(first.begin(), first.end(), '\t')) + 1 < kSeriesFields)
        return false;
    double v = 0;
    return readNumber(first.substr(0, first.find('\t')), v);
}

bool parseRecordText(std::string_view text, const RecordOptions& options, DailyRecord& record,
                     RecordProblem& problem, std::vector<std::string>& warnings) {
    // A format set in the options is followed without a look at the text.
    const bool series = options.format == RecordFormat::series ||
                        (options.format == RecordFormat::automatic && looksLikeSeriesText(text));
    if (!(series ? parseSeriesRecord(text, options, record, problem)
                 : parseDelimitedRecord(text, options, record, problem)))
        return false;
    // Units in the options settle the matter, so the search for inches is left out. Without them
    // the values have been taken as millimetres, and signs of inches add a warning but do not make
    // the reading fail.
    if (!options.units) {
        const RecordLayout& l = record.layout;
        // The unit comes from the name of the value column, whose number counts from 1. Without a
        // header line, as in a series file, there is no name to take it from.
        const std::string unit =
            l.header && l.valueColumn >= 1 &&
                    static_cast<std::size_t>(l.valueColumn) <= l.columns.size()
                ? splitColumnName(l.columns[static_cast<std::size_t>(l.valueColumn - 1)]).unit
                : std::string();
        const std::string evidence = inchesEvidence(record, unit);
        if (!evidence.empty())
            warnings.push_back("the values look like inches, not millimetres: " + evidence +
                               "; give the units (inches: in) if they are, or mm to read them as "
                               "millimetres without this warning");
    }
    return true;
}

RecordRead readRecordFile(const std::filesystem::path& path, const RecordOptions& options,
                          DailyRecord& record, std::string& problem,
                          std::vector<std::string>& warnings) {
    std::string text, reason;
    // A file that cannot be loaded gives notRead, and one that loads but does not parse gives
    // malformed, so a caller can tell the two apart.
    if (!readWholeFile(path, text, reason, kMaxRecordBytes)) {
        problem = path.string() + ": cannot read: " + reason;
        return RecordRead::notRead;
    }
    RecordProblem found;
    std::vector<std::string> said;
    if (!parseRecordText(text, options, record, found, said)) {
        problem =
            (found.line > 0 ? path.string() + ":" + std::to_string(found.line) : path.string()) +
            ": " + found.reason;
        return RecordRead::malformed;
    }
    // Warnings are added to the caller's list, so those gathered from other files stay. A file
    // that fails adds none.
    for (const std::string& w : said) warnings.push_back(path.string() + ": " + w);
    return RecordRead::ok;
}

RecordRead readRecordFile(const std::filesystem::path& path, std::string_view format,
                          DailyRecord& record, std::string& problem) {
    RecordOptions options;
    // Any word other than "csv" and "series", a misspelt one too, means automatic. This form drops
    // the warnings, so a caller who wants the hint at inches has to use the one with options.
    options.format = format == "csv"      ? RecordFormat::csv
                     : format == "series" ? RecordFormat::series
                                          : RecordFormat::automatic;
    std::vector<std::string> ignored;
    return readRecordFile(path, options, record, problem, ignored);
}

std::string recordLayoutText(const DailyRecord& record) {
    const RecordLayout& l = record.layout;
    // Both parsers set this flag as they start; without it there is no layout to describe.
    if (!l.read) return {};
    std::string out;
    if (l.seriesFile) {
        out = "series file (a year per line, 365 tab-separated values)";
    } else {
        out = std::string(separatorName(l.separator)) + "-separated";
        if (l.header) {
            out += ", header line";
        } else {
            out += ", no header line";
        }
        // The number counts from 1, as in the layout. The bounds test keeps a number that has no
        // header cell from reaching outside l.columns.
        const auto column = [&](int n) {
            std::string c = "column " + std::to_string(n);
            if (l.header && n >= 1 && static_cast<std::size_t>(n) <= l.columns.size())
                c += " " + rainseries::quoted(l.columns[static_cast<std::size_t>(n - 1)]);
            return c;
        };
        out += ", dates " + l.dateForm + " in " + column(l.dateColumn) + ", values in " +
               column(l.valueColumn);
        // The total is worth telling when the line holds more than a date and a value.
        if (l.fields > 2) out += " of " + std::to_string(l.fields);
        if (l.tmaxColumn > 0) out += ", Tmax in " + column(l.tmaxColumn);
        if (l.tminColumn > 0) out += ", Tmin in " + column(l.tminColumn);
        if (l.sradColumn > 0) out += ", radiation in " + column(l.sradColumn);
        if (l.decimalComma) out += " (decimal commas)";
    }
    out += std::string(", ") + unitsName(l.units);
    if (l.units != RecordUnits::mm) out += " converted to mm";
    if (l.byteOrderMark) out += ", byte-order mark skipped";
    if (l.quotedFields) out += ", quoted fields";
    return out;
}

std::string recordDayText(const DailyRecord& record, std::size_t index) {
    const std::size_t year = index / kDaysPerYear;
    const auto day = static_cast<int>(index % kDaysPerYear);
    // Months count from 0 here. Index 424 is year 424 / 365 = 1 and day 59, which is month 2; 59 -
    // 59 + 1 = 1 makes it 1 March of the second year.
    const int month = kMonthOfDay[static_cast<std::size_t>(day)];
    const int dayOfMonth = day - monthStart(month) + 1;
    // An index beyond the labelled years gets its year's place counted from 1 instead of a label.
    const int label =
        year < record.yearLabels.size() ? record.yearLabels[year] : static_cast<int>(year) + 1;
    if (!record.fromCsv)
        return "year " + std::to_string(label) + ", " + std::to_string(dayOfMonth) + " " +
               std::string(kMonthNames[month], 3);
    // Dates count months from 1, hence the 1 added. Records not marked fromCsv have left above,
    // since their labels need not be calendar years.
    return isoText({label, month + 1, dayOfMonth});
}

}  // namespace rainseries
