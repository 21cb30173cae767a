/*
 * Recognises ten-character dates by where their separators stand, then checks that the day exists.
 * The form found is handed back even for an impossible day, and the message builder reads the text
 * again to explain a refusal. Day numbers put dates in order across months and leap years.
 */
#include "records/record_dates.h"

#include <cstdio>

#include "core/text.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The whole number of the `length` digits at `from`; -1 when one is not a digit.
int digitsAt(std::string_view s, std::size_t from, std::size_t length) {
    // The caller must have checked that the text reaches from + length; at most four digits are
    // asked for, so the number cannot overflow.
    int n = 0;
    for (std::size_t i = from; i < from + length; ++i) {
        if (!isDigit(s[i])) return -1;
        n = n * 10 + (s[i] - '0');
    }
    return n;
}

bool dayExists(const CalendarDate& d) {
    // The month must be checked first, as it indexes the table of month lengths below.
    if (d.month < 1 || d.month > 12 || d.day < 1) return false;
    const int length = d.month == 2 && isLeapYear(d.year) ? 29 : kMonthLength[d.month - 1];
    return d.day <= length;
}

// Year first (YYYY?MM?DD) or year last (NN?NN?YYYY) with `mark` between the parts.
bool yearFirst(std::string_view s, char mark, CalendarDate& d) {
    // The length test comes first so that the separators can be indexed.
    if (s.size() != 10 || s[4] != mark || s[7] != mark) return false;
    d.year = digitsAt(s, 0, 4);
    d.month = digitsAt(s, 5, 2);
    d.day = digitsAt(s, 8, 2);
    return d.year >= 0 && d.month >= 0 && d.day >= 0;
}

bool yearLast(std::string_view s, char mark, int& first, int& second, int& year) {
    if (s.size() != 10 || s[2] != mark || s[5] != mark) return false;
    first = digitsAt(s, 0, 2);
    second = digitsAt(s, 3, 2);
    year = digitsAt(s, 6, 4);
    return first >= 0 && second >= 0 && year >= 0;
}

}  // namespace

const char* dateFormName(DateForm form) {
    switch (form) {
        case DateForm::slash:
            return "YYYY/MM/DD";
        case DateForm::dotted:
            return "DD.MM.YYYY";
        case DateForm::iso:
            break;
    }
    return "YYYY-MM-DD";
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

DateRead readDate(std::string_view text, DateForm& form, CalendarDate& date) {
    // Parts are read into a local date, so the caller's date changes only on ok. A failed attempt
    // may leave -1 in it, but every form that matches sets all three parts anew.
    CalendarDate d;
    int first = 0, second = 0;
    if (yearFirst(text, '-', d)) {
        form = DateForm::iso;
    } else if (yearFirst(text, '/', d)) {
        form = DateForm::slash;
    } else if (yearLast(text, '.', first, second, d.year)) {
        form = DateForm::dotted;
        d.day = first;
        d.month = second;
    } else if (yearLast(text, '/', first, second, d.year) ||
               yearLast(text, '-', first, second, d.year)) {
        // Judged by shape alone: 31/12/2001 is ambiguous too, although 31 can only be a day.
        return DateRead::ambiguous;
    } else {
        return DateRead::notDate;
    }
    if (!dayExists(d)) return DateRead::noDay;
    date = d;
    return DateRead::ok;
}

std::string notDateReason(std::string_view text, DateForm form) {
    std::string reason =
        rainseries::quoted(text) + " is not a date of the form " + dateFormName(form);
    DateForm found = form;
    CalendarDate ignored;
    // Expects text already refused for this form; ok therefore means a valid date in another form.
    switch (readDate(text, found, ignored)) {
        case DateRead::noDay:
            if (found == form) return reason + ": there is no such day";
            break;
        case DateRead::ambiguous:
            return reason + ": day and month cannot be told apart in NN/NN/YYYY";
        case DateRead::ok:
            return reason + " (it is of the form " + dateFormName(found) +
                   "; a record keeps one form)";
        case DateRead::notDate:
            break;
    }
    return reason;
}

long dayNumber(const CalendarDate& d) {
    // The year is counted from March, so a leap day falls at its end and January and February
    // belong to the year before.
    const long y = d.month <= 2 ? d.year - 1 : d.year;
    const long m = d.month <= 2 ? d.month + 9 : d.month - 3;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + d.day;
}

std::string isoText(const CalendarDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

}  // namespace rainseries
