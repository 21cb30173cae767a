// Quality control of observed records: the clean Grand Junction record is
// (nearly) left alone, faults injected into a copy of it are caught with
// their months, records of the fitted model are left alone, and the notes of
// reading (negative values, dates out of order or repeated) become flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fitting/record.h"
#include "generation/calendar.h"
#include "rainseries/rainseries.h"

using namespace rainseries;

namespace {

const std::filesystem::path kGrandJunction =
    std::filesystem::path(RAINSERIES_SOURCE_DIR) / "tests" / "data" / "grand-junction.csv";

const DailyRecord& grandJunction() {
    static const DailyRecord record = readRecord(kGrandJunction);
    return record;
}

// The place of a date of Grand Junction's record in its values.
std::size_t dayOf(int year, int month, int day) {
    return static_cast<std::size_t>(year - grandJunction().yearLabels.front()) * kDaysPerYear +
           static_cast<std::size_t>(monthStart(month - 1) + day - 1);
}

std::string describe(const QualityReport& report) { return qualityText(report); }

// The flags of `issue`.
std::vector<QualityFlag> flagsOf(const QualityReport& report, QualityIssue issue) {
    std::vector<QualityFlag> out;
    for (const QualityFlag& f : report.flags)
        if (f.issue == issue) out.push_back(f);
    return out;
}

TEST(RecordQuality, GrandJunctionIsFlaggedInAtMostFiveMonths) {
    const QualityReport report = checkRecord(grandJunction());
    EXPECT_LE(report.months.size(), 5u) << describe(report);
    EXPECT_TRUE(report.dated);
}

// Months whose dry days are coded missing, as in records where an observer
// noted only the days with rain: three months in a row, and one month alone
// with enough wet days to tell.
TEST(RecordQuality, DryDaysCodedMissingAreCaught) {
    DailyRecord r = grandJunction();
    const auto codeDryDaysMissing = [&](int year, int month) {
        const std::size_t first = dayOf(year, month, 1);
        for (std::size_t i = first; i < first + static_cast<std::size_t>(kMonthLength[month - 1]);
             ++i)
            if (r.values[i] < 0.1) r.values[i] = std::nan("");
    };
    for (const int month : {7, 8, 9}) codeDryDaysMissing(1965, month);
    codeDryDaysMissing(1957, 8);  // 14 wet days
    const QualityReport report = checkRecord(r);
    const std::vector<QualityFlag> flags = flagsOf(report, QualityIssue::dryDaysMissing);
    ASSERT_EQ(flags.size(), 2u) << describe(report);
    EXPECT_EQ(flags[0].first, "1957-08-01");
    EXPECT_EQ(flags[0].last, "1957-08-31");
    EXPECT_EQ(flags[1].first, "1965-07-01");
    EXPECT_EQ(flags[1].last, "1965-09-30");
    EXPECT_EQ(flags[1].months, (std::vector<RecordMonth>{{1965, 7}, {1965, 8}, {1965, 9}}));
    EXPECT_NE(flags[1].evidence.find("3 months in a row"), std::string::npos) << flags[1].evidence;
    EXPECT_EQ(report.months.size(), 4u) << describe(report);
}

// Thirty days in a row that are not rain: one value repeated, or values drawn
// from the month's own wet days.
TEST(RecordQuality, ThirtyWetDaysInARowAreCaught) {
    std::vector<double> wetJuly;
    const DailyRecord& clean = grandJunction();
    for (std::size_t i = 0; i < clean.values.size(); ++i)
        if (kMonthOfDay[i % kDaysPerYear] == 6 && clean.values[i] >= 0.1)
            wetJuly.push_back(clean.values[i]);
    std::mt19937 draw(5);
    for (const bool repeated : {true, false}) {
        SCOPED_TRACE(repeated ? "one value" : "values of July's wet days");
        DailyRecord r = clean;
        const std::size_t first = dayOf(1975, 7, 1);
        for (std::size_t i = first; i < first + 30; ++i)
            r.values[i] = repeated ? 2.5 : wetJuly[draw() % wetJuly.size()];
        const QualityReport report = checkRecord(r);
        const std::vector<QualityFlag> runs = flagsOf(report, QualityIssue::longWetRun);
        ASSERT_EQ(runs.size(), 1u) << describe(report);
        EXPECT_EQ(runs[0].first, "1975-07-01");
        EXPECT_EQ(runs[0].last, "1975-07-30");
        EXPECT_LT(runs[0].chance, 1e-9);
        EXPECT_EQ(flagsOf(report, QualityIssue::repeatedValue).size(), repeated ? 1u : 0u)
            << describe(report);
        EXPECT_EQ(report.months, (std::vector<RecordMonth>{{1975, 7}})) << describe(report);
    }
}

// Nine days coded missing and their rain put on the tenth.
TEST(RecordQuality, AnAccumulationAfterMissingDaysIsCaught) {
    DailyRecord r = grandJunction();
    const std::size_t day = dayOf(1957, 8, 10);
    double total = 0.0;
    for (std::size_t i = day - 9; i <= day; ++i) {
        total += r.values[i];
        if (i < day) r.values[i] = std::nan("");
    }
    r.values[day] = total;
    ASSERT_NEAR(total, 31.7, 1e-9);  // the record's 36.3 mm is the season's largest day
    const QualityReport report = checkRecord(r);
    const std::vector<QualityFlag> flags = flagsOf(report, QualityIssue::accumulation);
    ASSERT_EQ(flags.size(), 1u) << describe(report);
    EXPECT_EQ(flags[0].first, "1957-08-10");
    EXPECT_NE(flags[0].evidence.find("after 9 missing days"), std::string::npos);
    EXPECT_EQ(report.months, (std::vector<RecordMonth>{{1957, 8}})) << describe(report);
}

// A day ten times the record's largest, and one of 2e6 mm.
TEST(RecordQuality, OutliersFarAboveTheAnnualMaximaAreCaught) {
    const DailyRecord& clean = grandJunction();
    double largest = 0.0;
    for (const double v : clean.values)
        if (!std::isnan(v)) largest = std::max(largest, v);
    for (const double value : {10.0 * largest, 2e6}) {
        DailyRecord r = clean;
        r.values[dayOf(1988, 6, 15)] = value;
        const QualityReport report = checkRecord(r);
        const std::vector<QualityFlag> flags = flagsOf(report, QualityIssue::outlier);
        ASSERT_EQ(flags.size(), 1u) << describe(report);
        EXPECT_EQ(flags[0].first, "1988-06-15");
        EXPECT_EQ(report.months, (std::vector<RecordMonth>{{1988, 6}})) << describe(report);
    }
}

// Records of the model fitted to Grand Junction, as long as the record: each
// issue's tests flag a clean record with a chance of about 0.01 at most, so
// 20 records get a flag or two at most (200 got one, of either model).
TEST(RecordQuality, RecordsOfTheFittedModelAreLeftAlone) {
    FitOptions options;
    options.recordFile = kGrandJunction;
    options.model = ClassicModel{};
    const Station station = fit(grandJunction(), options).station;
    long flagged = 0;
    std::string found;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const std::vector<float> years = sampleYears(station, 125, seed);
        DailyRecord r;
        for (int y = 0; y < 125; ++y) r.yearLabels.push_back(y + 1);
        r.values.assign(years.begin(), years.end());
        const QualityReport report = checkRecord(r);
        flagged += static_cast<long>(report.flags.size());
        if (!report.clean()) found += describe(report);
    }
    EXPECT_LE(flagged, 2) << found;
}

