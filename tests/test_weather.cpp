// Temperature and radiation beside the rain: records with their columns, the
// fit, the station file, and generated days against the shared records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <variant>

#include "generation/calendar.h"
#include "generation/daily_model.h"
#include "generation/station_file.h"
#include "fitting/record.h"
#include "output/csv_series_writer.h"
#include "rainseries/rainseries.h"
#include "support/test_support.h"
#include "weather/solar.h"
#include "weather/weather_fit.h"
#include "weather/weather_generator.h"
#include "weather/weather_report.h"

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
}

// Fitted to each shared record, the model is set against 20 simulated records
// of the record's length: the record lies within the model's 90 % band for
// most rows (about 1 in 10 outside by chance alone), and for the means on wet
// and dry days in most months.
TEST(WeatherFit, SharedRecordsMostlyWithinTheModelsBand) {
    for (const Site& site : kSites) {
        SCOPED_TRACE(site.file);
        const DailyRecord record = readRecord(dataFile(site.file));
        const Station station = fittedStation(site);
        const std::vector<WeatherComparisonRow> rows =
            weatherComparison(record, station, 0.1, 7);
        int outside = 0, meansOutside = 0, judged = 0;
        for (const WeatherComparisonRow& r : rows) {
            if (std::isnan(r.record)) continue;
            ++judged;
            outside += r.within ? 0 : 1;
            if (!r.within && r.name.find("mean,") != std::string::npos) ++meansOutside;
        }
        EXPECT_EQ(judged, 168);
        EXPECT_LE(outside, judged * 3 / 10) << weatherComparisonText(rows);
        EXPECT_LE(meansOutside, 8) << weatherComparisonText(rows);
    }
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
        {text + "mean_dri = [1]\n", "", "did you mean 'mean_dry'"},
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
