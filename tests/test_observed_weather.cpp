// The temperature and radiation rows of rainseries-check --observed: the De
// Bilt station file fitted with its weather, checked against the De Bilt
// record (data derived from KNMI's record, CC BY 4.0; see tests/data/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "checking/observed_weather.h"
#include "formats/series_file.h"
#include "rainseries/rainseries.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

std::string dataFile(const std::string& name) {
    return std::string(RAINSERIES_SOURCE_DIR) + "/tests/data/" + name;
}

constexpr std::uint64_t kSeed = 5;

const Station& deBilt() {
    static const Station station = loadStation(dataFile("de-bilt-weather.toml"));
    return station;
}

const DailyRecord& deBiltRecord() {
    static const DailyRecord record = readRecord(dataFile("de-bilt.csv"));
    return record;
}

// Ten series of the record's length from seed kSeed, as generate() makes them
// for `station`: ten blocks.
CheckSeries seriesOf(const Station& station) {
    GenerateOptions run;
    run.years = static_cast<int>(deBiltRecord().yearCount());
    run.series = 10;
    run.seed = kSeed;
    run.firstIndex = 4;
    const Ensemble ensemble = generate(station, run);
    CheckSeries series;
    series.firstIndex = ensemble.firstIndex;
    for (int i = 0; i < ensemble.series; ++i) {
        const std::span<const float> values = ensemble.seriesValues(i);
        series.arrays.emplace_back(values.begin(), values.end());
    }
    return series;
}

// The observed part alone (no model check), against `record`.
CheckReport checkAgainst(const CheckSeries& series, const Station& station,
                         const DailyRecord& record, std::optional<std::uint64_t> seed = kSeed) {
    CheckOptions options;
    options.model = false;
    options.observed = &record;
    options.observedName = "de-bilt.csv";
    options.seed = seed;
    return check(series, station, options);
}

std::vector<const CheckRow*> weatherRows(const CheckReport& report) {
    std::vector<const CheckRow*> rows;
    for (const CheckRow& r : report.rows)
        if (r.group == "temperature" || r.group == "radiation") rows.push_back(&r);
    return rows;
}

long countVerdict(const std::vector<const CheckRow*>& rows, const std::string& verdict) {
    return std::count_if(rows.begin(), rows.end(),
                         [&](const CheckRow* r) { return r->verdict == verdict; });
}

// The fitted station against its own record: every statistic of the fit's
// comparison gets its row (12 months of 14 temperature and 2 radiation
// statistics) with the rain rows' verdicts, counted in the OFF rows of the
// report, and most rows are ok.
TEST(ObservedWeather, DeBiltGetsTemperatureAndRadiationRowsWithVerdicts) {
    const CheckReport report = checkAgainst(seriesOf(deBilt()), deBilt(), deBiltRecord());
    const std::vector<const CheckRow*> rows = weatherRows(report);
    ASSERT_EQ(rows.size(), 192u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const CheckRow* r) { return r->group == "radiation"; }),
              24);
    ASSERT_TRUE(report.observed.has_value());
    EXPECT_EQ(report.observed->weatherRows, 192);
    EXPECT_TRUE(report.observed->weatherNotes.empty());
    long off = 0;
    for (const CheckRow* r : rows) {
        SCOPED_TRACE(r->name);
        EXPECT_TRUE(r->observedPart);
        EXPECT_GE(r->month, 1);
        EXPECT_LE(r->month, 12);
        EXPECT_EQ(r->blocks, 10);
        ASSERT_TRUE(r->verdict == "ok" || r->verdict == "weak" || r->verdict == "OFF");
        // The verdict follows z as the rain rows' does.
        const double z = std::fabs(r->z);
        EXPECT_EQ(r->verdict, z < 2 ? "ok" : z < 3 ? "weak" : "OFF");
        if (r->verdict == "OFF") {
            ++off;
            EXPECT_NE(std::find(report.off.begin(), report.off.end(), r->name), report.off.end());
            EXPECT_NE(std::find(report.observed->off.begin(), report.observed->off.end(), r->name),
                      report.observed->off.end());
        }
    }
    EXPECT_GE(countVerdict(rows, "ok"), 192 * 3 / 4);
    EXPECT_EQ(report.passed(), report.off.empty());
    const std::string text = reportText(report);
    EXPECT_NE(text.find("Temperature and radiation: observed against generated"), std::string::npos);
    EXPECT_NE(text.find("made again from seed 5"), std::string::npos);
    EXPECT_NE(text.find("Jan Tmax mean, dry days (C)"), std::string::npos);
    EXPECT_NE(text.find("Dec radiation wet - dry (MJ/m2)"), std::string::npos);
    EXPECT_NE(text.find("temperature and radiation: " + std::to_string(off) + " OFF"),
              std::string::npos)
        << text.substr(text.rfind("temperature and radiation:"));
    // The HTML page holds the text report, weather rows and all, and a picture
    // per statistic after the rain's.
    const std::string html = reportHtml(report);
    EXPECT_NE(html.find("Jan Tmax mean, dry days (C)"), std::string::npos);
    EXPECT_NE(html.find(">Temperature: Tmax mean, dry days<"), std::string::npos);
    EXPECT_NE(html.find(">Radiation: radiation wet - dry<"), std::string::npos);
}

