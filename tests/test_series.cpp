#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rainseries/generation/year_model.h"
#include "rainseries/generation/run_state.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/series_file.h"
#include "rainseries/generation/stations.h"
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

TEST(Summary, PrintsTheExampleBlock) {
    resetRunState();
    years = 30;
    MAP = 4116.9f;
    less100 = 9, less200 = 13, less300 = 7, less400 = 1;
    pDStation = DGellapOst;
    std::ostringstream out;
    printSummary(out);
    EXPECT_EQ(out.str(),
              "\nclass probabilities\n"
              "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = 137.2\n"
              "   0.3  0.43  0.23 0.033     0     0     0     0     0     0\tgenerated\n"
              "  0.29  0.43   0.2  0.08     0     0     0     0     0     0\tobserved\n");
}

TEST(Summary, ProductsAreFormedInDoubleAndLongSharesRunIntoTheField) {
    resetRunState();
    years = 30;
    MAP = 3022.499755859375f;
    pDStation = DNoCheck;
    std::ostringstream out;
    printSummary(out);
    EXPECT_NE(out.str().find("MAP = 100.7\n"), std::string::npos);
    EXPECT_NE(
        out.str().find("     1     1     1     1     1     1     1     1     1     1\tobserved"),
        std::string::npos);
    years = 1200;
    MAP = 0.0f;
    less100 = 1;
    less200 = 1199;
    out.str("");
    printSummary(out);
    EXPECT_NE(out.str().find("MAP = 0\n0.00083     1     0"), std::string::npos) << out.str();
}

// A series through the library, with a real stream: its file and its counters
// must agree with the quota rule.
TEST(GenerateRain, WritesTheAcceptedYearsAndCountsThem) {
    TempDir dir;
    std::string text = "Test station\n";
    for (int m = 1; m <= 12; ++m) {
        const bool summer = m <= 4 || m >= 10;
        text += std::to_string(m) + " 0 " + (summer ? "0.25" : "0.03") + " 0.1 0.03 120\n";
    }
    writeFile(dir.path() / "681100.txt", text);
    resetRunState();
    selectStation(4);
    years = 30;
    seriesYears.resize(30);
    std::iota(seriesYears.begin(), seriesYears.end(), 0);
    stream.seed(123);
    std::vector<float> daily(std::size_t{30} * 365);
    testing::internal::CaptureStdout();
    EXPECT_EQ(generateRain(pStation, 30, 2, daily.data(), dir.path()), SeriesOutcome::written);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "--------------------\nOutput is in file'681100_2_rain.txt'.\n"
              "--------------------\nannual precipitation summary\n\n");
    const std::string file = readFile(dir.path() / "681100_2_rain.txt");
    std::istringstream lines(file);
    std::string line;
    int n = 0, counts[10] = {};
    double mapSum = 0.0;
    while (std::getline(lines, line)) {
        ++n;
        ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 364);
        std::istringstream values(line);
        float total = 0.0f, v;
        while (values >> v) total += v;
        mapSum += total;
        ++counts[annualClass(total)];
    }
    EXPECT_EQ(n, 30);
    EXPECT_TRUE(file.ends_with("\n") && file.find('\r') == std::string::npos);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(counts[c], *classCounters[c]) << c;
        // Never more than the quota allows: q - 1 years stay below the share.
        if (counts[c] > 0) {
            EXPECT_GT(DWindhoek[c], (counts[c] - 1) / 30.0) << c;
        }
    }
    EXPECT_NEAR(MAP, mapSum, 1.0);
    std::vector<int> sorted = seriesYears;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 30; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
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
