#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/diagnostics.h"
#include "fitting/fit_output.h"
#include "records/record.h"
#include "fitting/record_fit.h"
#include "station_files/station_file.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

TEST(FitOutput, StationNameIsTheGivenOneElseTheRecordsStem) {
    const struct {
        const char* name;
        const char* record;
        const char* expected;
    } cases[] = {
        {"Grand Junction", "data/gj.csv", "Grand Junction"},
        {"", "data/grand-junction.csv", "grand-junction"},
        {"", "record", "record"},
        {"", "data/.csv", ".csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedStationName(c.name, c.record), c.expected) << c.record;
}

TEST(FitOutput, ParamsTitleNamesTheRecordItsDatesAndTheThreshold) {
    DailyRecord csv;
    csv.fromCsv = true;
    csv.firstDate = "1900-01-01";
    csv.lastDate = "2024-12-31";
    EXPECT_EQ(fittedParamsTitle(csv, "gj.csv", 0.1),
              "Fitted by rainseries-fit from gj.csv 1900-01-01..2024-12-31, wet >= 0.1 mm");
    EXPECT_EQ(fittedParamsTitle(DailyRecord{}, "gj_0_rain.txt", 0.254),
              "Fitted by rainseries-fit from gj_0_rain.txt, wet >= 0.254 mm");
    // A long name is shortened so that the line fits a parameter file.
    const std::string title = fittedParamsTitle(csv, std::string(300, 'x') + ".csv", 1.0);
    std::string problem;
    EXPECT_TRUE(checkParamFileHeader(title, problem)) << problem;
    EXPECT_NE(title.find("..."), std::string::npos);
}

TEST(FitOutput, WritesTheParameterAndStationFilesWhole) {
    TempDir dir;
    const std::filesystem::path station = dir.path() / "GJ.toml";
    EXPECT_EQ(paramsBesideStationFile(station), dir.path() / "GJ.txt");
    std::array<double, kMonths> totals{};
    MonthlyParams params{};
    for (int m = 0; m < 12; ++m) {
        totals[static_cast<std::size_t>(m)] = 10.0 + m;
        params[static_cast<std::size_t>(m)] = {0.1f, 0.2f, 0.05f, 40.0f};
    }
    std::string problem, expected;
    ASSERT_TRUE(writeParamFile(dir.path() / "GJ.txt", "title", totals, params, nullptr, problem))
        << problem;
    ASSERT_TRUE(formatParamFile("title", totals, params, expected, problem));
    EXPECT_EQ(readFile(dir.path() / "GJ.txt"), expected);

    Station s;
    s.code = "GJ";
    s.name = "Grand Junction";
    ASSERT_TRUE(writeClassicStationFile(station, s, "GJ.txt", nullptr, problem)) << problem;
    EXPECT_EQ(readFile(station), stationFileText(s, "GJ.txt"));
    MarkovModel markov;
    markov.yearCv = 0.25;
    ASSERT_TRUE(writeMarkovStationFile(station, s, markov, nullptr, problem)) << problem;
    EXPECT_EQ(readFile(station), stationFileText(s, markov));
    CollectingDiagnostics warnings;
    EXPECT_EQ(std::get<MarkovModel>(readStationFile(station, warnings).station.model).yearCv, 0.25);
}

TEST(FitOutput, FailuresNameTheFile) {
    TempDir dir;
    const std::filesystem::path absent = dir.path() / "absent" / "GJ.toml";
    std::array<double, kMonths> totals{};
    MonthlyParams params{};
    std::string problem;
    EXPECT_FALSE(writeParamFile(dir.path() / "p.txt", "two\nlines", totals, params, nullptr, problem));
    EXPECT_EQ(problem.rfind((dir.path() / "p.txt").string() + ": ", 0), 0u) << problem;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.txt"));
    EXPECT_FALSE(writeParamFile(absent, "title", totals, params, nullptr, problem));
    EXPECT_EQ(problem.rfind(absent.string() + ": cannot write: ", 0), 0u) << problem;
    Station s;
    s.code = "GJ";
    s.name = "GJ";
    EXPECT_FALSE(writeClassicStationFile(absent, s, "GJ.txt", nullptr, problem));
    EXPECT_EQ(problem.rfind(absent.string() + ": cannot write: ", 0), 0u) << problem;
    EXPECT_FALSE(writeMarkovStationFile(absent, s, MarkovModel{}, nullptr, problem));
    EXPECT_EQ(problem.rfind(absent.string() + ": cannot write: ", 0), 0u) << problem;
}

}  // namespace