// A record without a radiation column (as Merced's) gets no radiation rows, and
// the report says why in one line; without the run's seed there are no rows
// at all, and the report says why.
TEST(ObservedWeather, RowsOfAVariableTheRecordLacksAreLeftOutAndSaidSo) {
    DailyRecord noRadiation = deBiltRecord();
    noRadiation.srad.clear();
    const CheckSeries series = seriesOf(deBilt());
    const CheckReport report = checkAgainst(series, deBilt(), noRadiation);
    const std::vector<const CheckRow*> rows = weatherRows(report);
    EXPECT_EQ(rows.size(), 168u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                             [](const CheckRow* r) { return r->group == "radiation"; }));
    const std::string line = "no radiation rows: the record has no radiation column\n";
    EXPECT_NE(reportText(report).find(line), std::string::npos);
    EXPECT_EQ(reportSvg(report).find(">Radiation: "), std::string::npos);
    ASSERT_EQ(report.observed->weatherNotes.size(), 1u);

    const CheckReport unseeded = checkAgainst(series, deBilt(), deBiltRecord(), std::nullopt);
    EXPECT_TRUE(weatherRows(unseeded).empty());
    EXPECT_NE(reportText(unseeded).find("no temperature and radiation rows: the station has a "
                                        "weather model, but the seed of the run"),
              std::string::npos);
}

// A station without weather, or a record without the columns: the report is
// the rain's alone, the same byte for byte.
TEST(ObservedWeather, WithoutAWeatherModelOrColumnsTheReportIsTheRainsAlone) {
    Station rainOnly = deBilt();
    rainOnly.weather.reset();
    DailyRecord rainRecord = deBiltRecord();
    rainRecord.tmax.clear();
    rainRecord.tmin.clear();
    rainRecord.srad.clear();
    // The weather leaves the rain alone: the same series either way.
    const CheckSeries series = seriesOf(deBilt());
    const CheckReport rain = checkAgainst(series, rainOnly, rainRecord);
    EXPECT_EQ(rain.rows.size(), 71u);
    EXPECT_EQ(rain.observed->weatherRows, 0);
    EXPECT_EQ(reportText(rain).find("emperature"), std::string::npos);
    for (const CheckReport& same : {checkAgainst(series, rainOnly, deBiltRecord()),
                                    checkAgainst(series, deBilt(), rainRecord)}) {
        EXPECT_EQ(reportText(same), reportText(rain));
        EXPECT_EQ(reportHtml(same), reportHtml(rain));
        EXPECT_EQ(same.rows.size(), rain.rows.size());
        EXPECT_EQ(same.off, rain.off);
    }
}

// A model whose Tmax is 5 C too warm on every day: every Tmax mean row is OFF
// (and counted), the Tmin means are not moved.
TEST(ObservedWeather, ATmaxFiveDegreesTooWarmIsOff) {
    Station warm = deBilt();
    WeatherVariable& tmax = warm.weather->variables[0];
    tmax.meanDry[0] += 5.0;
    tmax.meanWet[0] += 5.0;
    const CheckReport report = checkAgainst(seriesOf(warm), warm, deBiltRecord());
    long tmaxMeans = 0, tminMeansOff = 0;
    for (const CheckRow* r : weatherRows(report)) {
        if (r->name.find("Tmax mean") != std::string::npos) {
            ++tmaxMeans;
            EXPECT_EQ(r->verdict, "OFF") << r->name;
            EXPECT_LT(r->z, -3.0) << r->name;
        }
        if (r->name.find("Tmin mean") != std::string::npos && r->verdict == "OFF") ++tminMeansOff;
    }
    EXPECT_EQ(tmaxMeans, 24);
    EXPECT_LE(tminMeansOff, 2);
    EXPECT_GE(report.observed->off.size(), 24u);
    EXPECT_FALSE(report.passed());
}

// The weather made again from the series files of a run is what the run's
// CSV files hold (to their tenth), whatever the first index.
TEST(ObservedWeather, WeatherMadeAgainFromTheSeriesFilesIsTheRunsOwn) {
    const TempDir dir;
    RunOptions run;
    run.years = 3;
    run.series = 2;
    run.seed = 21;
    run.firstIndex = 7;
    run.dir = dir.path();
    run.checkFreeSpace = false;
    RunObserver quiet;
    ASSERT_EQ(runSeries(deBilt(), run, quiet), 0);
    run.format = SeriesFormat::csv;
    ASSERT_EQ(runSeries(deBilt(), run, quiet), 0);
    for (int index : {7, 8}) {
        const std::string stem = deBilt().code + "_" + std::to_string(index) + "_rain";
        std::vector<float> values;
        std::string problem;
        ASSERT_TRUE(readSeriesFile(dir.path() / (stem + ".txt"), values, problem)) << problem;
        const WeatherDays w = generatedWeather(deBilt(), {values}, {index}, 21);
        const std::string csv = readFile(dir.path() / (stem + ".csv"));
        std::size_t at = csv.find('\n') + 1;
        for (std::size_t k = 0; k < w.tmax.size(); ++k) {
            const std::size_t end = csv.find('\n', at);
            const std::string line = csv.substr(at, end - at);
            at = end + 1;
            // year,month,day,day_of_year,rain_mm,tmax_c,tmin_c,srad_mj
            std::size_t field = 0;
            for (int comma = 0; comma < 5; ++comma) field = line.find(',', field) + 1;
            const double tmax = std::stod(line.substr(field));
            ASSERT_NEAR(tmax, w.tmax[k], 0.05 + 1e-6) << stem << " day " << k;
        }
    }
}

}  // namespace
