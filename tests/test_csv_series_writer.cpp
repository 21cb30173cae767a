#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "generation/stations.h"
#include "output/csv_series_writer.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Two years: row 0 and row 1, mostly dry, a few marked days.
std::vector<float> tinyRows() {
    std::vector<float> rows(std::size_t{2} * kDaysPerYear, 0.0f);
    rows[0] = 12.345678f;               // row 0, 1 January
    rows[58] = 0.1f;                    // row 0, 28 February
    rows[kDaysPerYear + 0] = 1.5f;      // row 1, 1 January
    rows[kDaysPerYear + 59] = 250.0f;   // row 1, 1 March
    rows[kDaysPerYear + 364] = 3e-7f;   // row 1, 31 December
    return rows;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no line feed>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

TEST(CsvSeriesText, HeaderThenADatedRowADayInTheGivenOrder) {
    const std::vector<float> rows = tinyRows();
    // The file's year 1 is row 1, its year 2 row 0.
    const std::string text = csvSeriesText(rows.data(), {1, 0});
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 1u + 2 * kDaysPerYear);
    struct Case {
        std::size_t line;
        const char* text;
    };
    const Case cases[] = {
        {0, "year,month,day,day_of_year,rain_mm"},
        {1, "1,1,1,1,1.5"},
        {2, "1,1,2,2,0"},
        {59, "1,2,28,59,0"},
        {60, "1,3,1,60,250"},
        {365, "1,12,31,365,3e-07"},
        {366, "2,1,1,1,12.3457"},
        {366 + 58, "2,2,28,59,0.1"},
        {730, "2,12,31,365,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
    EXPECT_EQ(text.back(), '\n');
}

TEST(CsvSeriesText, NoYearsLeaveTheHeaderAlone) {
    EXPECT_EQ(csvSeriesText(nullptr, {}), "year,month,day,day_of_year,rain_mm\n");
}

TEST(CsvSeriesWriter, WritesTheFileOfTheSeriesWhole) {
    TempDir dir;
    CsvSeriesWriter writer(dir.path());
    const Station& station = catalogueStation(4);
    const std::filesystem::path target = writer.target(station, 3);
    EXPECT_EQ(target, dir.path() / "681100_3_rain.csv");
    const std::vector<float> rows = tinyRows();
    std::string reason;
    ASSERT_TRUE(writer.write(station, 3, rows.data(), {0, 1}, reason)) << reason;
    EXPECT_EQ(readFile(target), csvSeriesText(rows.data(), {0, 1}));
    // Nothing else (no temporary file) is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(CsvSeriesWriter, AFolderThatIsMissingFailsWithTheReason) {
    TempDir dir;
    CsvSeriesWriter writer(dir.path() / "missing");
    const std::vector<float> rows = tinyRows();
    std::string reason;
    EXPECT_FALSE(writer.write(catalogueStation(4), 0, rows.data(), {0, 1}, reason));
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
