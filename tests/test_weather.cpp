// Temperature and radiation beside the rain: records with their columns, the
// fit, the station file, and generated days against the shared records.
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "records/record.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "station_files/station_file.h"
#include "output/csv_series_writer.h"
#include "rainseries/rainseries.h"
#include "support/test_support.h"
#include "weather/harmonics.h"
#include "weather/residual_growth.h"
#include "weather/solar.h"
#include "weather/weather_fit.h"
#include "weather/weather_generator.h"
#include "fitting/weather_report.h"
#include "weather/weather_statistics.h"

using namespace rainseries;

namespace {

std::string dataFile(const std::string& name) {
    return std::string(RAINSERIES_SOURCE_DIR) + "/tests/data/" + name;
}

// The shared records with their latitudes and elevations.
struct Site {
    const char* file;
    double latitude, elevation;
    bool measuredRadiation;
};
constexpr Site kSites[] = {{"de-bilt.csv", 52.1, 2.0, true},
                           {"merced.csv", 37.2858, 47.0, false}};

Station fittedStation(const Site& site) {
    FitOptions options;
    options.recordFile = dataFile(site.file);
    options.latitude = site.latitude;
    options.elevation = site.elevation;
    return fit(readRecord(dataFile(site.file)), options).station;
}

TEST(WeatherRecord, ColumnsAreFoundByNameAndAnEmptyColumnIsNone) {
    for (const Site& site : kSites) {
        SCOPED_TRACE(site.file);
        const DailyRecord r = readRecord(dataFile(site.file));
        EXPECT_EQ(r.tmax.size(), r.values.size());
        EXPECT_EQ(r.tmin.size(), r.values.size());
        EXPECT_EQ(r.srad.empty(), !site.measuredRadiation);
        EXPECT_EQ(r.layout.tmaxColumn, 3);
        EXPECT_NE(recordLayoutText(r).find("Tmax in column 3 'tmax_c'"), std::string::npos);
    }
    // Units from the header's suffix, a missing value, a value that is no number.
    RecordProblem problem;
    DailyRecord r;
    ASSERT_TRUE(parseCsvRecord("date,rain,Tmax (F),tmin_k,radn_wm2\n"
                               "2001-01-01,0,50,273.15,100\n2001-01-02,1,,274.15,NA\n",
                               r, problem))
        << problem.reason;
    EXPECT_DOUBLE_EQ(r.tmax[0], 10.0);
    EXPECT_TRUE(std::isnan(r.tmax[1]));
    EXPECT_NEAR(r.tmin[1], 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.srad[0], 8.64);
    EXPECT_FALSE(parseCsvRecord("date,prcp,tmax\n2001-01-01,0,warm\n", r, problem));
    EXPECT_EQ(problem.line, 2);
    EXPECT_NE(problem.reason.find("field 3 ('tmax'): 'warm' is not a number"), std::string::npos)
        << problem.reason;
}

// Generated days never break their bounds, and the rain of a station is the
// same with its weather as without.
// A record whose weather cannot be fitted still gives its rain: a Tmax of
// one value on every day (a fill value), or temperatures on too few days.
// The fit leaves the weather out and says why; the rain is the rain's fit.
TEST(WeatherFit, ARecordWhoseWeatherCannotBeFittedGivesItsRainAndSaysWhy) {
    const DailyRecord record = readRecord(dataFile("de-bilt.csv"));
    DailyRecord constant = record;
    for (double& v : constant.tmax)
        if (std::isfinite(v)) v = 12.0;
    DailyRecord sparse = record;
    for (std::size_t i = 400; i < sparse.tmax.size(); ++i) sparse.tmax[i] = std::nan("");
    FitOptions options;
    options.recordFile = dataFile("de-bilt.csv");
    options.latitude = 52.1;
    FitOptions rainOnly = options;
    rainOnly.latitude.reset();
    const FitResult rain = fit(record, rainOnly);
    for (const auto& [what, faulty, reason] :
         {std::tuple{"a constant Tmax", constant,
                     "the record's maximum temperature is 12 on every day it has"},
          std::tuple{"Tmax on 400 days", sparse, "too few"}}) {
        SCOPED_TRACE(what);
        const FitResult fitted = fit(faulty, options);
        EXPECT_FALSE(fitted.station.weather.has_value());
        ASSERT_FALSE(fitted.warnings.empty());
        EXPECT_NE(fitted.warnings.back().find("temperature and radiation left out, the station "
                                              "has the rain alone: "),
                  std::string::npos)
            << fitted.warnings.back();
        EXPECT_NE(fitted.warnings.back().find(reason), std::string::npos) << fitted.warnings.back();
        EXPECT_NE(fitted.report.find(fitted.warnings.back()), std::string::npos);
        const GenerateOptions run{.years = 20, .series = 1, .seed = 3};
        EXPECT_EQ(generate(fitted.station, run).values, generate(rain.station, run).values)
            << "the rain as fitted without a latitude";
    }
}

TEST(WeatherGeneration, KeepsItsBoundsAndLeavesTheRainAlone) {
    const Station station = fittedStation(kSites[0]);
    ASSERT_TRUE(station.weather.has_value());
    Station rainOnly = station;
    rainOnly.weather.reset();
    GenerateOptions run;
    run.years = 200;
    run.series = 3;
    run.seed = 12;
    EXPECT_EQ(generate(station, run).values, generate(rainOnly, run).values);

    const std::vector<float> rain = candidateYears(station.model, station.scale, 2000, 4);
    std::vector<int> order(2000);
    std::iota(order.begin(), order.end(), 0);
    const WeatherDays w = generateWeather(station, rain.data(), order, 4, 0);
    long tminAbove = 0, outside = 0;
    for (std::size_t k = 0; k < w.tmax.size(); ++k) {
        const int day = static_cast<int>(k % kDaysPerYear);
        tminAbove += w.tmin[k] > w.tmax[k] ? 1 : 0;
        const double bound = clearSkyRadiation(*station.latitude, *station.elevation, day);
        outside += w.srad[k] < 0.0f || w.srad[k] > static_cast<float>(bound) * 1.000001f ? 1 : 0;
    }
    EXPECT_EQ(tminAbove, 0);
    EXPECT_EQ(outside, 0);
    // Series K's weather is its own: the same whatever comes before it.
    const WeatherDays again = generateWeather(station, rain.data(), order, 4, 0);
    EXPECT_EQ(w.tmax, again.tmax);
    EXPECT_NE(generateWeather(station, rain.data(), order, 4, 1).tmax, w.tmax);
    // Into the memory of a longer series' weather: the shorter one's values.
    const std::vector<int> three = {2, 0, 1};
    const WeatherDays fresh = generateWeather(station, rain.data(), three, 4, 2);
    WeatherDays reused = w;
    WeatherGenerator(station).generate(rain.data(), three, 4, 2, reused);
    EXPECT_EQ(reused.tmax, fresh.tmax);
    EXPECT_EQ(reused.tmin, fresh.tmin);
    EXPECT_EQ(reused.srad, fresh.srad);
}

// generate() holds each day's temperature and radiation beside its rain: the
// values generateWeather gives for the series' rain, seed and index, which
// the CSV files of a run to files hold to a tenth; the ensemble written out
// is that run's files byte for byte. Without a weather model they are empty.
// A series starts from its residuals' own spread: over many series the first
// day's Tmax varies as much as a day later in January does (De Bilt, with
// the months' anomalies; dry days throughout).
TEST(WeatherGeneration, ASeriesStartsFromTheResidualsOwnSpread) {
    const Station station = loadStation(dataFile("de-bilt-weather.toml"));
    ASSERT_TRUE(station.weather.has_value());
    const std::vector<float> rain(kDaysPerYear, 0.0f);
    std::vector<std::uint16_t> dayOfYear(kDaysPerYear);
    std::iota(dayOfYear.begin(), dayOfYear.end(), std::uint16_t{0});
    constexpr int kSeries = 1000;
    std::array<std::vector<double>, 2> tmax;  // day 0, day 20
    for (int i = 0; i < kSeries; ++i) {
        const WeatherDays w = generateWeather(station, rain, dayOfYear, 9, i);
        tmax[0].push_back(w.tmax[0]);
        tmax[1].push_back(w.tmax[20]);
    }
    const auto sd = [](const std::vector<double>& v) {
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        double ss = 0.0;
        for (const double x : v) ss += (x - mean) * (x - mean);
        return std::sqrt(ss / static_cast<double>(v.size() - 1));
    };
    EXPECT_NEAR(sd(tmax[0]) / sd(tmax[1]), 1.0, 0.12);
}

TEST(WeatherGeneration, GenerateHoldsTheSeriesFilesValues) {
    const Station station = loadStation(dataFile("de-bilt-weather.toml"));
    ASSERT_TRUE(station.weather.has_value());
    const Ensemble e = generate(station, {.years = 4, .series = 2, .seed = 31, .firstIndex = 3});
    ASSERT_TRUE(e.hasWeather());
    ASSERT_EQ(e.tmax.size(), e.values.size());
    ASSERT_EQ(e.tmin.size(), e.values.size());
    ASSERT_EQ(e.srad.size(), e.values.size());
    std::vector<int> inOrder(4);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    for (int i = 0; i < e.series; ++i) {
        const WeatherDays w = generateWeather(station, e.seriesValues(i).data(), inOrder, 31, 3 + i);
        const std::span<const float> tmax = e.seriesTmax(i), tmin = e.seriesTmin(i),
                                     srad = e.seriesSrad(i);
        EXPECT_TRUE(std::equal(tmax.begin(), tmax.end(), w.tmax.begin(), w.tmax.end())) << i;
        EXPECT_TRUE(std::equal(tmin.begin(), tmin.end(), w.tmin.begin(), w.tmin.end())) << i;
        EXPECT_TRUE(std::equal(srad.begin(), srad.end(), w.srad.begin(), w.srad.end())) << i;
    }

    TempDir run, memory;
    RunOptions options;
    options.years = 4;
    options.series = 2;
    options.seed = 31;
    options.firstIndex = 3;
    options.format = SeriesFormat::csv;
    options.dir = run.path();
    RunObserver quiet;
    ASSERT_EQ(runSeries(station, options, quiet), 0);
    writeSeries(e, SeriesFormat::csv, memory.path());
    for (int i = 0; i < e.series; ++i) {
        const std::string name = "de-bilt-weather_" + std::to_string(3 + i) + "_rain.csv";
        const std::string text = readFile(run.path() / name);
        EXPECT_EQ(readFile(memory.path() / name), text) << name;
        // Each row: year, month, day, day of year, rain, tmax, tmin, srad.
        std::size_t at = text.find('\n') + 1;
        std::size_t k = 0, far = 0;
        for (; at < text.size(); at = text.find('\n', at) + 1, ++k) {
            double f[8];
            ASSERT_EQ(std::sscanf(text.c_str() + at, "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &f[0], &f[1],
                                  &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]),
                      8);
            const float mine[3] = {e.seriesTmax(i)[k], e.seriesTmin(i)[k], e.seriesSrad(i)[k]};
            for (std::size_t v = 0; v < 3; ++v)
                far += std::abs(f[5 + v] - static_cast<double>(mine[v])) > 0.0501 ? 1 : 0;
        }
        EXPECT_EQ(k, e.seriesValues(i).size());
        EXPECT_EQ(far, 0u) << name;
    }