// What reading noted: negative values, dates out of order, a date repeated.
TEST(RecordQuality, NotesOfReadingBecomeFlags) {
    DailyRecord r;
    RecordProblem p;
    ASSERT_TRUE(
        parseCsvRecord("date,p\n2001-01-01,1\n2001-01-03,-1\n2001-01-02,0\n"
                       "2001-01-02,0\n2001-02-04,-2\n",
                       r, p))
        << p.reason;
    const QualityReport report = checkRecord(r);
    const std::vector<QualityFlag> negative = flagsOf(report, QualityIssue::negativeValue);
    ASSERT_EQ(negative.size(), 1u) << describe(report);
    EXPECT_EQ(negative[0].first, "2001-01-03");
    EXPECT_EQ(negative[0].last, "2001-02-04");
    EXPECT_EQ(negative[0].months, (std::vector<RecordMonth>{{2001, 1}, {2001, 2}}));
    EXPECT_NE(negative[0].evidence.find("2 days given as a negative number"), std::string::npos)
        << negative[0].evidence;
    const std::vector<QualityFlag> order = flagsOf(report, QualityIssue::datesOutOfOrder);
    ASSERT_EQ(order.size(), 1u) << describe(report);
    EXPECT_TRUE(order[0].months.empty());
    EXPECT_NE(order[0].evidence.find("line 4 (2001-01-02) after line 3"), std::string::npos)
        << order[0].evidence;
    const std::vector<QualityFlag> repeated = flagsOf(report, QualityIssue::repeatedDate);
    ASSERT_EQ(repeated.size(), 1u) << describe(report);
    EXPECT_NE(repeated[0].evidence.find("line 5 (2001-01-02) as line 4"), std::string::npos)
        << repeated[0].evidence;
    EXPECT_EQ(report.months, (std::vector<RecordMonth>{{2001, 1}, {2001, 2}}));
}

// Dropping the flagged months: their observed days become missing, the
// count says how many; a fit says so in its report.
TEST(RecordQuality, FlaggedMonthsAreDroppedOnRequest) {
    DailyRecord r = grandJunction();
    const std::size_t first = dayOf(1975, 7, 1);
    for (std::size_t i = first; i < first + 30; ++i) r.values[i] = 2.5;
    const QualityReport report = checkRecord(r);
    ASSERT_EQ(report.months, (std::vector<RecordMonth>{{1975, 7}})) << describe(report);
    long dropped = 0;
    const DailyRecord kept = withoutFlaggedMonths(r, report, &dropped);
    EXPECT_EQ(dropped, 31);
    for (std::size_t i = first; i < first + 31; ++i) EXPECT_TRUE(std::isnan(kept.values[i]));
    EXPECT_EQ(kept.values[first - 1], r.values[first - 1]);
    EXPECT_TRUE(checkRecord(kept).clean()) << describe(checkRecord(kept));

    FitOptions options;
    options.model = ClassicModel{};
    options.dropFlagged = true;
    const FitResult fitted = fit(r, options);
    EXPECT_EQ(fitted.droppedDays, 31);
    EXPECT_EQ(fitted.quality.months.size(), 1u);
    EXPECT_NE(
        fitted.report.find("quality control (wet day: at least 0.1 mm; level 0.01 per issue): "
                           "2 flags, 1 month flagged\n"),
        std::string::npos)
        << fitted.report;
    EXPECT_NE(fitted.report.find("dropped before the fit: 1 flagged month, 31 observed days\n"),
              std::string::npos)
        << fitted.report;
}

TEST(RecordQuality, RefusesAThresholdOrLevelThatIsNoPositiveNumber) {
    for (const QualityOptions o : {QualityOptions{0.0, 0.01}, QualityOptions{0.1, 0.0},
                                   QualityOptions{0.1, 1.0}, QualityOptions{std::nan(""), 0.01}}) {
        EXPECT_THROW(checkRecord(grandJunction(), o), Error);
    }
}

}  // namespace
