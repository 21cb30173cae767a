// Runs with a fixed seed must write the same bytes forever: the stored files
// under tests/golden/expected were made by the program itself and checked by
// hand when they were first written; any change to the generator, the quota
// test, the shuffle or the number formatting that alters a single byte fails
// here. Set RAINSERIES_UPDATE_GOLDEN=1 to rewrite them after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/series_printer.h"
#include "generation/run.h"
#include "station_files/station_file.h"
#include "generation/stations.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

const std::filesystem::path kGolden = RAINSERIES_SOURCE_DIR "/tests/golden";

struct SeededRun {
    const char* name;
    int station;
    int years;
    int copies;
    unsigned long long seed;
    int status;
};

class SeededGolden : public testing::TestWithParam<SeededRun> {};

TEST_P(SeededGolden, WritesTheStoredBytes) {
    const SeededRun& run = GetParam();
    TempDir dir;
    const std::string code = catalogueStation(run.station).code;
    std::filesystem::copy_file(kGolden / (code + ".txt"), dir.path() / (code + ".txt"));
    const Station station = Station::menuChoice(run.station, dir.path());
    RunOptions options;
    options.years = run.years;
    options.series = run.copies;
    options.seed = run.seed;
    options.dir = dir.path();
    std::ostringstream printed;
    CollectingDiagnostics diagnostics;
    tools::SeriesPrinter printer(station, printed, diagnostics);
    const int status = runSeries(station, options, printer);
    const std::string out = printed.str();
    EXPECT_EQ(status, run.status);
    EXPECT_TRUE(diagnostics.messages.empty());

    const std::filesystem::path expected = kGolden / "expected" / run.name;
    if (std::getenv("RAINSERIES_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::remove_all(expected);
        std::filesystem::create_directories(expected);
        writeFile(expected / "stdout", out);
        for (int i = 0; i < run.copies; ++i) {
            const std::string name = code + "_" + std::to_string(i) + "_rain.txt";
            std::filesystem::copy_file(dir.path() / name, expected / name);
        }
        GTEST_SKIP() << "expected files rewritten in " << expected;
    }
    EXPECT_EQ(out, readFile(expected / "stdout"));
    for (int i = 0; i < run.copies; ++i) {
        const std::string name = code + "_" + std::to_string(i) + "_rain.txt";
        ASSERT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
        EXPECT_TRUE(readFile(dir.path() / name) == readFile(expected / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, SeededGolden,
                         testing::Values(SeededRun{"windhoek-quotas", 4, 40, 2, 1234567, 0},
                                         SeededRun{"tiny-amounts-no-check", 2, 30, 1, 42, 0}),
                         [](const testing::TestParamInfo<SeededRun>& p) {
                             std::string n = p.param.name;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// A station file of the first-order markov model (as rainseries-fit wrote it
// for the Grand Junction record before the second order, the tail, correlated
// years and the stratified rule came): its series keep every byte. The stored
// series files were written by that earlier version.
TEST(SeededGolden, FirstOrderMarkovStationFileWritesTheStoredBytes) {
    TempDir dir;
    CollectingDiagnostics diagnostics;
    const Station station = readStationFile(kGolden / "markov-first-order.toml", diagnostics).station;
    RunOptions options;
    options.years = 25;
    options.series = 2;
    options.seed = 77;
    options.dir = dir.path();
    std::ostringstream printed;
    tools::SeriesPrinter printer(station, printed, diagnostics);
    EXPECT_EQ(runSeries(station, options, printer), 0);
    EXPECT_TRUE(diagnostics.messages.empty());
    const std::filesystem::path expected = kGolden / "expected" / "markov-first-order";
    if (std::getenv("RAINSERIES_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::remove_all(expected);
        std::filesystem::create_directories(expected);
        writeFile(expected / "stdout", printed.str());
        for (int i = 0; i < options.series; ++i) {
            const std::string name = station.code + "_" + std::to_string(i) + "_rain.txt";
            std::filesystem::copy_file(dir.path() / name, expected / name);
        }
        GTEST_SKIP() << "expected files rewritten in " << expected;
    }
    EXPECT_EQ(printed.str(), readFile(expected / "stdout"));
    for (int i = 0; i < options.series; ++i) {
        const std::string name = station.code + "_" + std::to_string(i) + "_rain.txt";
        ASSERT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
        EXPECT_TRUE(readFile(dir.path() / name) == readFile(expected / name)) << name;
    }
}

}  // namespace