    Station rainOnly = station;
    rainOnly.weather.reset();
    const Ensemble dry = generate(rainOnly, {.years = 4, .series = 2, .seed = 31, .firstIndex = 3});
    EXPECT_EQ(dry.values, e.values);
    EXPECT_FALSE(dry.hasWeather());
    EXPECT_TRUE(dry.tmax.empty() && dry.tmin.empty() && dry.srad.empty());
    EXPECT_TRUE(dry.seriesTmax(1).empty());
    // Asked for the rain alone, a station with weather holds the same rain.
    GenerateOptions rainAlone{.years = 4, .series = 2, .seed = 31, .firstIndex = 3};
    rainAlone.weather = false;
    const Ensemble alone = generate(station, rainAlone);
    EXPECT_EQ(alone.values, e.values);
    EXPECT_FALSE(alone.hasWeather());
}

// Fitted to each shared record, the model is set against 20 simulated records
// of the record's length: the record lies within the model's 90 % band for
// most rows (with 20 blocks about 1 in 5 outside by chance alone), and the
// means on wet and dry days fall outside no more often than chance gives,
// within two of its standard deviations (about 9 +- 3 of 48 rows). The
// simulated records' seed moves these counts: over seeds 1 to 8 Merced's
// means outside were 4 to 12, De Bilt's 0 to 4.
TEST(WeatherFit, SharedRecordsMostlyWithinTheModelsBand) {
    for (const Site& site : kSites) {
        SCOPED_TRACE(site.file);
        const DailyRecord record = readRecord(dataFile(site.file));
        const Station station = fittedStation(site);
        const std::vector<WeatherComparisonRow> rows =
            weatherComparison(record, station, 0.1, 7);
        int outside = 0, meansOutside = 0, judged = 0;
        double meansChance = 0.0;
        for (const WeatherComparisonRow& r : rows) {
            if (std::isnan(r.record)) continue;
            ++judged;
            outside += r.within ? 0 : 1;
            if (r.name.find("mean,") == std::string::npos) continue;
            meansChance += chanceOutsideBand(r.draws);
            if (!r.within) ++meansOutside;
        }
        EXPECT_EQ(judged, 192);
        EXPECT_LE(outside, judged * 3 / 10) << weatherComparisonText(rows);
        EXPECT_LE(meansOutside, meansChance + 2.0 * std::sqrt(meansChance))
            << weatherComparisonText(rows);
    }
}

