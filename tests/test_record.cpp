/*
 * Checks how rainfall records are read from text and from files: delimited lines with a date each,
 * or series files with a year of 365 values per line. Most tests hand a text to one of the parse
 * functions, which fill a DailyRecord on success and a RecordProblem with line and reason on
 * refusal, then look at the days, the counts and the notes kept beside them. The last tests go
 * through real paths, where the message must also name the file. Expected messages are spelled
 * out, so a change of wording in the reader has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"
#include "station_files/station_file.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// One text gathers the irregularities a dated file may hold, so the counts below depend on each
// other: a line can be dropped, missing, noted as negative or out of order, and still count as a
// line for its date.
TEST(Record, CsvWithHeaderLeapDaysAndMissingValues) {
    const std::string text =
        "date,prcp_mm\r\n"
        "2000-02-28,1.5\r\n"
        "2000-02-29,7.0\r\n"  // dropped
        "2000-03-01,\r\n"     // missing
        "2000-03-02,NA\r\n"   // missing
        "2000-03-03,-9\r\n"   // missing, and noted as a negative value
        "\r\n"
        "2000-03-05,0\r\n"    // 2000-03-04 has no line
        "1999-12-31,2.25\n";  // any order, noted
    DailyRecord r;
    RecordProblem p;
    ASSERT_TRUE(parseCsvRecord(text, r, p)) << p.line << ": " << p.reason;
    EXPECT_TRUE(r.fromCsv);
    EXPECT_EQ(r.firstDate, "1999-12-31");
    EXPECT_EQ(r.lastDate, "2000-03-05");
    ASSERT_EQ(r.yearCount(), 2u);
    // Years follow the calendar, not the file: the first row is 1999 although its only line comes
    // last.
    EXPECT_EQ(r.yearLabels[0], 1999);
    EXPECT_EQ(r.leapDaysDropped, 1);
    // The empty field, NA and -9 count here; days without a line are counted apart, in absentDays.
    EXPECT_EQ(r.missingValues, 3);
    EXPECT_EQ(r.absentDays, 66 - 7);  // 66 days from 31 Dec 1999 to 5 Mar 2000, 7 with a line
    // A year is a row of 365 days counted from 0, so 31 December is 364 and 28 February is 31 + 27
    // = 58. With 29 February dropped, 1 March is 59 in leap years as well.
    EXPECT_EQ(r.at(0, 364), 2.25);
    EXPECT_EQ(r.at(1, 58), 1.5);           // 28 February
    EXPECT_TRUE(std::isnan(r.at(1, 59)));  // 1 March: missing, 29 February did not move in
    EXPECT_EQ(r.at(1, 63), 0.0);           // 5 March
    // 1 January 2000 has no line at all and reads as NaN too, so NaN alone does not tell a missing
    // value from an absent day.
    EXPECT_TRUE(std::isnan(r.at(1, 0)));
    ASSERT_EQ(r.negativeValues.size(), 1u);
    EXPECT_EQ(r.negativeValues[0].line, 6);
    EXPECT_EQ(r.negativeValues[0].value, -9.0);
    // The day index runs on through the years: 365 for the whole of 1999, then 31 + 28 + 2 = 61
    // for 3 March.
    EXPECT_EQ(r.negativeValues[0].day, 365u + 61u);  // 3 March 2000
    ASSERT_EQ(r.datesOutOfOrder.size(), 1u);
    EXPECT_EQ(r.datesOutOfOrder[0].line, 9);
    // otherLine is the line that the date falls behind, here the one with 2000-03-05.
    EXPECT_EQ(r.datesOutOfOrder[0].otherLine, 8);
    EXPECT_EQ(recordDayText(r, r.datesOutOfOrder[0].day), "1999-12-31");
}

// One record written in the forms users have: each reads to the same days.
// The record: 2001-01-30 0.5 mm, 2001-01-31 missing, 2001-02-01 12.25 mm,
// 2001-02-02 0 mm.
TEST(Record, FormsOfOneRecordReadToTheSameDays) {
    // The options are filled by position: format, date column, value column, the user's own
    // missing codes, then units. A column may be given by its name or by its number counted from
    // 1, so "day" and "3" can stand side by side. The missing code "M" is expected to match the
    // file's "m", so case does not matter there.
    const struct {
        const char* form;
        const char* text;
        RecordOptions options;
        const char* layout;  // how the reader describes it
    } cases[] = {
        {"comma, header",
         "date,prcp_mm\n2001-01-30,0.5\n2001-01-31,\n2001-02-01,12.25\n2001-02-02,0\n",
         {},
         "comma-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 2 "
         "'prcp_mm', mm"},
        {"semicolons, decimal commas",
         "date;prcp\n2001-01-30;0,5\n2001-01-31;NA\n2001-02-01;12,25\n2001-02-02;0\n",
         {},
         "semicolon-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column "
         "2 'prcp' (decimal commas), mm"},
        {"quoted, as R writes",
         "\"\",\"date\",\"rain\"\n\"1\",\"2001-01-30\",0.5\n\"2\",\"2001-01-31\",NA\n\"3\",\"2001-"
         "02-01\",12.25\n\"4\",\"2001-02-02\",0\n",
         {},
         "comma-separated, header line, dates YYYY-MM-DD in column 2 'date', values in column 3 "
         "'rain' of 3, mm, quoted fields"},
        {"tabs",
         "date\tvalue\n2001-01-30\t0.5\n2001-01-31\tNaN\n2001-02-01\t12.25\n2001-02-02\t0\n",
         {},
         "tab-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 2 "
         "'value', mm"},
        {"byte-order mark, no header",
         "\xEF\xBB\xBF"
         "2001-01-30,0.5\n2001-01-31,-9999\n2001-02-01,12.25\n2001-02-02,0\n",
         {},
         "comma-separated, no header line, dates YYYY-MM-DD in column 1, values in column 2, mm, "
         "byte-order mark skipped"},
        {"several columns, found by name",
         "date,tmax_c,Prcp "
         "(mm),srad\n2001-01-30,3,0.5,1\n2001-01-31,4,,2\n2001-02-01,5,12.25,3\n2001-02-02,6,0,4\n",
         {},
         "comma-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 3 "
         "'Prcp (mm)' of 4, Tmax in column 2 'tmax_c', radiation in column 4 'srad', mm"},
        {"several columns, given",
         "station,day,amount,flag\nX,2001-01-30,0.5,a\nX,2001-01-31,-99,b\nX,2001-02-01,12.25,c\nX,"
         "2001-02-02,0,d\n",
         {RecordFormat::automatic, "day", "3", {}, {}, {}},
         "comma-separated, header line, dates YYYY-MM-DD in column 2 'day', values in column 3 "
         "'amount' of 4, mm"},
        {"YYYY/MM/DD",
         "2001/01/30,0.5\n2001/01/31,-999\n2001/02/01,12.25\n2001/02/02,0\n",
         {},
         "comma-separated, no header line, dates YYYY/MM/DD in column 1, values in column 2, mm"},
        {"DD.MM.YYYY, semicolons",
         "Datum;Niederschlag\n30.01.2001;0,5\n31.01.2001;\n01.02.2001;12,25\n02.02.2001;0\n",
         {RecordFormat::automatic, "", "2", {}, {}, {}},
         "semicolon-separated, header line, dates DD.MM.YYYY in column 1 'Datum', values in column "
         "2 'Niederschlag' (decimal commas), mm"},
        {"a missing code of one's own",
         "date,p\n2001-01-30,0.5\n2001-01-31,m\n2001-02-01,12.25\n2001-02-02,0\n",
         {RecordFormat::automatic, "", "", {"M"}, {}, {}},
         "comma-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 2 "
         "'p', mm"},
        {"centimetres",
         "date,p\n2001-01-30,0.05\n2001-01-31,\n2001-02-01,1.225\n2001-02-02,0\n",
         {RecordFormat::automatic, "", "", {}, RecordUnits::cm, {}},
         "comma-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 2 "
         "'p', cm converted to mm"},
        {"inches",
         "date,prcp_in\n2001-01-30,0.01968503937007874\n2001-01-31,\n2001-02-01,0."
         "48228346456692913\n2001-02-02,0\n",
         {RecordFormat::automatic, "", "", {}, RecordUnits::in, {}},
         "comma-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 2 "
         "'prcp_in', in converted to mm"},
        {"blank lines, spaces, carriage returns",
         "\r\n date , prcp \r\n2001-01-30 , 0.5\r\n\r\n2001-01-31,  "
         "\r\n2001-02-01,12.25\r\n,\r\n2001-02-02,0",
         {},
         "comma-separated, header line, dates YYYY-MM-DD in column 1 'date', values in column 2 "
         "'prcp', mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        DailyRecord r;
        RecordProblem p;
        std::vector<std::string> warnings;
        ASSERT_TRUE(parseRecordText(c.text, c.options, r, p, warnings)) << p.line << ": " << p.reason;
        // Even the column named prcp_in raises no warning here, because its row gives the units as
        // inches.
        EXPECT_TRUE(warnings.empty());
        ASSERT_EQ(r.yearCount(), 1u);
        EXPECT_EQ(r.yearLabels[0], 2001);
        EXPECT_EQ(r.firstDate, "2001-01-30");
        EXPECT_EQ(r.lastDate, "2001-02-02");
        // The second day must come out as NaN in every form, whether the file writes it as an
        // empty field, NA, NaN, a code such as -99 or the user's own code.
        const double want[4] = {0.5, std::nan(""), 12.25, 0.0};
        for (int d = 0; d < 4; ++d) {
            // 30 January is day 29, so d = 2 lands on day 31, 1 February: the four days run across
            // the end of a month.
            const double got = r.at(0, 29 + d);
            // NaN compares unequal even to itself and needs its own check. The tolerance scales
            // with the value: it leaves room for the rounding in 1.225 cm * 10 or in inches *
            // 25.4, and demands an exact 0 on the last day.
            if (std::isnan(want[d]))
                EXPECT_TRUE(std::isnan(got)) << "day " << d;
            else
                EXPECT_NEAR(got, want[d], 1e-12 * want[d]) << "day " << d;
        }
        // -99, -999 and -9999 are known missing codes and leave no note, unlike the -9 of the test
        // above, which is both missing and noted as negative.
        EXPECT_EQ(r.missingValues, 1);
        EXPECT_TRUE(r.negativeValues.empty());
        // The whole description is compared, so a wrong guess at the separator, header, date form,
        // column or decimal sign shows up even where the days happen to agree.
        EXPECT_EQ(recordLayoutText(r), c.layout);
    }
}

// Two years in hundredths of an inch, about 10 inches a year: read as
// millimetres, a warning names the evidence; read in inches, 25.4 times the
// values and no warning.
// Temperatures in kelvin or degrees F where no unit says so (a climate
// model's tasmax, GHCN's TMAX) are refused with their evidence, as are C
// values under a kelvin column's name; given their units, they are read in
// C. A few absurd values (a missing code 999) are the quality control's.
TEST(Record, TemperaturesInAnotherUnitAreRefusedUnlessGiven) {
    // 60 days of Tmax 10 ... 19.5 C and Tmin 5 C lower, written in `units`.
    const auto text = [](const std::string& header, char units, bool code = false) {
        std::string t = header + "\n";
        for (int d = 0; d < 60; ++d) {
            // Tmax climbs by 0.5 C a day and starts again every 20 days. Half of the 60 days are
            // at 14.5 C or below, and 14.5 + 273.15 = 287.65, which is where the median of 287.6
            // in the first refusal comes from.
            const double tmax = 10.0 + (d % 20) * 0.5, tmin = tmax - 5.0;
            // Starts from C and converts into the units the file is to be written in; anything but
            // 'K' or 'F' leaves the value in C.
            const auto in = [&](double c) {
                return units == 'K' ? c + 273.15 : units == 'F' ? c * 9.0 / 5.0 + 32.0 : c;
            };
            char line[96];
            // Months of 28 days keep every date valid: d = 27 is 28 January, d = 28 is 1 February
            // and d = 59 is 4 March. Two decimals lose nothing, since a step of 0.5 C is 0.9 F and
            // kelvin only adds 273.15; the 1e-9 checks below rely on that. With `code` set, day 7
            // alone gets a Tmax of 999 while its Tmin stays real.
            std::snprintf(line, sizeof line, "2001-%02d-%02d,0,%.2f,%.2f\n", 1 + d / 28, 1 + d % 28,
                          code && d == 7 ? 999.0 : in(tmax), in(tmin));
            t += line;
        }
        return t;
    };
    // An empty `given` leaves the units to the column's name, or to C where the name says nothing.
    // The same kelvin and F texts are refused without units and read with them, so it is the
    // option that makes the difference and not the data.
    const struct {
        const char* what;
        std::string text;
        std::optional<TemperatureUnits> given;
        const char* refusal;  // empty: read, its Tmax in C
    } cases[] = {
        {"kelvin without a unit",
         text("time,pr,tasmax,tasmin", 'K'),
         {},
         "field 3 ('tasmax'), the maximum temperatures: read as C (no unit in the column's name), "
         "they have a median of 287.6 C"},
        {"F without a unit", text("DATE,PRCP,TMAX,TMIN", 'F'), {}, "as F the median would be 14"},
        {"C under a kelvin name",
         text("date,prcp,tmax_k,tmin_k", 'C'),
         {},
         "read as K (the column's name gives them)"},
        {"kelvin given", text("time,pr,tasmax,tasmin", 'K'), TemperatureUnits::kelvin, ""},
        {"F given", text("DATE,PRCP,TMAX,TMIN", 'F'), TemperatureUnits::fahrenheit, ""},
        {"F named", text("date,prcp,tmax_f,tmin_f", 'F'), {}, ""},
        {"C with a missing code of 999", text("date,prcp,tmax,tmin", 'C', true), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordOptions options;
        options.temperatureUnits = c.given;
        DailyRecord r;
        RecordProblem p;
        std::vector<std::string> warnings;
        const bool read = parseRecordText(c.text, options, r, p, warnings);
        if (*c.refusal != '\0') {
            EXPECT_FALSE(read);
            EXPECT_NE(p.reason.find(c.refusal), std::string::npos) << p.reason;
            // Each refusal must also tell the user the way out, whatever evidence it gave.
            EXPECT_NE(p.reason.find("give the temperatures' units (C, F or K)"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(read) << p.reason;
        // Both days lie in January, where d equals the day index in the record: d = 0 has a Tmax
        // of 10, and d = 19 has 19.5 - 5 = 14.5 as its Tmin.
        EXPECT_NEAR(r.tmax[0], 10.0, 1e-9);
        EXPECT_NEAR(r.tmin[19], 14.5, 1e-9);
    }
}

// The same text is read twice, first without units and then as inches, to show that a suspicion
// only warns: the values stay as written until the user gives the units.
TEST(Record, InchesAreWarnedOfAndConverted) {
    std::string text = "date,prcp\n";
    for (int y = 2001; y <= 2002; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 28; d += 3) {
                char line[64];
                std::snprintf(line, sizeof line, "%d-%02d-%02d,%s\n", y, m, d,
                              d % 2 == 0 ? "0.00" : d % 3 == 0 ? "0.37" : "0.13");
                text += line;
            }
    DailyRecord r;
    RecordProblem p;
    std::vector<std::string> warnings;
    // The read succeeds in spite of the warning, unlike temperatures in a doubtful unit, which are
    // refused.
    ASSERT_TRUE(parseRecordText(text, {}, r, p, warnings)) << p.reason;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("look like inches"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("in steps of 0.01"), std::string::npos) << warnings[0];
    // Still the number in the file: nothing has been converted on the strength of the warning.
    EXPECT_EQ(r.at(0, 0), 0.13);

    RecordOptions inches;
    inches.units = RecordUnits::in;
    // Emptied before each parse, so that the counts below speak of one parse only.
    warnings.clear();
    ASSERT_TRUE(parseRecordText(text, inches, r, p, warnings)) << p.reason;
    EXPECT_TRUE(warnings.empty());
    // 0.13 in becomes 3.302 mm: the record holds millimetres, while its layout remembers the units
    // of the file.
    EXPECT_DOUBLE_EQ(r.at(0, 0), 0.13 * 25.4);
    EXPECT_EQ(r.layout.units, RecordUnits::in);

    // The column's name is evidence of its own; millimetres given: no warning.
    warnings.clear();
    // One value is too little to show a pattern of steps or yearly totals, so this warning has to
    // come from the column's name.
    ASSERT_TRUE(parseRecordText("date,prcp_in\n2001-01-01,0.5\n", {}, r, p, warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'in'"), std::string::npos) << warnings[0];
    RecordOptions mm;
    // Units given by the user outrank the name: the same text with its 'in' column now passes
    // without a warning.
    mm.units = RecordUnits::mm;
    warnings.clear();
    ASSERT_TRUE(parseRecordText("date,prcp_in\n2001-01-01,0.5\n", mm, r, p, warnings));
    EXPECT_TRUE(warnings.empty());
}

// A date given again: with its value, noted and left out; with another value,
// refused.
TEST(Record, RepeatedDates) {
    DailyRecord r;
    RecordProblem p;
    ASSERT_TRUE(parseCsvRecord("2001-01-01,1\n2001-01-02,\n2001-01-01,1\n2001-01-02,NA\n", r, p))
        << p.reason;
    ASSERT_EQ(r.repeatedDates.size(), 2u);
    EXPECT_EQ(r.repeatedDates[0].line, 3);
    EXPECT_EQ(r.repeatedDates[0].otherLine, 1);
    EXPECT_EQ(r.at(0, 0), 1.0);
    // The repeat of the missing day is left out of the count as well, or this would be 2.
    EXPECT_EQ(r.missingValues, 1);
    EXPECT_EQ(r.absentDays, 0);
}

// Every refusal names the line, the field and what was expected.
TEST(Record, RefusalsNameTheLineFieldAndWhatWasExpected) {
    // The rows go roughly from bad dates and values, through field counts and the choice of
    // column, to quoting, contradictions and texts without data. A column option that is a number
    // is checked against the fields, as '4' on a line of 3; one that is a name needs a header line
    // to be found in, so 'b' fails on a file without one.
    const struct {
        const char* text;
        RecordOptions options;
        // Counted from 1 with the header included; 0 where no single line is to blame, as in an
        // empty text or a header with nothing below it.
        long line;
        // A part of the message is enough, so a row spells out only what matters to it.
        const char* reason;
    } cases[] = {
        {"date,v\n2001-01-01,1\n2001-13-01,2\n",
         {},
         3,
         "field 1 ('date'): '2001-13-01' is not a date of the form YYYY-MM-DD: there is no such "
         "day"},
        {"date,v\n2001-01-01,1\n2001-02-29,2\n", {}, 3, "there is no such day"},  // not a leap year
        {"date,v\n2001-01-01,1\n01.02.2001,2\n",
         {},
         3,
         "field 1 ('date'): '01.02.2001' is not a date of the form YYYY-MM-DD (it is of the form "
         "DD.MM.YYYY"},
        {"01/02/2001,1\n",
         {},
         1,
         "field 1: '01/02/2001' is not a date of a clear form: day and month"},
        {"date,v\n1/2/2001,1\n",
         {},
         2,
         "field 1 ('date'): '1/2/2001' is not a date: expected YYYY-MM-DD, YYYY/MM/DD or "
         "DD.MM.YYYY"},
        {"2001-01-01,1\n2001-01-02,x\n",
         {},
         2,
         "field 2: 'x' is not a rainfall value: expected a number, or for a missing day an empty "
         "field, NA"},
        {"date,prcp\n2001-01-01,1\n2001-01-02,1.5mm\n",
         {},
         3,
         "field 2 ('prcp'): '1.5mm' is not a rainfall value"},
        {"date,prcp\n2001-01-01,inf\n", {}, 2, "field 2 ('prcp'): 'inf' is not a rainfall value"},
        {"date,value\n2001-01-01,0,5\n",
         {},
         2,
         "3 fields, expected 2 as on line 1: '0,5' looks like a number with a decimal comma"},
        {"2001-01-01,1\n2001-01-02\n", {}, 2, "1 field, expected 2 as on line 1"},
        {"2001-01-01,1,3\n", {}, 1, "3 columns, none named as rainfall: give --value-column"},
        {"date,tmax,tmin\n2001-01-01,1,3\n",
         {},
         1,
         "3 columns ('date', 'tmax', 'tmin'), none named as rainfall: give --value-column"},
        {"date,rain,prcp\n2001-01-01,1,3\n", {}, 1, "2 named as rainfall: give --value-column"},
        {"date,a,b\n2001-01-01,1,3\n",
         {RecordFormat::automatic, "", "c", {}, {}, {}},
         1,
         "--value-column 'c': no column of that name in the header line ('date', 'a', 'b')"},
        {"2001-01-01,1,3\n",
         {RecordFormat::automatic, "", "b", {}, {}, {}},
         1,
         "--value-column 'b' is a name, but the file has no header line"},
        {"2001-01-01,1,3\n",
         {RecordFormat::automatic, "", "4", {}, {}, {}},
         1,
         "--value-column '4': the line has 3 fields"},
        {"2001-01-01,1\n",
         {RecordFormat::automatic, "2", "", {}, {}, {}},
         1,
         "field 2: '1' is not a date"},
        {"\"date\",\"v\n2001-01-01,1\n",
         {},
         1,
         "field 2: a double quote opens it but none closes it"},
        {"date,v\n\"2001-01-01\"x,1\n", {}, 2, "field 1: text after its closing double quote"},
        {"2001-01-01,1\n2001-01-02,2\n2001-01-01,3\n",
         {},
         3,
         "field 1: date 2001-01-01 given again with another value (3; first on line 1 with 1)"},
        {"header\nanother header\n", {}, 1, "no comma, semicolon or tab"},
        {"", {}, 0, "no dated lines"},
        {"date,value\n", {}, 0, "no dated lines"},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the text itself marks the failing one.
        SCOPED_TRACE(c.text);
        DailyRecord r;
        RecordProblem p;
        EXPECT_FALSE(parseDelimitedRecord(c.text, c.options, r, p));
        EXPECT_EQ(p.line, c.line);
        EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    }
}

// Builds one year of a series file: `first` for 1 January, then `rest` for the other 364 days,
// which makes 365 values with 364 tabs between them and a newline at the end.
std::string seriesLine(float first, float rest) {
    std::string l = std::to_string(first);
    const std::string other = std::to_string(rest);
    for (int k = 1; k < 365; ++k) l.append(1, '\t').append(other);
    l.push_back('\n');
    return l;
}

TEST(Record, SeriesFileYearsAndErrors) {
    const std::string text = seriesLine(1.5f, 0.0f) + seriesLine(-1.0f, 2.0f);
    // The format is told from the text alone. A byte-order mark must not hide a series file, and
    // tabs by themselves do not make one: a comma-separated line with a stray tab, a tab-separated
    // table with a header and a long line that opens with a date are all turned down.
    ASSERT_TRUE(looksLikeSeriesText(text));
    EXPECT_TRUE(looksLikeSeriesText("\xEF\xBB\xBF" + text));
    EXPECT_FALSE(looksLikeSeriesText("date,value\n2000-01-01,1\t2\n"));
    EXPECT_FALSE(looksLikeSeriesText("date\tvalue\n2000-01-01\t1\n"));
    EXPECT_FALSE(looksLikeSeriesText("2000-01-01\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n"));
    DailyRecord r;
    RecordProblem p;
    ASSERT_TRUE(parseSeriesRecord(text, r, p)) << p.reason;
    ASSERT_EQ(r.yearCount(), 2u);
    EXPECT_EQ(r.at(0, 0), 1.5);
    EXPECT_TRUE(std::isnan(r.at(1, 0)));  // a negative value counts as missing
    EXPECT_EQ(r.missingValues, 1);
    ASSERT_EQ(r.negativeValues.size(), 1u);  // and is noted: -1 is no missing code
    // A series file has no dates, so the day is named by its position: index 365 is the first day
    // of year 2.
    EXPECT_EQ(recordDayText(r, r.negativeValues[0].day), "year 2, 1 Jan");
    EXPECT_EQ(r.at(1, 364), 2.0);
    EXPECT_EQ(recordLayoutText(r), "series file (a year per line, 365 tab-separated values), mm");
    // -9999 is a missing code.
    ASSERT_TRUE(parseSeriesRecord(seriesLine(-9999.0f, 0.0f), r, p)) << p.reason;
    // r still holds the record parsed before, with its noted -1. An empty list here means that a
    // new parse starts its notes afresh.
    EXPECT_TRUE(r.negativeValues.empty());
    EXPECT_EQ(r.missingValues, 1);

    std::string shortLine = "1\t2\t3\n";
    EXPECT_FALSE(parseSeriesRecord(seriesLine(1.0f, 1.0f) + shortLine, r, p));
    EXPECT_EQ(p.line, 2);
    EXPECT_NE(p.reason.find("3 values, expected 365"), std::string::npos) << p.reason;
    std::string bad = seriesLine(1.0f, 1.0f);
    // Replaces everything before the first tab, which is the first value; the line keeps its 365
    // fields and fails on the content of one, not on the count.
    bad.replace(0, bad.find('\t'), "abc");
    EXPECT_FALSE(parseSeriesRecord(bad, r, p));
    EXPECT_EQ(p.line, 1);
    EXPECT_NE(p.reason.find("value 1: 'abc' is not a finite number"), std::string::npos)
        << p.reason;
}

// The file reader takes either format and names the file (and line) in its
// message; a file that cannot be read is told apart from one that does not parse.
TEST(RecordFile, ReadsEitherFormatAndNamesTheFileOnFailure) {
    TempDir dir;
    writeFile(dir.path() / "ok.csv", "date,mm\n2000-01-01,1.5\n2000-01-02,0\n");
    // One year of 365 values that starts with 2.5, where ok.csv starts with 1.5, so the first day
    // tells which file was read.
    std::string series = "2.5";
    for (int k = 1; k < 365; ++k) series += "\t0";
    writeFile(dir.path() / "ok.txt", series + "\n");
    writeFile(dir.path() / "bad.csv", "date,mm\n2000-01-01,1.5\nnot a date,2\n");
    // ok.txt appears twice: found to be a series under "auto", but malformed when "csv" is forced
    // on it, because its single line is then a table of 365 columns with none named as rainfall.
    const struct {
        const char* file;
        const char* format;
        RecordRead status;
        const char* problem;  // after the path
    } cases[] = {
        {"ok.csv", "auto", RecordRead::ok, ""},
        {"ok.txt", "auto", RecordRead::ok, ""},
        {"ok.txt", "csv", RecordRead::malformed, ":1: 365 columns ('2.5', '0',"},
        {"bad.csv", "auto", RecordRead::malformed, ":3: field 1 ('date'): 'not a date' is not a date"},
        {"missing.csv", "auto", RecordRead::notRead, ": cannot read: "},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = dir.path() / c.file;
        DailyRecord record;
        std::string problem;
        EXPECT_EQ(readRecordFile(path, c.format, record, problem), c.status) << c.file << problem;
        if (c.status == RecordRead::ok) {
            EXPECT_EQ(record.yearCount(), 1u) << c.file;
            EXPECT_EQ(record.at(0, 0), std::string(c.file) == "ok.csv" ? 1.5 : 2.5) << c.file;
        } else {
            // rfind with position 0 can match only at the very start, so the message has to begin
            // with the path; what follows the expected part is left open, as the system's own
            // wording after "cannot read: " may differ.
            EXPECT_EQ(problem.rfind(path.string() + c.problem, 0), 0u) << problem;
        }
    }
}

// A device or a file without end is refused once it holds more than any such
// input could, naming the limit, before memory runs out.
TEST(RecordFile, InputsWithoutEndAreRefusedNamingTheLimit) {
    // The device stands for an input that never ends; systems without it skip the test instead of
    // failing.
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    DailyRecord record;
    std::string problem;
    // Counted as not read rather than malformed: the limit stops the reading before there is a
    // text to parse.
    EXPECT_EQ(readRecordFile("/dev/zero", "auto", record, problem), RecordRead::notRead);
    EXPECT_EQ(problem, "/dev/zero: cannot read: holds more than 64 MiB, the most this input may "
                       "hold (a device or a file without end?)");
    CollectingDiagnostics warnings;
    // The station reader reports by throwing, where the record reader returns a status, and its
    // limit is lower: 16 MiB against 64. ADD_FAILURE is reached only if nothing was thrown.
    try {
        readStationFile("/dev/zero", warnings);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("holds more than 16 MiB"), std::string::npos)
            << e.what();
    }
}

}  // namespace
