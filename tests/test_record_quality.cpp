// Quality control of observed records: the clean Grand Junction record is
// (nearly) left alone, faults injected into a copy of it are caught with
// their months, records of the fitted model are left alone, and the notes of
// reading (negative values, dates out of order or repeated) become flags.
// Temperatures: De Bilt's record is left alone and faults injected into it
// are caught, Merced's errors are, and weather of De Bilt's model is left
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "records/record.h"
#include "core/calendar.h"
#include "rainseries/rainseries.h"
#include "weather/weather_generator.h"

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
    DroppedValues dropped;
    const DailyRecord kept = withoutFlagged(r, report, &dropped);
    EXPECT_EQ(dropped.days, 31);
    EXPECT_EQ(dropped.temperatures, 0);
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

const DailyRecord& deBilt() {
    static const DailyRecord record =
        readRecord(std::filesystem::path(RAINSERIES_SOURCE_DIR) / "tests" / "data" / "de-bilt.csv");
    return record;
}

// The place of a date of a record in its values.
std::size_t dayIn(const DailyRecord& r, int year, int month, int day) {
    return static_cast<std::size_t>(year - r.yearLabels.front()) * kDaysPerYear +
           static_cast<std::size_t>(monthStart(month - 1) + day - 1);
}

struct TemperatureFlag {
    std::size_t day;
    bool tmax, tmin;
    bool operator==(const TemperatureFlag&) const = default;
};

// The temperature outliers of `report`: their days and variables.
std::vector<TemperatureFlag> outliersOf(const QualityReport& report) {
    std::vector<TemperatureFlag> out;
    for (const QualityFlag& f : flagsOf(report, QualityIssue::temperatureOutlier)) {
        EXPECT_EQ(f.temperatureDays.size(), 1u);
        EXPECT_TRUE(f.months.empty()) << f.evidence;
        out.push_back({f.firstDay, f.tmax, f.tmin});
    }
    return out;
}

// De Bilt's measured temperatures are left alone; a swapped day, a frost in
// July and a summer's day in January put into them are caught, each with
// the values it concerns and no month of rain, and dropped on request.
TEST(RecordQuality, TemperatureFaultsAreCaughtAndDropped) {
    EXPECT_TRUE(checkRecord(deBilt()).clean()) << describe(checkRecord(deBilt()));

    DailyRecord r = deBilt();
    const std::size_t swapped = dayIn(r, 1990, 5, 10), frost = dayIn(r, 2003, 7, 20),
                      hot = dayIn(r, 1985, 1, 15);
    std::swap(r.tmax[swapped], r.tmin[swapped]);
    r.tmin[frost] = -3.0;
    r.tmax[hot] = 28.0;
    const QualityReport report = checkRecord(r);
    const std::vector<QualityFlag> order = flagsOf(report, QualityIssue::minimumAboveMaximum);
    ASSERT_EQ(order.size(), 1u) << describe(report);
    EXPECT_EQ(order[0].temperatureDays, (std::vector<std::size_t>{swapped}));
    EXPECT_TRUE(order[0].tmax && order[0].tmin);
    EXPECT_EQ(outliersOf(report),
              (std::vector<TemperatureFlag>{{hot, true, false}, {frost, false, true}}))
        << describe(report);
    EXPECT_TRUE(report.months.empty());
    EXPECT_EQ(report.temperatures, 4);
    EXPECT_NE(describe(report).find(": 3 flags, 0 months flagged, 4 temperatures flagged\n"),
              std::string::npos)
        << describe(report);

    DroppedValues dropped;
    const DailyRecord kept = withoutFlagged(r, report, &dropped);
    EXPECT_EQ(dropped.days, 0);
    EXPECT_EQ(dropped.temperatures, 4);
    EXPECT_TRUE(std::isnan(kept.tmax[swapped]) && std::isnan(kept.tmin[swapped]));
    EXPECT_TRUE(std::isnan(kept.tmin[frost]) && !std::isnan(kept.tmax[frost]));
    EXPECT_TRUE(std::isnan(kept.tmax[hot]) && !std::isnan(kept.tmin[hot]));
    for (std::size_t i = 0; i < r.values.size(); ++i)
        ASSERT_TRUE(std::isnan(r.values[i]) ? std::isnan(kept.values[i])
                                            : kept.values[i] == r.values[i])
            << recordDayText(r, i);
    EXPECT_TRUE(checkRecord(kept).clean()) << describe(checkRecord(kept));
    EXPECT_EQ(droppedText(report, dropped),
              "0 flagged months, 0 observed days; 4 flagged temperatures");
}

