// The dates of a record's lines: the forms a record may write them in, and
// their order on the calendar.
#pragma once

#include <string>
#include <string_view>

namespace rainseries {

struct CalendarDate {
    int year = 0, month = 1, day = 1;  // month 1 ... 12
};

// The forms of a date that a record may use; each tells day and month apart
// without doubt.
enum class DateForm {
    iso,     // YYYY-MM-DD
    slash,   // YYYY/MM/DD
    dotted,  // DD.MM.YYYY
};

// "YYYY-MM-DD", "YYYY/MM/DD" or "DD.MM.YYYY".
const char* dateFormName(DateForm form);

enum class DateRead {
    ok,         // a date of the form, and a day that exists
    noDay,      // the form's shape, but no such day (month 13, 29 February 2001)
    ambiguous,  // NN/NN/YYYY or NN-NN-YYYY: day and month cannot be told apart
    notDate,    // not a date of any form
};

// Reads `text` as a date of any of the forms: sets `form` and `date` on ok,
// `form` on noDay. Never fails.
DateRead readDate(std::string_view text, DateForm& form, CalendarDate& date);

// Why `text` is not a date of `form`, for a message: "'<text>' is not a date
// of the form <form>", with the reason when the text has a date's shape.
std::string notDateReason(std::string_view text, DateForm form);

bool isLeapYear(int year);

// Days from 0001-01-01 (proleptic Gregorian): consecutive days differ by one.
long dayNumber(const CalendarDate& d);

// The date as YYYY-MM-DD.
std::string isoText(const CalendarDate& d);

}  // namespace rainseries