// Whatever the states of the days, a day's residuals keep within their
// state's spread: fitted to each shared record, with and without its flagged
// days (Merced's October, fitted without them, once grew its residuals
// threefold a wet day), 2,000 generated years keep each month's Tmax and Tmin
// within 12 C of the record's extremes of that month.
TEST(WeatherFit, GeneratedWeatherKeepsNearTheRecordsExtremes) {
    for (const Site& site : kSites)
        for (const bool dropFlagged : {false, true}) {
            SCOPED_TRACE(std::string(site.file) + (dropFlagged ? ", flagged dropped" : ""));
            const DailyRecord record = readRecord(dataFile(site.file));
            FitOptions options;
            options.recordFile = dataFile(site.file);
            options.latitude = site.latitude;
            options.elevation = site.elevation;
            options.dropFlagged = dropFlagged;
            const Station station = fit(record, options).station;
            ASSERT_TRUE(station.weather.has_value());
            EXPECT_EQ(residualGrowth(*station.weather), "");
            std::array<double, 12> lowest, highest;
            lowest.fill(1e9);
            highest.fill(-1e9);
            for (std::size_t i = 0; i < record.values.size(); ++i) {
                const auto m = static_cast<std::size_t>(kMonthOfDay[i % kDaysPerYear]);
                for (const double t : {record.tmax[i], record.tmin[i]}) {
                    if (std::isnan(t)) continue;
                    lowest[m] = std::min(lowest[m], t);
                    highest[m] = std::max(highest[m], t);
                }
            }
            const Ensemble e = generate(station, {.years = 2000, .series = 1, .seed = 5});
            const std::span<const float> tmax = e.seriesTmax(0), tmin = e.seriesTmin(0);
            int beyond = 0;
            for (std::size_t i = 0; i < tmax.size(); ++i) {
                const auto m = static_cast<std::size_t>(kMonthOfDay[i % kDaysPerYear]);
                for (const float t : {tmax[i], tmin[i]})
                    if (!(t >= lowest[m] - 12.0 && t <= highest[m] + 12.0)) {
                        if (++beyond <= 3)
                            ADD_FAILURE() << kMonthNames[m] << ": " << t << " C beyond "
                                          << lowest[m] << " ... " << highest[m];
                    }
            }
            EXPECT_EQ(beyond, 0);
        }
}

// A station file whose steps grow the residuals (as fits before the pairs'
// correlations were held within their states' could write) is warned of
// where they grow most, whenever it generates; one that keeps them is not.
TEST(WeatherStationFile, StepsThatGrowTheResidualsAreWarnedOf) {
    Station station = loadStation(dataFile("de-bilt-weather.toml"));
    ASSERT_TRUE(station.weather.has_value());
    EXPECT_EQ(residualGrowth(*station.weather), "");
    CollectingDiagnostics quiet;
    warnAboutParameters(station, {}, quiet);
    EXPECT_TRUE(quiet.messages.empty());

    // October's wet days after wet days multiply the residuals by 1.3 a day.
    WeatherMatrix& a = station.weather->a[9][weatherStatePair(true, true)];
    a = {1.3, 0, 0, 0, 1.3, 0, 0, 0, 1.3};
    const std::string growth = residualGrowth(*station.weather);
    EXPECT_TRUE(growth.starts_with("in October on wet days in a row: their SD comes to "))
        << growth;
    CollectingDiagnostics warned;
    warnAboutParameters(station, {}, warned);
    ASSERT_EQ(warned.of(Severity::warning).size(), 1u);
    EXPECT_NE(warned.of(Severity::warning)[0].find("grow from day to day " + growth),
              std::string::npos)
        << warned.of(Severity::warning)[0];
}

// A made record of 40 years at latitude 45: rain in spells (wet after wet
// 0.6, after dry 0.25, 5 mm a wet day); Tmax a seasonal course, 3 C cooler on
// a wet day, plus `shift(i)` for day i, plus noise; Tmin 10 C below Tmax with
// noise; radiation 0.3 (wet) or 0.6 (dry) of the extraterrestrial radiation.
constexpr double kMadeLatitude = 45.0;