// A value no weather has cannot swell the spread it is judged by: one Tmax
// of 999 (a common missing code, said so), 5,000 or a million C in De Bilt's
// record is flagged as 60 C is, and alone. A cold wave seen in Tmax and Tmin
// on two days in a row is weather, not a fault; the same Tmax with the day's
// Tmin as it was is flagged.
TEST(RecordQuality, GrossTemperaturesAreFlaggedAndSpellsOfWeatherAreNot) {
    const std::size_t day = dayIn(deBilt(), 1985, 6, 23);
    for (const double value : {60.0, 999.0, 5000.0, 1e6}) {
        SCOPED_TRACE(value);
        DailyRecord r = deBilt();
        r.tmax[day] = value;
        const QualityReport report = checkRecord(r);
        EXPECT_EQ(outliersOf(report), (std::vector<TemperatureFlag>{{day, true, false}}))
            << describe(report);
        EXPECT_EQ(describe(report).find("a common code for a missing value") != std::string::npos,
                  value == 999.0)
            << describe(report);
    }
    DailyRecord spell = deBilt();
    const std::size_t first = dayIn(spell, 1990, 7, 20);
    DailyRecord alone = spell;
    for (const std::size_t d : {first, first + 1}) {
        spell.tmax[d] -= 20.0;
        spell.tmin[d] -= 20.0;
        alone.tmin[d] -= 20.0;
    }
    EXPECT_TRUE(outliersOf(checkRecord(spell)).empty()) << describe(checkRecord(spell));
    EXPECT_EQ(outliersOf(checkRecord(alone)),
              (std::vector<TemperatureFlag>{{first, false, true}, {first + 1, false, true}}))
        << describe(checkRecord(alone));
}

// Merced's record holds temperatures that cannot be right: Tmin above Tmax
// on four days (one of them a Tmax of 5.6 in August), cold nights under hot
// days in June and September, summer nights as warm as their days and a
// summer's day in January. Its warming over 123 years is no fault: the
// course through the years takes it.
TEST(RecordQuality, MercedsTemperatureErrorsAreCaught) {
    const DailyRecord r =
        readRecord(std::filesystem::path(RAINSERIES_SOURCE_DIR) / "tests" / "data" / "merced.csv");
    const QualityReport report = checkRecord(r);
    const std::vector<QualityFlag> order = flagsOf(report, QualityIssue::minimumAboveMaximum);
    ASSERT_EQ(order.size(), 1u) << describe(report);
    EXPECT_EQ(order[0].temperatureDays.size(), 4u);
    const std::vector<TemperatureFlag> outliers = outliersOf(report);
    for (const TemperatureFlag expected :
         {TemperatureFlag{dayIn(r, 1998, 6, 7), false, true},    // -2.8 under 22.2
          TemperatureFlag{dayIn(r, 1983, 9, 25), false, true},   // -3.3 under 29.4
          TemperatureFlag{dayIn(r, 2002, 9, 19), false, true},   // 33.3 under 36.1
          TemperatureFlag{dayIn(r, 2016, 1, 12), true, false}})  // 29.4 in January
        EXPECT_NE(std::find(outliers.begin(), outliers.end(), expected), outliers.end())
            << recordDayText(r, expected.day) << "\n"
            << describe(report);
    EXPECT_LE(outliers.size(), 20u) << describe(report);
}

// Weather generated by De Bilt's model on its record's rain, 20 records of
// its 41 years: a clean record is flagged for an issue with a chance of about
// the level, 0.01, so 40 tests of a variable's outliers flag about 0.4.
TEST(RecordQuality, WeatherOfTheModelIsLeftAlone) {
    const Station station = loadStation(std::filesystem::path(RAINSERIES_SOURCE_DIR) / "tests" /
                                        "data" / "de-bilt-weather.toml");
    const DailyRecord& observed = deBilt();
    std::vector<float> rain(observed.values.begin(), observed.values.end());
    std::vector<std::uint16_t> dayOfYear(rain.size());
    for (std::size_t i = 0; i < rain.size(); ++i)
        dayOfYear[i] = static_cast<std::uint16_t>(i % kDaysPerYear);
    std::size_t flagged = 0;
    std::string seen;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const WeatherDays w = generateWeather(station, rain, dayOfYear, seed, 0);
        DailyRecord r = observed;
        r.tmax.assign(w.tmax.begin(), w.tmax.end());
        r.tmin.assign(w.tmin.begin(), w.tmin.end());
        const QualityReport report = checkRecord(r);
        for (const QualityFlag& f : report.flags) {
            EXPECT_EQ(f.issue, QualityIssue::temperatureOutlier) << f.evidence;
            ++flagged;
            seen += f.evidence + "\n";
        }
    }
    EXPECT_LE(flagged, 2u) << seen;
}

}  // namespace
