#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rainseries/generation/year_model.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/series_file.h"
#include "rainseries/generation/stations.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

TEST(Shuffle, SwapsEachPositionWithTheIntegerModuloItsCount) {
    std::vector<int> order = {0, 1, 2, 3};
    ScriptedStream st{{0, 5, 2}};
    shuffleYears(order, st);
    EXPECT_EQ(order, (std::vector<int>{1, 0, 3, 2}));
    EXPECT_EQ(st.drawn(), 3u);
    EXPECT_FALSE(st.overrun);
    // One year: nothing is drawn.
    std::vector<int> one = {0};
    ScriptedStream none{{}};
    shuffleYears(one, none);
    EXPECT_EQ(none.drawn(), 0u);
    EXPECT_FALSE(none.overrun);
}

TEST(SeriesFile, OneLinePerRowInTheGivenOrder) {
    TempDir dir;
    std::vector<float> rows(std::size_t{3} * 365, 0.0f);
    rows[0] = 1.5f;           // row 0, 1 January
    rows[365 + 364] = 2e-5f;  // row 1, 31 December
    rows[2 * 365 + 58] = 7.0f;
    const auto path = dir.path() / "X_0_rain.txt";
    writeFile(path, "stale contents of an earlier run\n");
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(path, rows.data(), {2, 0, 1}, reason)) << reason;
    const auto line = [](int day, const char* text) {
        std::string l;
        for (int k = 0; k < 365; ++k) {
            if (k > 0) l += '\t';
            l += k == day ? text : "0";
        }
        return l;
    };
    const std::string row2 = line(58, "7"), row0 = line(0, "1.5"), row1 = line(364, "2e-05");
    EXPECT_EQ(readFile(path), row2 + "\n" + row0 + "\n" + row1 + "\n");
    // Nothing but the series file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SeriesFile, FailureLeavesNoFileBehind) {
    TempDir dir;
    std::vector<float> rows(365, 1.0f);
    std::string reason;
    // A folder stands where the series file should go.
    std::filesystem::create_directory(dir.path() / "Y_0_rain.txt");
    EXPECT_FALSE(writeSeriesFile(dir.path() / "Y_0_rain.txt", rows.data(), {0}, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Y_0_rain.txt"));
    // A folder that does not exist.
    EXPECT_FALSE(writeSeriesFile(dir.path() / "none" / "Z_0_rain.txt", rows.data(), {0}, reason));
    EXPECT_EQ(reason, std::strerror(ENOENT));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Records what an AtomicFile tells of its temporary file, and whether the
// file was there when it was told.
class RecordingHook : public TemporaryFileHook {
  public:
    void created(const std::filesystem::path& temporary) noexcept override {
        events.push_back("created " + std::string(std::filesystem::exists(temporary) ? "there" : "absent"));
        names.push_back(temporary);
    }
    void gone(const std::filesystem::path& temporary) noexcept override {
        events.push_back("gone " + std::string(std::filesystem::exists(temporary) ? "there" : "absent"));
        names.push_back(temporary);
    }
    std::vector<std::string> events;
    std::vector<std::filesystem::path> names;
};

TEST(SeriesFile, HookHearsOfTheTemporaryFile) {
    TempDir dir;
    std::vector<float> rows(365, 1.0f);
    std::string reason;
    RecordingHook hook;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "H_0_rain.txt", rows.data(), {0}, reason, &hook));
    EXPECT_EQ(hook.events, (std::vector<std::string>{"created there", "gone absent"}));
    ASSERT_EQ(hook.names.size(), 2u);
    EXPECT_EQ(hook.names[0], hook.names[1]);
    EXPECT_EQ(hook.names[0].parent_path(), dir.path());
    EXPECT_NE(hook.names[0], dir.path() / "H_0_rain.txt");
    // A failed commit removes the temporary file and says so too.
    RecordingHook failed;
    std::filesystem::create_directory(dir.path() / "D_0_rain.txt");
    EXPECT_FALSE(writeSeriesFile(dir.path() / "D_0_rain.txt", rows.data(), {0}, reason, &failed));
    EXPECT_EQ(failed.events, (std::vector<std::string>{"created there", "gone absent"}));
}

TEST(Summary, PrintsTheExampleBlock) {
    std::ostringstream out;
    writeSummary(out, 30, {9, 13, 7, 1, 0, 0, 0, 0, 0, 0}, catalogueStation(9).classes, 4116.9f);
    EXPECT_EQ(out.str(),
              "\nclass probabilities\n"
              "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = 137.2\n"
              "   0.3  0.43  0.23 0.033     0     0     0     0     0     0\tgenerated\n"
              "  0.29  0.43   0.2  0.08     0     0     0     0     0     0\tobserved\n");
}

TEST(Summary, ProductsAreFormedInDoubleAndLongSharesRunIntoTheField) {
    std::ostringstream out;
    writeSummary(out, 30, {}, ClassTable::noCheck(), 3022.499755859375f);
    EXPECT_NE(out.str().find("MAP = 100.7\n"), std::string::npos);
    EXPECT_NE(
        out.str().find("     1     1     1     1     1     1     1     1     1     1\tobserved"),
        std::string::npos);
    out.str("");
    writeSummary(out, 1200, {1, 1199, 0, 0, 0, 0, 0, 0, 0, 0}, ClassTable::noCheck(), 0.0f);
    EXPECT_NE(out.str().find("MAP = 0\n0.00083     1     0"), std::string::npos) << out.str();
}