template <class Shift>
DailyRecord madeShiftedRecord(std::uint64_t seed, Shift shift) {
    constexpr std::size_t kYears = 40;
    constexpr std::size_t kDays = kYears * kDaysPerYear;
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, 1.5);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    DailyRecord record;
    for (std::size_t y = 0; y < kYears; ++y) record.yearLabels.push_back(static_cast<int>(1981 + y));
    record.values.resize(kDays);
    bool wet = false;
    for (double& v : record.values) {
        wet = uniform(random) < (wet ? 0.6 : 0.25);
        v = wet ? 5.0 : 0.0;
    }
    record.tmax.resize(kDays);
    record.tmin.resize(kDays);
    record.srad.resize(kDays);
    for (std::size_t i = 0; i < kDays; ++i) {
        const bool today = record.values[i] > 0.0;
        const int day = static_cast<int>(i % kDaysPerYear);
        const double season = 15.0 - 10.0 * std::cos(2.0 * 3.141592653589793 * day / 365.0);
        record.tmax[i] = season - (today ? 3.0 : 0.0) + shift(record.values, i) + noise(random);
        record.tmin[i] = record.tmax[i] - 10.0 + noise(random);
        record.srad[i] = (today ? 0.3 : 0.6) * extraterrestrialRadiation(kMadeLatitude, day) *
                         (1.0 + 0.1 * noise(random));
    }
    return record;
}

// Weather of `station` generated with seed `seed` on the rain of `record`
// (made: 365-day years).
WeatherDays weatherOnTheRain(const Station& station, const DailyRecord& record,
                             std::uint64_t seed) {
    const std::size_t days = record.values.size();
    std::vector<float> rain(days);
    std::vector<std::uint16_t> dayOfYear(days);
    for (std::size_t i = 0; i < days; ++i) {
        rain[i] = static_cast<float>(record.values[i]);
        dayOfYear[i] = static_cast<std::uint16_t>(i % kDaysPerYear);
    }
    return generateWeather(station, rain, dayOfYear, seed, 0);
}

