/*
 * Reads a daily record from CSV lines (date,value) or from series text into a DailyRecord of 365
 * values a year, missing days being NaN. readRecordFile loads the file, picks the parser and puts
 * the path and line before the parser's reason. parseCsvRecord gathers the dated lines in maps
 * keyed by day number and lays them out by year only after the last line, since the first and last
 * years are not known earlier. Both parsers clear the record at the start, so after a failure its
 * former content is gone.
 */
#include "fitting/record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "core/files.h"
#include "core/text.h"
#include "generation/calendar.h"
#include "generation/classic_model.h"
#include "generation/quotas.h"
#include "generation/series_file.h"

namespace rainseries {

namespace {

// A problem on line `line` (0: the file as a whole).
Problem lineProblem(long line, std::string reason) {
    Problem p;
    p.line = line;
    p.reason = std::move(reason);
    return p;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }


struct Date {
    int year, month, day;  // month 1 ... 12
};

// Parses YYYY-MM-DD (a four-digit year) and checks that the day exists.
bool parseDate(std::string_view s, Date& d) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    const auto number = [&](std::size_t from, std::size_t len, int& out) {
        const char* b = s.data() + from;
        const auto [p, ec] = std::from_chars(b, b + len, out);
        // from_chars accepts a minus sign, so without the digit check "-123-01-05" would pass as
        // the year -123.
        return ec == std::errc() && p == b + len &&
               std::all_of(b, b + len, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return false;
    if (d.month < 1 || d.month > 12 || d.day < 1) return false;
    // 29 February is accepted in leap years alone: 2000 has one, 1900 has not.
    const int length = d.month == 2 && isLeap(d.year) ? 29 : kMonthLength[d.month - 1];
    return d.day <= length;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Dropping '\r' as well lets files with CRLF line ends parse like the others.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Days from 0001-01-01 (proleptic Gregorian), to count days between dates.
long dayNumber(const Date& d) {
    // Years are counted from March, so that a leap day comes last: January and February become
    // months 10 and 11 of the year before. (153 * m + 2) / 5 is then the number of days before
    // month m: 0 for March, 31 for April, 61 for May. The result serves as a sort key and in
    // differences, so its starting point does not matter.
    const long y = d.month <= 2 ? d.year - 1 : d.year;
    const long m = d.month <= 2 ? d.month + 9 : d.month - 3;
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + d.day;
}

}  // namespace

bool parseCsvRecord(std::string_view text, DailyRecord& record, RecordProblem& problem) {
    record = DailyRecord{};
    record.fromCsv = true;
    struct Entry {
        double value;
        long line;
    };
    std::map<long, Entry> byDay;  // key: day number of the date
    std::map<long, Date> dates;
    std::size_t pos = 0;
    long line = 0;
    bool seenContent = false;
    std::string_view raw;
    while (nextLine(text, pos, raw)) {
        ++line;
        const std::string_view l = trim(raw);
        if (l.empty()) continue;
        const std::size_t comma = l.find(',');
        // Without a comma find gives npos and substr takes the whole line, so the date is checked
        // before the missing value is reported.
        const std::string_view dateText = trim(l.substr(0, comma));
        Date d{};
        if (!parseDate(dateText, d)) {
            // Only the first line with content may fail to be a date and be skipped; from then on
            // such a line is an error.
            if (!seenContent) {  // a header line
                seenContent = true;
                continue;
            }
            problem = lineProblem(line, quoted(dateText) + " is not a date of the form YYYY-MM-DD");
            return false;
        }
        seenContent = true;
        if (comma == std::string_view::npos) {
            problem = lineProblem(line, "no value: expected date,value");
            return false;
        }
        const std::string_view valueText = trim(l.substr(comma + 1));
        if (valueText.find(',') != std::string_view::npos) {
            problem = lineProblem(line, "more than two fields: expected date,value");
            return false;
        }
        double v = kNaN;
        if (!valueText.empty() && valueText != "NA") {
            const char* b = valueText.data();
            const char* e = b + valueText.size();
            const auto [p, ec] = std::from_chars(b, e, v);
            // p != e turns away trailing text such as "3.2mm", and isfinite turns away "inf" and
            // "nan", which from_chars reads as numbers.
            if (ec != std::errc() || p != e || !std::isfinite(v)) {
                problem = lineProblem(line, quoted(valueText) +
                                     " is not a rainfall value (a number of millimetres, "
                                     "empty or NA when missing)");
                return false;
            }
            // A negative amount is taken as missing: -99 is stored as NaN rather than reported.
            if (v < 0.0) v = kNaN;
        }
        const long key = dayNumber(d);
        // A second line for a date is an error even when either value is missing; the line number
        // is kept in Entry for this message.
        if (const auto it = byDay.find(key); it != byDay.end()) {
            problem = lineProblem(line, "date " + std::string(dateText) + " given again (first on line " +
                                 std::to_string(it->second.line) + ")");
            return false;
        }
        byDay.emplace(key, Entry{v, line});
        dates.emplace(key, d);
    }
    if (byDay.empty()) {
        problem = lineProblem(0, "no dated lines in the file");
        return false;
    }
    // The maps are sorted by day number, so their ends are the earliest and latest dates in
    // whatever order the lines came.
    const Date first = dates.begin()->second;
    const Date last = dates.rbegin()->second;
    const auto dateText = [](const Date& d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        return std::string(buf);
    };
    record.firstDate = dateText(first);
    record.lastDate = dateText(last);
    // Every calendar year of the span gets a label, even one without a line, so the labels have no
    // gaps and the row of a year is its distance from the first.
    for (int y = first.year; y <= last.year; ++y) record.yearLabels.push_back(y);
    // Starting from NaN leaves each day without a line as missing, including those before the
    // first date and after the last.
    record.values.assign(record.yearLabels.size() * 365, kNaN);
    for (const auto& [key, entry] : byDay) {
        const Date& d = dates.at(key);
        // A 365-day year has no place for 29 February. It is skipped before the missing values are
        // counted, so an empty leap day is not among them.
        if (d.month == 2 && d.day == 29) {
            ++record.leapDaysDropped;
            continue;
        }
        if (std::isnan(entry.value)) ++record.missingValues;
        const auto year = static_cast<std::size_t>(d.year - first.year);
        // Rows follow one another, so a date in the third year is counted from 2 * 365 = 730.
        record.values[year * 365 + static_cast<std::size_t>(monthStart(d.month - 1) + d.day - 1)] =
            entry.value;
    }
    const long span = dayNumber(last) - dayNumber(first) + 1;
    // The span includes both end dates: 1 to 10 January with 8 dated lines gives 2 absent days.
    // Lines with an empty value are not absent, and a 29 February inside the span without a line
    // is.
    record.absentDays = span - static_cast<long>(byDay.size());
    return true;
}

bool parseSeriesRecord(std::string_view text, DailyRecord& record, RecordProblem& problem) {
    record = DailyRecord{};
    std::vector<float> values;
    SeriesTextProblem why;
    if (!parseSeriesText(text, values, why)) {
        problem = lineProblem(why.line, why.value > 0
                                 ? "value " + std::to_string(why.value) + ": " + why.reason
                                 : why.reason);
        return false;
    }
    const std::size_t years = values.size() / 365;
    // Series text carries no dates, so the years are numbered from 1; consecutive labels also make
    // each year follow on from the one before.
    for (std::size_t y = 0; y < years; ++y) record.yearLabels.push_back(static_cast<int>(y + 1));
    record.values.reserve(values.size());
    for (const float v : values) {
        // Any negative value stands for a missing day and becomes NaN, as in the CSV parser.
        if (v < 0.0f) {
            ++record.missingValues;
            record.values.push_back(kNaN);
        } else {
            record.values.push_back(static_cast<double>(v));
        }
    }
    return true;
}

bool looksLikeSeriesText(std::string_view text) {
    // Without a newline find gives npos, and min makes the whole text the first line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    return text.substr(0, end).find('\t') != std::string_view::npos;
}

RecordRead readRecordFile(const std::filesystem::path& path, std::string_view format,
                          DailyRecord& record, std::string& problem) {
    std::string text, reason;
    if (!readWholeFile(path, text, reason)) {
        problem = path.string() + ": cannot read: " + reason;
        return RecordRead::notRead;
    }
    RecordProblem found;
    // A format other than "series" and "auto" is read as CSV.
    const bool series = format == "series" || (format == "auto" && looksLikeSeriesText(text));
    if (!(series ? parseSeriesRecord(text, record, found) : parseCsvRecord(text, record, found))) {
        problem = (found.line > 0 ? path.string() + ":" + std::to_string(found.line)
                                  : path.string()) +
                  ": " + found.reason;
        return RecordRead::malformed;
    }
    return RecordRead::ok;
}

}  // namespace rainseries