// A series through the library, with a real stream: its file and its counts
// must agree with the quota rule.
TEST(RunSeries, WritesTheAcceptedYearsAndCountsThem) {
    TempDir dir;
    std::string text = "Test station\n";
    for (int m = 1; m <= 12; ++m) {
        const bool summer = m <= 4 || m >= 10;
        text += std::to_string(m) + " 0 " + (summer ? "0.25" : "0.03") + " 0.1 0.03 120\n";
    }
    writeFile(dir.path() / "681100.txt", text);
    RunRequest request;
    request.station = catalogueStation(4);
    request.years = 30;
    request.series = 1;
    request.firstIndex = 2;
    request.seed = 123;
    request.dir = dir.path();
    std::ostringstream out;
    CollectingDiagnostics diagnostics;
    EXPECT_EQ(runSeries(request, out, diagnostics), 0);
    EXPECT_TRUE(out.str().starts_with(
        "--------------------\nOutput is in file'681100_2_rain.txt'.\n"
        "--------------------\nannual precipitation summary\n\n"));
    const std::string file = readFile(dir.path() / "681100_2_rain.txt");
    std::istringstream lines(file);
    std::string line;
    int n = 0;
    std::array<int, 10> counts{};
    float mapSum = 0.0f;
    while (std::getline(lines, line)) {
        ++n;
        ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 364);
        std::istringstream values(line);
        float total = 0.0f, v;
        while (values >> v) total += v;
        mapSum += total;
        ++counts[static_cast<std::size_t>(annualClass(total))];
    }
    EXPECT_EQ(n, 30);
    EXPECT_TRUE(file.ends_with("\n") && file.find('\r') == std::string::npos);
    const ClassTable& table = catalogueStation(4).classes;
    for (std::size_t c = 0; c < 10; ++c) {
        // Never more than the quota allows: q - 1 years stay below the share.
        if (counts[c] > 0) {
            EXPECT_GT(table.shares[c], (counts[c] - 1) / 30.0) << c;
        }
    }
    // The summary shows the same counts.
    std::ostringstream summary;
    writeSummary(summary, 30, counts, table, mapSum);
    const std::string printed = out.str();
    const std::string generatedLine = summary.str().substr(summary.str().find("MAP") );
    EXPECT_NE(printed.find(generatedLine.substr(generatedLine.find('\n') + 1)), std::string::npos);
}

TEST(RunSeries, TwoRunsInTwoThreadsWriteWhatTheyWriteOneAfterTheOther) {
    const auto run = [](const std::filesystem::path& folder, std::uint64_t seed,
                        std::string& printed) {
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   folder / "681100.txt");
        RunRequest request;
        request.station = catalogueStation(4);
        request.years = 200;
        request.series = 3;
        request.seed = seed;
        request.dir = folder;
        std::ostringstream out;
        CollectingDiagnostics diagnostics;
        EXPECT_EQ(runSeries(request, out, diagnostics), 0);
        printed = out.str();
    };
    TempDir a, b, c, d;
    std::string outA, outB, outC, outD;
    run(a.path(), 11, outA);
    run(b.path(), 12, outB);
    std::thread first([&] { run(c.path(), 11, outC); });
    std::thread second([&] { run(d.path(), 12, outD); });
    first.join();
    second.join();
    EXPECT_EQ(outA, outC);
    EXPECT_EQ(outB, outD);
    EXPECT_NE(outA, outB);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "681100_" + std::to_string(i) + "_rain.txt";
        EXPECT_TRUE(readFile(a.path() / name) == readFile(c.path() / name)) << name;
        EXPECT_TRUE(readFile(b.path() / name) == readFile(d.path() / name)) << name;
    }
}

}  // namespace

namespace {

TEST(SeriesReader, ReadsWhatTheWriterWrites) {
    TempDir dir;
    std::vector<float> rows(std::size_t{2} * 365);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<float>(i % 7) * 0.37f;
    rows[5] = 2e-5f;
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "S_0_rain.txt", rows.data(), {1, 0}, reason));
    std::vector<float> values;
    std::string problem;
    ASSERT_TRUE(readSeriesFile(dir.path() / "S_0_rain.txt", values, problem)) << problem;
    ASSERT_EQ(values.size(), rows.size());
    // Six significant digits: equal within a relative 5e-6.
    for (std::size_t k = 0; k < 365; ++k) {
        EXPECT_NEAR(values[k], rows[365 + k], rows[365 + k] * 5e-6) << k;
        EXPECT_NEAR(values[365 + k], rows[k], rows[k] * 5e-6) << k;
    }
}

TEST(SeriesReader, NamesTheLineAndValueOfAMalformedFile) {
    std::string year;
    for (int k = 0; k < 365; ++k) year += k ? "\t1.5" : "0";
    const std::string good = year + "\n";
    const struct {
        const char* name;
        std::string text;
        std::string problem;
    } cases[] = {
        {"364 values", good + year.substr(0, year.rfind('\t')) + "\n",
         "line 2: 364 values, expected 365"},
        {"366 values", year + "\t2\n", "line 1: more than 365 values"},
        {"text for a number", good + good + "0\tabc" + year.substr(1 + 4) + "\n",
         "line 3, value 2: 'abc' is not a finite number"},
        {"empty line", good + "\n" + good, "line 2: empty line"},
        {"two tabs", "0\t\t" + year.substr(2 + 4) + "\n",
         "line 1, value 2: '' is not a finite number"},
        {"empty file", "", "no years in the file"},
    };
    for (const auto& c : cases) {
        std::vector<float> values;
        std::string problem;
        EXPECT_FALSE(parseSeriesText(c.text, values, problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    std::vector<float> values;
    std::string problem;
    EXPECT_TRUE(parseSeriesText(year + "\r\n" + year, values, problem)) << problem;
    EXPECT_EQ(values.size(), 730u);
    EXPECT_FALSE(readSeriesFile("/nonexistent/x_rain.txt", values, problem));
    EXPECT_EQ(problem, "/nonexistent/x_rain.txt: No such file or directory");
}

}  // namespace