// A wet day's weather follows its neighbours' rain otherwise than a dry
// day's: the fit finds the shifts by the wet shares before and after for each
// state, on a made record whose Tmax has known shifts.
TEST(WeatherFit, ShiftsOfTheWetSharesOnDryAndWetDaysApart) {
    struct Shifts {
        double afterWet, beforeWet;  // per share of wet days before, after
    };
    struct Case {
        const char* label;
        Shifts dry, wet;
    };
    const Case cases[] = {{"wet days unmoved by their neighbours", {4.0, 2.0}, {0.0, 0.0}},
                          {"wet days moved the other way", {1.5, 3.0}, {-2.0, -1.0}},
                          {"both moved alike", {2.5, 1.0}, {2.5, 1.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DailyRecord record =
            madeShiftedRecord(11, [&c](const std::vector<double>& rain, std::size_t i) {
                double before = 0.0, after = 0.0;
                for (std::size_t j = 1; j <= kWeatherSpellWindow; ++j) {
                    before += i >= j && rain[i - j] > 0.0 ? 1.0 : 0.0;
                    after += i + j < rain.size() && rain[i + j] > 0.0 ? 1.0 : 0.0;
                }
                before /= kWeatherSpellWindow;
                after /= kWeatherSpellWindow;
                const Shifts& s = rain[i] > 0.0 ? c.wet : c.dry;
                return before * s.afterWet + after * s.beforeWet;
            });
        const WeatherVariable tmax =
            fitWeather(record, 0.1, kMadeLatitude, 0.0).model.variables[0];
        const std::pair<const Harmonics*, double> expected[] = {
            {&tmax.afterWetDry, c.dry.afterWet},
            {&tmax.beforeWetDry, c.dry.beforeWet},
            {&tmax.afterWetWet, c.wet.afterWet},
            {&tmax.beforeWetWet, c.wet.beforeWet}};
        for (const auto& [fitted, shift] : expected)
            for (const int day : {15, 105, 196, 288})
                EXPECT_NEAR(harmonicValue(*fitted, day), shift, 0.5) << "day " << day;
    }
}

// The day next to a day moves its weather more than the three-day shares'
// equal weights give it: on a made record whose Tmax has known shifts by a wet
// day just before and just after (on top of shifts by the shares), the fit
// finds them for each state, and weather generated on the record's rain has
// the record's difference between dry days after a wet and after a dry day.
TEST(WeatherFit, ShiftsOfAWetDayJustBeforeAndAfter) {
    struct Shifts {
        double afterWetDay, beforeWetDay;  // a wet day just before, just after
    };
    struct Case {
        const char* label;
        Shifts dry, wet;
    };
    const Case cases[] = {{"no shifts", {0.0, 0.0}, {0.0, 0.0}},
                          {"dry days warmed after rain", {3.0, -1.0}, {0.0, 0.0}},
                          {"wet days moved the other way", {-1.5, 1.0}, {2.0, -2.0}}};
    const auto isWet = [](const std::vector<double>& rain, std::size_t i) {
        return rain[i] > 0.0 ? 1.0 : 0.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DailyRecord record =
            madeShiftedRecord(17, [&](const std::vector<double>& rain, std::size_t i) {
                const Shifts& s = rain[i] > 0.0 ? c.wet : c.dry;
                const double before = i > 0 ? isWet(rain, i - 1) : 0.0;
                const double after = i + 1 < rain.size() ? isWet(rain, i + 1) : 0.0;
                double shareBefore = 0.0;
                for (std::size_t j = 1; j <= kWeatherSpellWindow; ++j)
                    shareBefore += i >= j ? isWet(rain, i - j) : 0.0;
                shareBefore /= kWeatherSpellWindow;
                return 1.5 * shareBefore + before * s.afterWetDay + after * s.beforeWetDay;
            });
        const std::size_t days = record.values.size();
        Station station;
        station.latitude = kMadeLatitude;
        station.weather = fitWeather(record, 0.1, kMadeLatitude, 0.0).model;
        const WeatherVariable& tmax = station.weather->variables[0];
        const std::pair<const Harmonics*, double> expected[] = {
            {&tmax.afterWetDayDry, c.dry.afterWetDay},
            {&tmax.beforeWetDayDry, c.dry.beforeWetDay},
            {&tmax.afterWetDayWet, c.wet.afterWetDay},
            {&tmax.beforeWetDayWet, c.wet.beforeWetDay}};
        for (const auto& [fitted, shift] : expected)
            for (const int day : {15, 105, 196, 288})
                EXPECT_NEAR(harmonicValue(*fitted, day), shift, 0.5) << "day " << day;

        // Dry days after a wet day less dry days after a dry day, in the
        // record and generated on its rain.
        const WeatherDays generated = weatherOnTheRain(station, record, 3);
        const auto afterWetLessAfterDry = [&](const auto& tmaxOf) {
            std::array<double, 2> sum{}, count{};
            for (std::size_t i = 1; i < days; ++i) {
                if (record.values[i] > 0.0) continue;
                const auto k = static_cast<std::size_t>(isWet(record.values, i - 1));
                sum[k] += static_cast<double>(tmaxOf(i));
                ++count[k];
            }
            return sum[1] / count[1] - sum[0] / count[0];
        };
        const double inRecord = afterWetLessAfterDry([&](std::size_t i) { return record.tmax[i]; });
        const double inGenerated =
            afterWetLessAfterDry([&](std::size_t i) { return generated.tmax[i]; });
        EXPECT_NEAR(inGenerated, inRecord, 0.3);
    }
}

// The residuals' dependence differs with the states of the day and the day
// before: on a made record whose Tmax residuals keep 0.85 of the day before's
// from dry day to dry day and less after or on a wet day, and whose Tmin
// residuals follow Tmax's by 0.1 on dry days and 0.8 on wet ones, weather
// generated on the record's rain has the record's correlations in each state
// (one A and B for all days gave every state about the same).
TEST(WeatherFit, ResidualsFollowTheStatesOfTheDayAndTheDayBefore) {
    constexpr std::size_t kDays = 40 * static_cast<std::size_t>(kDaysPerYear);
    constexpr std::array<double, kWeatherStatePairs> kLag1 = {0.85, 0.3, 0.2, 0.5};
    constexpr std::array<double, 2> kTogether = {0.1, 0.8};  // dry, wet
    std::mt19937_64 random(23);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    DailyRecord record;
    for (int y = 0; y < 40; ++y) record.yearLabels.push_back(1981 + y);
    record.values.resize(kDays);
    record.tmax.resize(kDays);
    record.tmin.resize(kDays);
    record.srad.resize(kDays);
    const auto meanOf = [](std::size_t i, bool wet) {
        const double day = static_cast<double>(i % kDaysPerYear);
        return std::pair{15.0 - 10.0 * std::cos(2.0 * 3.141592653589793 * day / 365.0) -
                             (wet ? 3.0 : 0.0),
                         0.0 - 6.0 * std::cos(2.0 * 3.141592653589793 * day / 365.0)};
    };
    bool wet = false;
    double r = 0.0;
    for (std::size_t i = 0; i < kDays; ++i) {
        const bool wetBefore = wet;
        wet = uniform(random) < (wet ? 0.6 : 0.25);
        record.values[i] = wet ? 5.0 : 0.0;
        const double phi = kLag1[weatherStatePair(wetBefore, wet)];
        r = phi * r + std::sqrt(1.0 - phi * phi) * normal(random);
        const double rho = kTogether[wet ? 1 : 0];
        const double u = rho * r + std::sqrt(1.0 - rho * rho) * normal(random);
        const auto [tmax, tmin] = meanOf(i, wet);
        record.tmax[i] = tmax + 2.0 * r;
        record.tmin[i] = tmin + 2.0 * u;
        const int day = static_cast<int>(i % kDaysPerYear);
        record.srad[i] = (wet ? 0.3 : 0.6) * extraterrestrialRadiation(kMadeLatitude, day) *
                         (1.0 + 0.1 * normal(random));
    }
    Station station;
    station.latitude = kMadeLatitude;
    station.weather = fitWeather(record, 0.1, kMadeLatitude, 0.0).model;
    const WeatherDays generated = weatherOnTheRain(station, record, 5);
    // Correlations of the departures from the made means: Tmax with Tmin on
    // the days of a state, and Tmax with the day before's across a pair.
    const auto correlations = [&](const auto& tmaxOf, const auto& tminOf) {
        const auto departure = [&](std::size_t i, int which) {
            const auto [tmax, tmin] = meanOf(i, record.values[i] > 0.0);
            return which == 0 ? static_cast<double>(tmaxOf(i)) - tmax
                              : static_cast<double>(tminOf(i)) - tmin;
        };
        const auto correlation = [](const std::vector<std::pair<double, double>>& xy) {
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (const auto& [x, y] : xy) {
                sx += x;
                sy += y;
                sxx += x * x;
                syy += y * y;
                sxy += x * y;
            }
            const auto n = static_cast<double>(xy.size());
            return (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
        };
        std::array<std::vector<std::pair<double, double>>, 2> together;
        std::array<std::vector<std::pair<double, double>>, kWeatherStatePairs> lag1;
        for (std::size_t i = 1; i < kDays; ++i) {
            const bool today = record.values[i] > 0.0;
            together[today ? 1 : 0].emplace_back(departure(i, 0), departure(i, 1));
            lag1[weatherStatePair(record.values[i - 1] > 0.0, today)].emplace_back(
                departure(i, 0), departure(i - 1, 0));
        }
        std::array<double, 2 + kWeatherStatePairs> out{};
        for (std::size_t k = 0; k < 2; ++k) out[k] = correlation(together[k]);
        for (std::size_t p = 0; p < kWeatherStatePairs; ++p) out[2 + p] = correlation(lag1[p]);
        return out;
    };
    const auto inRecord = correlations([&](std::size_t i) { return record.tmax[i]; },
                                       [&](std::size_t i) { return record.tmin[i]; });
    const auto inGenerated = correlations([&](std::size_t i) { return generated.tmax[i]; },
                                          [&](std::size_t i) { return generated.tmin[i]; });
    const char* names[] = {"Tmax-Tmin, dry days", "Tmax-Tmin, wet days",
                           "Tmax lag-1, dry after dry", "Tmax lag-1, wet after dry",
                           "Tmax lag-1, dry after wet", "Tmax lag-1, wet after wet"};
    for (std::size_t k = 0; k < inRecord.size(); ++k)
        EXPECT_NEAR(inGenerated[k], inRecord[k], 0.05) << names[k];
}

// A record whose months differ from year to year more than its days'
// persistence makes them: the fit gives the months anomalies of their own, so
// that generated monthly means vary from year to year as the record's do
// while the days within a month keep the record's persistence (fitted without
// anomalies, the monthly means' SD came out 33 to 54 % short and the lag-1
// correlation within the month 0.08 to 0.19 too high).
TEST(WeatherFit, MonthsVaryFromYearToYearAsTheRecordsDo) {
    constexpr int kYears = 60;
    constexpr std::size_t kDays = kYears * static_cast<std::size_t>(kDaysPerYear);
    std::mt19937_64 random(41);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    DailyRecord record;
    for (int y = 0; y < kYears; ++y) record.yearLabels.push_back(1951 + y);
    record.values.resize(kDays);
    record.tmax.resize(kDays);
    record.tmin.resize(kDays);
    record.srad.resize(kDays);
    const auto meanOf = [](std::size_t i) {
        const double day = static_cast<double>(i % kDaysPerYear);
        const double course = std::cos(2.0 * 3.141592653589793 * day / 365.0);
        return std::pair{15.0 - 10.0 * course, 4.0 - 6.0 * course};
    };
    bool wet = false;
    double r = 0.0, anomaly = 0.0;
    int month = -1;
    for (std::size_t i = 0; i < kDays; ++i) {
        const int m = kMonthOfDay[i % kDaysPerYear];
        if (m != month) {
            anomaly = 1.2 * normal(random);  // C, shared by Tmax and Tmin
            month = m;
        }
        wet = uniform(random) < (wet ? 0.5 : 0.2);
        record.values[i] = wet ? 5.0 : 0.0;
        r = 0.5 * r + std::sqrt(1.0 - 0.25) * normal(random);
        const auto [tmax, tmin] = meanOf(i);
        record.tmax[i] = tmax + 2.0 * r + anomaly;
        record.tmin[i] = tmin + 1.5 * normal(random) + 0.8 * anomaly;
        const int day = static_cast<int>(i % kDaysPerYear);
        record.srad[i] = 0.5 * extraterrestrialRadiation(kMadeLatitude, day) *
                         (1.0 + 0.1 * normal(random));
    }
    Station station;
    station.latitude = kMadeLatitude;
    station.weather = fitWeather(record, 0.1, kMadeLatitude, 0.0).model;
    // Of Tmax and of Tmin: the SD of the months' means from year to year
    // (about each calendar month's), and the lag-1 correlation of the days'
    // departures from their month's mean.
    struct Variation {
        std::array<double, 2> yearToYear, withinMonth;
    };
    const auto variationOf = [&](const auto& tmaxOf, const auto& tminOf) {
        Variation out{};
        for (std::size_t v = 0; v < 2; ++v) {
            const auto value = [&](std::size_t i) {
                return v == 0 ? static_cast<double>(tmaxOf(i)) : static_cast<double>(tminOf(i));
            };
            std::vector<double> monthMean(kDays);
            std::array<double, 12> sum{}, squares{};
            for (int y = 0; y < kYears; ++y)
                for (int m = 0; m < 12; ++m) {
                    const std::size_t first =
                        static_cast<std::size_t>(y) * kDaysPerYear + static_cast<std::size_t>(monthStart(m));
                    const auto length = static_cast<std::size_t>(kMonthLength[m]);
                    double mean = 0.0;
                    for (std::size_t d = 0; d < length; ++d) mean += value(first + d);
                    mean /= static_cast<double>(length);
                    for (std::size_t d = 0; d < length; ++d) monthMean[first + d] = mean;
                    sum[static_cast<std::size_t>(m)] += mean;
                    squares[static_cast<std::size_t>(m)] += mean * mean;
                }
            double variance = 0.0;
            for (std::size_t m = 0; m < 12; ++m)
                variance += (squares[m] - sum[m] * sum[m] / kYears) / (kYears - 1) / 12.0;
            out.yearToYear[v] = std::sqrt(variance);
            double xy = 0.0, xx = 0.0;
            for (std::size_t i = 1; i < kDays; ++i) {
                if (kMonthOfDay[i % kDaysPerYear] != kMonthOfDay[(i - 1) % kDaysPerYear]) continue;
                const double now = value(i) - monthMean[i];
                const double before = value(i - 1) - monthMean[i - 1];
                xy += now * before;
                xx += now * now;
            }
            out.withinMonth[v] = xy / xx;
        }
        return out;
    };
    const Variation inRecord = variationOf([&](std::size_t i) { return record.tmax[i]; },
                                           [&](std::size_t i) { return record.tmin[i]; });
    for (const std::uint64_t seed : {1U, 2U}) {
        SCOPED_TRACE(seed);
        const WeatherDays generated = weatherOnTheRain(station, record, seed);
        const Variation inGenerated =
            variationOf([&](std::size_t i) { return generated.tmax[i]; },
                        [&](std::size_t i) { return generated.tmin[i]; });
        for (std::size_t v = 0; v < 2; ++v) {
            SCOPED_TRACE(v == 0 ? "Tmax" : "Tmin");
            EXPECT_NEAR(inGenerated.yearToYear[v] / inRecord.yearToYear[v], 1.0, 0.1);
            EXPECT_NEAR(inGenerated.withinMonth[v], inRecord.withinMonth[v], 0.05);
        }
    }
}

// Records drawn as the simulation is fall outside the report's bands as
// often as the report says chance alone would have them, for as many blocks as
// the report takes and for more.
TEST(WeatherFit, ChanceOfARowOutsideItsBandIsWhatTheReportSays) {
    constexpr std::size_t kRecordDays = 2 * static_cast<std::size_t>(kDaysPerYear);
    for (const std::size_t blocks : {std::size_t{20}, std::size_t{60}}) {
        SCOPED_TRACE(blocks);
        std::mt19937_64 random(5);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        const auto draw = [&](std::size_t days, std::array<std::vector<double>, 4>& v) {
            for (auto& column : v) column.resize(days);
            for (std::size_t i = 0; i < days; ++i) {
                v[0][i] = uniform(random) < 0.3 ? 2.0 : 0.0;
                v[1][i] = 15.0 + 3.0 * normal(random);
                v[2][i] = 1.0 + 2.0 * normal(random);
                v[3][i] = 12.0 + 4.0 * normal(random);
            }
        };
        long outside = 0, judged = 0;
        double chance = 0.0;
        for (int repeat = 0; repeat < 40; ++repeat) {
            std::array<std::vector<double>, 4> own, simulated;
            draw(kRecordDays, own);
            draw(blocks * kRecordDays, simulated);
            const WeatherSample record{own[0], own[1], own[2], own[3], 0.1};
            const WeatherSample model{simulated[0], simulated[1], simulated[2], simulated[3], 0.1};
            for (const WeatherComparisonRow& row : compareWeather(record, model)) {
                if (std::isnan(row.record)) continue;
                ASSERT_EQ(row.draws, blocks);
                ++judged;
                outside += row.within ? 0 : 1;
                chance += chanceOutsideBand(row.draws);
            }
        }
        ASSERT_GT(judged, 5000);
        EXPECT_NEAR(static_cast<double>(outside) / static_cast<double>(judged),
                    chance / static_cast<double>(judged), 0.03);
    }
    EXPECT_NEAR(chanceOutsideBand(20), 0.186, 0.001);
    EXPECT_GT(chanceOutsideBand(20), 0.15);  // not the band's nominal 10 %
}

// A record rounded to whole degrees F (converted to C at a tenth) or to a tenth
// of a degree C set against the temperatures it was rounded from: its
// frost-day share is theirs below the frost line, and not theirs below 0 (a
// 0.0 C day of whole degrees F is 31.5 to 32.5 F).
// The year-to-year SD of a month's mean is taken about the straight line
// through the years, on the years that have nearly all the month's days: 8
// Januaries warming 0.5 C a year and departing from it by +1, -1, -1, +1, ...
// (SD sqrt(8 / 6)), then a ninth with a wild mean and half its days missing.
TEST(WeatherStatistics, YearToYearSdIsAboutTheTrendOnNearlyWholeMonths) {
    constexpr std::size_t kYears = 9;
    const std::size_t days = kYears * static_cast<std::size_t>(kDaysPerYear);
    std::vector<double> rain(days, 0.0), tmax(days, 20.0), tmin(days, 5.0);
    const std::vector<double> srad(days, std::nan(""));
    constexpr double kDeparture[] = {1, -1, -1, 1, 1, -1, -1, 1};
    for (std::size_t y = 0; y < kYears; ++y)
        for (std::size_t d = 0; d < 31; ++d) {
            const std::size_t i = y * kDaysPerYear + d;
            if (y < 8) {
                tmax[i] = 10.0 + 0.5 * static_cast<double>(y) + kDeparture[y] + (d % 2 == 0 ? 2.0 : -2.0);
            } else {
                tmax[i] = d < 16 ? std::nan("") : 100.0;
            }
        }
    const WeatherSample sample{rain, tmax, tmin, srad, 0.1};
    const std::vector<WeatherStatistic> stats = weatherStatistics(sample, 0, days);
    const auto valueOf = [&](const std::string& name, int month) {
        for (const WeatherStatistic& s : stats)
            if (s.name == name && s.month == month) return s.value;
        return std::nan("");
    };
    // Day 30 of January is +2: the mean is 0.0645 above the line each year,
    // which the line takes.
    EXPECT_NEAR(valueOf("Tmax year-to-year SD", 0), std::sqrt(8.0 / 6.0), 1e-9);
    EXPECT_NEAR(valueOf("Tmax year-to-year SD", 1), 0.0, 1e-9);
    EXPECT_NEAR(valueOf("Tmin year-to-year SD", 0), 0.0, 1e-9);
}

TEST(WeatherStatistics, FrostDaysAreCountedAsTheRecordShowsThem) {
    const std::size_t days = 20 * static_cast<std::size_t>(kDaysPerYear);
    std::mt19937_64 random(8);
    std::normal_distribution<double> normal(3.0, 3.5);
    std::vector<double> rain(days, 0.0), tmax(days), truth(days), fahrenheit(days), tenths(days);
    const std::vector<double> srad(days, std::nan(""));
    for (std::size_t i = 0; i < days; ++i) {
        truth[i] = normal(random);
        tmax[i] = truth[i] + 12.0;
        const double f = std::round(truth[i] * 9.0 / 5.0 + 32.0);
        fahrenheit[i] = std::round((f - 32.0) * 5.0 / 9.0 * 10.0) / 10.0;
        tenths[i] = std::round(truth[i] * 10.0) / 10.0;
    }
    EXPECT_NEAR(frostLine(fahrenheit), -0.3, 1e-12);
    EXPECT_NEAR(frostLine(tenths), -0.05, 1e-12);
    EXPECT_EQ(frostLine(std::vector<double>{0.5, 1.0, std::nan("")}), 0.0);
    const auto frostShares = [&](std::span<const double> tmin, double below) {
        const WeatherSample sample{rain, tmax, tmin, srad, 0.1, below};
        std::vector<double> shares;
        for (const WeatherStatistic& s : weatherStatistics(sample, 0, days))
            if (s.name == "frost-day share") shares.push_back(s.value);
        return shares;
    };
    for (const std::vector<double>* record : {&fahrenheit, &tenths}) {
        const std::vector<double> shown = frostShares(*record, 0.0);
        const std::vector<double> asShown = frostShares(truth, frostLine(*record));
        const std::vector<double> belowZero = frostShares(truth, 0.0);
        ASSERT_EQ(shown.size(), 12u);
        // Over the months: the frost line's rounding (-0.3 for -0.28 C) leaves
        // about 0.002 apart; counting below 0 leaves about 0.02 for whole F.
        double near = 0.0, apart = 0.0;
        for (std::size_t m = 0; m < shown.size(); ++m) {
            near += asShown[m] - shown[m];
            apart += belowZero[m] - shown[m];
        }
        EXPECT_NEAR(near / 12.0, 0.0, 0.004);
        if (record == &fahrenheit) {
            EXPECT_GT(apart / 12.0, 0.015);
        }
    }
}

// `text` with the key `from` at the start of a line renamed `to`.
std::string withKeyRenamed(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find("\n" + from + " = ");
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at + 1, from.size(), to);
}

// `text` without the list (of lists) under `key`.
// `text` with the first number of the list `key` (of the table it first
// stands in; a list of lists' first) replaced by `value`.
std::string withFirstValue(std::string text, const std::string& key, const std::string& value) {
    const std::size_t at = text.find("\n" + key + " = [");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    const std::size_t first = text.find_first_of("-0123456789", at + key.size() + 4);
    return text.replace(first, text.find_first_of(",]", first) - first, value);
}

std::string withoutList(std::string text, const std::string& key) {
    const std::size_t at = text.find("\n" + key + " = ");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    const std::size_t end = text.find("\n]\n", at);
    return text.erase(at + 1, end + 3 - (at + 1));
}

TEST(WeatherStationFile, ReadsBackTheSameAndNamesWhatItCannotUse) {
    const Station station = fittedStation(kSites[1]);
    ASSERT_TRUE(station.weather.has_value());
    EXPECT_TRUE(station.weather->radiationEstimated);
    const std::string text = stationFileText(station);
    CollectingDiagnostics warnings;
    const StationFile back = parseStationText(text, "m.toml", warnings);
    ASSERT_TRUE(back.station.weather.has_value());
    EXPECT_EQ(back.station.latitude, station.latitude);
    EXPECT_EQ(back.station.elevation, station.elevation);
    EXPECT_FALSE(back.station.longitude.has_value());
    EXPECT_EQ(back.station.weather->variables[0].meanWet, station.weather->variables[0].meanWet);
    EXPECT_EQ(back.station.weather->variables[2].beforeWetDry,
              station.weather->variables[2].beforeWetDry);
    EXPECT_EQ(back.station.weather->a[6], station.weather->a[6]);
    EXPECT_EQ(back.station.weather->b[11], station.weather->b[11]);
    EXPECT_TRUE(back.station.weather->radiationEstimated);
    EXPECT_EQ(stationFileText(back.station), text);
    EXPECT_NE(text.find("\nresidual_a_dry_wet = ["), std::string::npos);
    EXPECT_EQ(back.station.weather->monthlyAnomaly, station.weather->monthlyAnomaly);
    EXPECT_NE(text.find("\nmonthly_anomaly = ["), std::string::npos);

    // One A and B for all pairs of states, as files written before the pairs
    // were told apart have them: written so and read back into every pair.
    Station onePair = station;
    for (std::size_t m = 0; m < kMonths; ++m)
        for (std::size_t p = 1; p < kWeatherStatePairs; ++p) {
            onePair.weather->a[m][p] = onePair.weather->a[m][0];
            onePair.weather->b[m][p] = onePair.weather->b[m][0];
        }
    const std::string oneText = stationFileText(onePair);
    EXPECT_NE(oneText.find("\nresidual_a = ["), std::string::npos);
    EXPECT_EQ(oneText.find("residual_a_"), std::string::npos);
    const StationFile oneBack = parseStationText(oneText, "m.toml", warnings);
    EXPECT_EQ(oneBack.station.weather->a, onePair.weather->a);
    EXPECT_EQ(oneBack.station.weather->b, onePair.weather->b);

    // An anomaly that would leave April's days no spread of their own.
    Station allAnomaly = station;
    allAnomaly.weather->monthlyAnomaly[3] = {0.6, 0.0, 0.0, 0.5, 0.9, 0.0, 0.0, 0.0, 0.1};

    const std::size_t latitude = text.find("latitude = ");
    const std::string withoutLatitude =
        text.substr(0, latitude) + text.substr(text.find('\n', latitude) + 1);
    const std::size_t radiation = text.find("\n# radiation as a share");
    const struct {
        std::string text;
        const char* key;
        const char* reason;
    } cases[] = {
        {withoutLatitude, "temperature", "needs the station's latitude"},
        {text.substr(0, radiation), "temperature", "both a [temperature] and a [radiation]"},
        {text.substr(0, latitude) + "latitude = 95" + text.substr(text.find('\n', latitude)),
         "latitude", "from -90 to 90"},
        {text.substr(0, latitude) + "latitude = nan" + text.substr(text.find('\n', latitude)),
         "latitude", "from -90 to 90, not nan"},
        // Values no weather has: they generated Tmax of 517 or 10,000 C, or
        // NaN, before they were refused.
        {withFirstValue(text, "tmax_mean_dry", "500"), "temperature.tmax_mean_dry",
         "the mean temperatures, C, lie from -90 to 60"},
        {withFirstValue(text, "tmin_mean_wet", "1e308"), "temperature.tmin_mean_wet",
         "reaches 1e+308 on day 1"},
        {withFirstValue(text, "tmax_sd_dry", "1e4"), "temperature.tmax_sd_dry",
         "the temperatures' SDs, C (a course below 0 is taken as 0), lie from -25 to 25"},
        {withFirstValue(text, "residual_b_dry_wet", "1e308"), "temperature.residual_b_dry_wet",
         "January's value 1 is 1e+308: the values relate standardised residuals and lie from -5 "
         "to 5"},
        {withFirstValue(text, "mean_dry", "40"), "radiation.mean_dry",
         "radiation's values, shares of the clear-sky radiation, lie from -2 to 2"},
        {text + "mean_dri = [1]\n", "", "did you mean 'mean_dry'"},
        {withKeyRenamed(text, "residual_a_dry_dry", "residual_a"), "temperature.residual_a_dry_wet",
         "either residual_a or the four"},
        {withoutList(text, "residual_b_wet_wet"), "temperature.residual_b_wet_wet", "is missing"},
        {stationFileText(allAnomaly), "temperature.monthly_anomaly",
         "April's row 2: its squares (the anomalies' share of the variable's spread) must sum to "
         "less than 1, not 1.06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            parseStationText(c.text, "m.toml", warnings);
            ADD_FAILURE() << "accepted";
        } catch (const StationFileError& e) {
            EXPECT_EQ(e.key(), c.key);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
    }
}

TEST(WeatherCsv, ColumnsFollowTheRainToATenth) {
    const Station station = fittedStation(kSites[0]);
    std::vector<float> rows(std::size_t{2} * kDaysPerYear, 0.0f);
    rows[3] = 2.5f;
    const std::vector<int> order = {1, 0};
    const WeatherDays w = generateWeather(station, rows.data(), order, 9, 0);
    const std::string text = csvSeriesText(rows.data(), order, &w);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "year,month,day,day_of_year,rain_mm,tmax_c,tmin_c,srad_mj");
    const std::string line = text.substr(text.find("2,1,4,4,"));
    EXPECT_EQ(line.substr(0, line.find(',', 8)), "2,1,4,4,2.5");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 2 * kDaysPerYear);
}

}  // namespace
