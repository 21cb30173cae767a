/*
 * Checks the fitting of monthly rain parameters to daily records, and the text file those
 * parameters are written to. Two tests know the right answer beforehand: they generate years of
 * rain from chosen parameters, send them through a series file and its parser, fit the resulting
 * record and compare the fit with the parameters. Others parse short CSV text built in place, to
 * reach refusals and incomplete years. The file tests format parameters, read them back and look
 * at what is left in the folder. Each test builds its own data with fixed seeds, so the tests need
 * no order among themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fitting/record_fit.h"
#include "core/files.h"
#include "generation/classic_model.h"
#include "formats/parameter_file.h"
#include "core/random.h"
#include "records/record.h"
#include "formats/series_file.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// A summer-rain station with a wide rate spread in the wet months and a nearly
// dry winter (June and July have too few wet days to fit in short records).
void knownParams(MonthlyParams& p) {
    const float pWet[12] = {0.35f,  0.38f, 0.33f, 0.18f, 0.05f, 0.004f,
                            0.004f, 0.02f, 0.04f, 0.08f, 0.17f, 0.26f};
    const float rateMean[12] = {0.12f, 0.11f, 0.13f, 0.2f, 0.3f,  0.3f,
                                0.3f,  0.3f,  0.25f, 0.2f, 0.15f, 0.13f};
    const float rateSd[12] = {0.05f, 0.06f, 0.04f, 0.08f, 0.05f, 0.05f,
                              0.05f, 0.05f, 0.1f,  0.02f, 0.07f, 0.05f};
    const float rainMax[12] = {110, 120, 100, 80, 40, 20, 20, 30, 50, 60, 90, 100};
    // The values in braces are matched to the fields by position, so their order here must follow
    // that of the month's parameters.
    for (int m = 0; m < 12; ++m)
        p[static_cast<std::size_t>(m)] = {pWet[m], rateMean[m], rateSd[m], rainMax[m]};
}

// `years` years from the generator, through a series file and its reader.
DailyRecord generatedRecord(const MonthlyParams& p, int years, std::uint64_t seed) {
    std::vector<float> rows(static_cast<std::size_t>(years) * kDaysPerYear);
    // One stream, seeded once, runs through all the years. Seeding it inside the loop would give
    // every year the same days.
    RandomStream st;
    st.seed(seed);
    for (int y = 0; y < years; ++y)
        generateYear(p, 1.0f, rows.data() + static_cast<std::ptrdiff_t>(y) * kDaysPerYear, st);
    // The rows go to the writer as a bare pointer, so the length of this list is what tells it the
    // number of years.
    std::vector<int> order(static_cast<std::size_t>(years));
    for (int y = 0; y < years; ++y) order[static_cast<std::size_t>(y)] = y;
    TempDir dir;
    std::string reason, text;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a record. After a failure here the caller still gets a
    // record, perhaps an empty one.
    EXPECT_TRUE(writeSeriesFile(dir.path() / "s.txt", rows.data(), order, reason)) << reason;
    EXPECT_TRUE(readWholeFile(dir.path() / "s.txt", text, reason, kMaxSeriesFileBytes)) << reason;
    DailyRecord record;
    RecordProblem problem;
    EXPECT_TRUE(parseSeriesRecord(text, record, problem)) << problem.reason;
    return record;
}

TEST(RecordFit, RoundTripRecoversKnownParameters) {
    MonthlyParams truth{};
    knownParams(truth);
    const DailyRecord record = generatedRecord(truth, 2000, 5);
    // Both ways of fitting get the same record, so a difference between them comes from the option
    // alone.
    for (const bool keepMean : {true, false}) {
        SCOPED_TRACE(keepMean ? "mean kept" : "plain maximum likelihood");
        ClassicFitOptions options;
        options.keepMean = keepMean;
        RecordFit fit;
        std::string problem;
        ASSERT_TRUE(fitRecord(record, options, fit, problem)) << problem;
        int fitted = 0;
        for (int m = 0; m < 12; ++m) {
            SCOPED_TRACE(kMonthNames[m]);
            const MonthFit& mf = fit.months[m];
            // A month that fell back to another source is not compared, but it is missing from the
            // count, so the check for 12 after the loop fails.
            if (mf.source != MonthSource::own) continue;
            ++fitted;
            // An absolute tolerance: January's 0.35 rests on 31 * 2000 = 62,000 days, for which
            // the standard error of independent days is about 0.002.
            EXPECT_NEAR(mf.params.pWet, truth[static_cast<std::size_t>(m)].pWet, 0.01);
            // The rate mean within 10% where the record has enough wet days for
            // that precision; June and July (about 240 wet days in 2000 years)
            // within 25%.
            const double tolerance = mf.fit.wetDays >= 1000 ? 0.10 : 0.25;
            const MonthParams& want = truth[static_cast<std::size_t>(m)];
            // The ratio makes the tolerance relative: with 0.10, February's 0.11 may come back as
            // 0.099 to 0.121.
            EXPECT_NEAR(mf.params.rateMean / want.rateMean, 1.0, tolerance);
            EXPECT_LE(mf.params.rainMax, truth[static_cast<std::size_t>(m)].rainMax);
            EXPECT_EQ(mf.fit.meanKept, keepMean);
        }
        // Every month has far more than kMinWetDays wet days in 2000 years.
        EXPECT_EQ(fitted, 12);
    }
}

TEST(RecordFit, FewWetDaysUseThePooledFitWithAWarning) {
    MonthlyParams truth{};
    knownParams(truth);
    truth[6].pWet = 0.0f;  // July: no wet day at all
    const DailyRecord record = generatedRecord(truth, 30, 9);
    RecordFit fit;
    std::string problem;
    ASSERT_TRUE(fitRecord(record, ClassicFitOptions{}, fit, problem)) << problem;
    // The comparisons for June below read the pooled fit, so the test stops here if there is none.
    ASSERT_TRUE(fit.pooled.ok);
    // June (pWet 0.004: about 4 wet days in 30 years) and July fall back.
    EXPECT_EQ(fit.months[5].source, MonthSource::pooled);
    // No wet day at all is a case of its own: July is marked dry with a chance of exactly 0, while
    // June, with a few wet days, borrows the pooled rates and keeps a chance above 0.
    EXPECT_EQ(fit.months[6].source, MonthSource::dry);
    EXPECT_EQ(fit.months[0].source, MonthSource::own);
    EXPECT_EQ(fit.months[6].params.pWet, 0.0f);
    // The cast rounds the pooled value to float as the month's parameter is, so the two can be
    // compared exactly.
    EXPECT_EQ(fit.months[5].params.rateMean, static_cast<float>(fit.pooled.rateMean));
    EXPECT_EQ(fit.months[5].params.rainMax, static_cast<float>(fit.pooled.rainMax));
    EXPECT_GT(fit.months[5].params.pWet, 0.0f);
    int warnings = 0;
    for (const std::string& w : fit.warnings) {
        // rfind with position 0 tries only the start of the text, so this asks whether the warning
        // begins with the month's name. Warnings about other months are allowed and not counted.
        if (w.rfind("June", 0) == 0 || w.rfind("July", 0) == 0) ++warnings;
    }
    EXPECT_EQ(warnings, 2);
}

TEST(RecordFit, RecordsThatCannotBeFitted) {
    const struct {
        const char* what;
        std::string csv;
        const char* reason;
    } cases[] = {
        {"a few days", "2001-01-01,3\n2001-01-02,0\n2001-01-03,5\n", "no observed day in February"},
        {"a dry year",
         [] {
             // One dry day in each month gives every month an observed day, so the refusal is
             // about wet days and not about an unobserved month as in the case above.
             std::string s;
             for (int m = 1; m <= 12; ++m)
                 s += "2001-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01,0\n";
             // The only wet day comes after December's line, so this case also needs a reader that
             // accepts dates out of order.
             return s + "2001-01-02,4\n";
         }(),
         "too few wet days to fit: 1 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DailyRecord record;
        RecordProblem p;
        // Reading has to succeed, so that the refusal below is the fit's and not the reader's.
        ASSERT_TRUE(parseCsvRecord(c.csv, record, p)) << p.reason;
        RecordFit fit;
        std::string problem;
        EXPECT_FALSE(fitRecord(record, ClassicFitOptions{}, fit, problem));
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

TEST(RecordFit, AnnualStatsUseCompleteYearsOnly) {
    std::string csv = "date,value\n";
    // 2001: 365 days of 0.5 mm (182.5 mm); 2002: the same with one day missing.
    for (const int y : {2001, 2002}) {
        for (int m = 0; m < 12; ++m) {
            for (int d = 1; d <= kMonthLength[m]; ++d) {
                char date[16];
                std::snprintf(date, sizeof date, "%d-%02d-%02d", y, m + 1, d);
                // Month 5 counts from 0, so the missing day is 3 June 2002.
                csv +=
                    std::string(date) + "," + (y == 2002 && m == 5 && d == 3 ? "NA" : "0.5") + "\n";
            }
        }
    }
    DailyRecord record;
    RecordProblem p;
    ASSERT_TRUE(parseCsvRecord(csv, record, p)) << p.reason;
    const AnnualStats s = annualStats(record);
    EXPECT_EQ(s.completeYears, 1);
    EXPECT_DOUBLE_EQ(s.mean, 182.5);
    EXPECT_EQ(s.classCounts[1], 1);
    // A single year has no spread. The comparison with 0 also rules out NaN, which equals nothing.
    EXPECT_EQ(s.cv, 0.0);
}

TEST(RecordFit, WrittenFileReadsBackThroughTheProgramsReader) {
    MonthlyParams params{};
    knownParams(params);
    params[3].rateSd = 1.0f / 3.0f;  // needs every digit of a float
    params[4].pWet = 1e-7f;          // exponent form
    std::array<double, kMonths> totals{};
    for (int m = 0; m < 12; ++m) totals[static_cast<std::size_t>(m)] = 10.25 * m;
    std::string text, problem;
    const std::string header(99, 'h');  // the longest first line the reader skips
    ASSERT_TRUE(formatParamFile(header, totals, params, text, problem)) << problem;
    // The header fills places 0 to 98 and its line break is at 99, so the line for January starts
    // at 100.
    EXPECT_EQ(text.find('\n'), 99u);
    // The header and twelve months, the last line ended by a break too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
    EXPECT_EQ(text.substr(100, text.find('\n', 100) - 100).substr(0, 6), "1 0.0 ");
    MonthlyParams back{};
    ASSERT_TRUE(parseMonthParams(text, back, problem)) << problem;
    for (std::size_t m = 0; m < 12; ++m) {
        // Compared exactly: the text must hold enough digits to give back the same float.
        EXPECT_EQ(back[m].pWet, params[m].pWet);
        EXPECT_EQ(back[m].rateMean, params[m].rateMean);
        EXPECT_EQ(back[m].rateSd, params[m].rateSd);
        EXPECT_EQ(back[m].rainMax, params[m].rainMax);
    }
    // Through the file and readMonthParams as the program reads it.
    TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.path() / "ABCDEF.txt", text, problem)) << problem;
    MonthlyParams fromFile{};
    ASSERT_EQ(readMonthParams(dir.path() / "ABCDEF.txt", fromFile, problem), ParamStatus::ok);
    EXPECT_EQ(fromFile[3].rateSd, params[3].rateSd);
    // One entry in the folder means that the write left no temporary file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    // A first line the reader would not skip whole, or with a line break.
    EXPECT_FALSE(formatParamFile(std::string(100, 'h'), totals, params, text, problem));
    EXPECT_NE(problem.find("at most 99 characters"), std::string::npos) << problem;
    // Short enough to pass the length limit, so the line break alone is the reason for the
    // refusal.
    EXPECT_FALSE(formatParamFile("two\nlines", totals, params, text, problem));
}

TEST(RecordFit, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    const auto target = dir.path() / "sub";
    std::filesystem::create_directory(target);  // a folder where the file should go
    std::string reason;
    EXPECT_FALSE(writeFileAtomically(target, "x", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(target));
    // The one entry is the folder itself; a temporary file left by the failed write would make it
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(RecordFit, ShortenMiddleKeepsBothEnds) {
    EXPECT_EQ(shortenMiddle("abcdef", 10), "abcdef");
    // Of 9 characters the dots take 3, which leaves 3 for each end.
    EXPECT_EQ(shortenMiddle("abcdefghijklmnop", 9), "abc...nop");
    EXPECT_EQ(shortenMiddle("abcdefghijklmnop", 9).size(), 9u);
}

}  // namespace

TEST(ParamFileTitle, NamesAreShortenedToFitTheFirstLine) {
    // This part has 30 bytes and the one after the name 38, so a line of 99 leaves 31 for the
    // name: 14 from each end and three dots.
    const std::string before = "Fitted by rainseries-fit from ";
    const std::string after = " 1900-01-01..2024-09-06, wet >= 0.1 mm";
    struct Case {
        const char* what;
        std::string name;
        std::string want;
    };
    // In the last case the 14th byte is the first half of a two-byte character. The front part
    // stops before it at 13 and the freed byte is not given to the end, so that title has 98
    // bytes.
    const Case cases[] = {
        {"a short name stays whole", "grand-junction.csv",
         before + "grand-junction.csv" + after},
        {"a long name loses its middle", std::string(20, 'a') + std::string(40, 'b') + std::string(20, 'c'),
         before + std::string(14, 'a') + "..." + std::string(14, 'c') + after},
        {"a cut never splits a UTF-8 character",
         std::string(13, 'a') + "\xC3\xBC" + std::string(60, 'b'),
         before + std::string(13, 'a') + "..." + std::string(14, 'b') + after},
    };
    for (const Case& c : cases) {
        const std::string title = paramFileTitle(before, c.name, after);
        EXPECT_EQ(title, c.want) << c.what;
        std::string problem;
        // Whatever the shortening gives must also be accepted as a header.
        EXPECT_TRUE(checkParamFileHeader(title, problem)) << c.what << ": " << problem;
    }
    // Fixed parts too long for a name: the line is cut at the limit.
    const std::string cut = paramFileTitle(std::string(120, 'x'), "name", "");
    // The 120 fixed characters already exceed 99, so nothing of the name is left.
    EXPECT_EQ(cut, std::string(kHeaderLimit - 1, 'x'));
}

TEST(ParamFileTitle, HeadersThatCannotBeTheFirstLine) {
    std::string problem;
    // The longest header allowed, to pin the limit from the accepted side.
    EXPECT_TRUE(checkParamFileHeader(std::string(kHeaderLimit - 1, 'x'), problem));
    EXPECT_FALSE(checkParamFileHeader(std::string(108, 'x'), problem));
    EXPECT_EQ(problem,
              "the first line of a parameter file may have at most 99 characters, this one has "
              "108");
    EXPECT_FALSE(checkParamFileHeader("two\nlines", problem));
    EXPECT_EQ(problem, "the first line of a parameter file cannot hold a line break");
}
