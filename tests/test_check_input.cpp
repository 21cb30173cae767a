// Loading what rainseries-check compares.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "checking/check_input.h"
#include "core/calendar.h"
#include "formats/series_file.h"

using namespace rainseries;

namespace {

const std::filesystem::path kSamples = std::filesystem::path(RAINSERIES_SOURCE_DIR) / "samples";

}  // namespace

TEST(LoadCheckInput, ReadsTheParametersAndEverySeriesFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("check_input_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<float> rows(std::size_t{2} * kDaysPerYear, 0.0f);
    rows[0] = 1.5f;
    rows[kDaysPerYear + 3] = 2.25f;
    const std::vector<int> order = {0, 1};
    const std::string series = (dir / "Somewh_0_rain.txt").string();
    std::string problem;
    ASSERT_TRUE(writeSeriesFile(series, rows.data(), order, problem)) << problem;
    const std::string params = (kSamples / "Somewh.txt").string();
    CheckInput in;
    in.station.model = ClassicModel{{}, params, {}, {}};
    bool missing = true;
    const bool ok = loadCheckInput({series, series}, in, problem, missing);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(ok) << problem;
    EXPECT_TRUE(std::get<ClassicModel>(in.station.model).months.has_value());
    EXPECT_EQ(in.fileNames, (std::vector<std::string>{series, series}));
    ASSERT_EQ(in.files.size(), 2u);
    EXPECT_EQ(in.files[1], rows);
    // A parameter file is not a series file: the problem names the series file.
    CheckInput again;
    again.station.model = ClassicModel{{}, params, {}, {}};
    EXPECT_FALSE(loadCheckInput({params}, again, problem, missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(problem.rfind("series file " + params + ": ", 0), 0u) << problem;
}

TEST(LoadCheckInput, NamesTheFileThatFails) {
    const std::string params = (kSamples / "Somewh.txt").string();
    const std::string missing = (kSamples / "no-such-file.txt").string();
    struct Case {
        const char* what;
        std::string paramsPath;
        std::vector<std::string> series;
        std::string start;  // of the problem
        bool missing;       // the file at fault is not there
    };
    const Case cases[] = {
        {"missing parameter file", missing, {params}, "parameter file '" + missing + "': ", true},
        {"missing series file", params, {missing}, "series file " + missing + ": ", true},
        {"a parameter file that is a folder", kSamples.string(), {params},
         "parameter file '" + kSamples.string() + "': ", false},
    };
    for (const Case& c : cases) {
        CheckInput in;
        in.station.model = ClassicModel{{}, c.paramsPath, {}, {}};
        std::string problem;
        bool missingFile = false;
        EXPECT_FALSE(loadCheckInput(c.series, in, problem, missingFile)) << c.what;
        EXPECT_EQ(problem.rfind(c.start, 0), 0u) << c.what << ": " << problem;
        EXPECT_EQ(missingFile, c.missing) << c.what;
    }
}

TEST(CatalogueStationOfSeriesNames, TheCodeEveryNameCarries) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        int station;  // menu number, 0 for none
    };
    const Case cases[] = {
        {"Windhoek's files in a folder", {"out/681100_0_rain.txt", "out/681100_12_rain.txt"}, 4},
        {"a code with underscores and letters", {"Gellap_3_rain.txt"}, 9},
        {"codes of two stations", {"681100_0_rain.txt", "680140_1_rain.txt"}, 0},
        {"a code outside the catalogue", {"GrandJ_0_rain.txt"}, 0},
        {"the fallback's code", {"Somewh_0_rain.txt"}, 0},
        {"another form of name", {"681100_0_rain.csv"}, 0},
        {"no index", {"681100__rain.txt"}, 0},
        {"an index that is not a number", {"681100_x_rain.txt"}, 0},
        {"one name of another form", {"681100_0_rain.txt", "renamed.txt"}, 0},
        {"no file", {}, 0},
    };
    for (const Case& c : cases) {
        const Station* s = catalogueStationOfSeriesNames(c.paths);
        EXPECT_EQ(s == nullptr ? 0 : s->number, c.station) << c.what;
    }
}
