#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fitting/record.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

TEST(Record, CsvWithHeaderLeapDaysAndMissingValues) {
    const std::string text =
        "date,prcp_mm\r\n"
        "2000-02-28,1.5\r\n"
        "2000-02-29,7.0\r\n"  // dropped
        "2000-03-01,\r\n"     // missing
        "2000-03-02,NA\r\n"   // missing
        "2000-03-03,-9\r\n"   // missing
        "\r\n"
        "2000-03-05,0\r\n"    // 2000-03-04 has no line
        "1999-12-31,2.25\n";  // any order
    DailyRecord r;
    RecordProblem p;
    ASSERT_TRUE(parseCsvRecord(text, r, p)) << p.line << ": " << p.reason;
    EXPECT_TRUE(r.fromCsv);
    EXPECT_EQ(r.firstDate, "1999-12-31");
    EXPECT_EQ(r.lastDate, "2000-03-05");
    ASSERT_EQ(r.yearCount(), 2u);
    EXPECT_EQ(r.yearLabels[0], 1999);
    EXPECT_EQ(r.leapDaysDropped, 1);
    EXPECT_EQ(r.missingValues, 3);
    EXPECT_EQ(r.absentDays, 66 - 7);  // 66 days from 31 Dec 1999 to 5 Mar 2000, 7 with a line
    EXPECT_EQ(r.at(0, 364), 2.25);
    EXPECT_EQ(r.at(1, 58), 1.5);           // 28 February
    EXPECT_TRUE(std::isnan(r.at(1, 59)));  // 1 March: missing, 29 February did not move in
    EXPECT_EQ(r.at(1, 63), 0.0);           // 5 March
    EXPECT_TRUE(std::isnan(r.at(1, 0)));
}

TEST(Record, CsvErrorsNameTheLine) {
    const struct {
        const char* text;
        long line;
        const char* reason;
    } cases[] = {
        {"date,v\n2001-01-01,1\n2001-13-01,2\n", 3, "is not a date"},
        {"date,v\n2001-01-01,1\n2001-02-29,2\n", 3, "is not a date"},  // not a leap year
        {"2001-01-01,1\n2001-01-02,x\n", 2, "is not a rainfall value"},
        {"2001-01-01,1\n2001-01-02,1.5mm\n", 2, "is not a rainfall value"},
        {"2001-01-01,1\n2001-01-02\n", 2, "no value"},
        {"2001-01-01,1,3\n", 1, "more than two fields"},
        {"2001-01-01,1\n2001-01-02,2\n2001-01-01,3\n", 3, "given again (first on line 1)"},
        {"header\nanother header\n", 2, "is not a date"},
        {"", 0, "no dated lines"},
        {"date,value\n", 0, "no dated lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DailyRecord r;
        RecordProblem p;
        EXPECT_FALSE(parseCsvRecord(c.text, r, p));
        EXPECT_EQ(p.line, c.line);
        EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    }
}

std::string seriesLine(float first, float rest) {
    std::string l = std::to_string(first);
    const std::string other = std::to_string(rest);
    for (int k = 1; k < 365; ++k) l.append(1, '\t').append(other);
    l.push_back('\n');
    return l;
}

TEST(Record, SeriesFileYearsAndErrors) {
    const std::string text = seriesLine(1.5f, 0.0f) + seriesLine(-1.0f, 2.0f);
    ASSERT_TRUE(looksLikeSeriesText(text));
    EXPECT_FALSE(looksLikeSeriesText("date,value\n2000-01-01,1\t2\n"));
    DailyRecord r;
    RecordProblem p;
    ASSERT_TRUE(parseSeriesRecord(text, r, p)) << p.reason;
    ASSERT_EQ(r.yearCount(), 2u);
    EXPECT_EQ(r.at(0, 0), 1.5);
    EXPECT_TRUE(std::isnan(r.at(1, 0)));  // a negative value counts as missing
    EXPECT_EQ(r.missingValues, 1);
    EXPECT_EQ(r.at(1, 364), 2.0);

    std::string shortLine = "1\t2\t3\n";
    EXPECT_FALSE(parseSeriesRecord(seriesLine(1.0f, 1.0f) + shortLine, r, p));
    EXPECT_EQ(p.line, 2);
    EXPECT_NE(p.reason.find("3 values, expected 365"), std::string::npos) << p.reason;
    std::string bad = seriesLine(1.0f, 1.0f);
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
    std::string series = "2.5";
    for (int k = 1; k < 365; ++k) series += "\t0";
    writeFile(dir.path() / "ok.txt", series + "\n");
    writeFile(dir.path() / "bad.csv", "date,mm\n2000-01-01,1.5\nnot a date,2\n");
    const struct {
        const char* file;
        const char* format;
        RecordRead status;
        const char* problem;  // after the path
    } cases[] = {
        {"ok.csv", "auto", RecordRead::ok, ""},
        {"ok.txt", "auto", RecordRead::ok, ""},
        {"ok.txt", "csv", RecordRead::malformed, ": no dated lines in the file"},
        {"bad.csv", "auto", RecordRead::malformed, ":3: "},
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
            EXPECT_EQ(problem.rfind(path.string() + c.problem, 0), 0u) << problem;
        }
    }
}

}  // namespace
