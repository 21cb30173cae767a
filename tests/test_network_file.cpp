// Network files: the stations they join and the correlations that join them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rainseries/network.h"
#include "rainseries/rainseries.h"
#include "support/test_support.h"

namespace {

// A markov station file of code `code` (the shared Grand Junction fit,
// renamed), with or without the class table it has.
std::string stationText(const std::string& code, bool classes = false) {
    // The path starts at the source folder given by the build, so the test finds the shared file
    // from whatever folder it is run in.
    std::string text = readFile(std::filesystem::path(RAINSERIES_SOURCE_DIR) /
                                "tests/data/grand-junction-markov.toml");
    // The value is replaced up to the end of its line, whatever its length. A shared file without
    // "code = " would leave `at` at npos, and replace() would then throw std::out_of_range.
    const std::size_t at = text.find("code = ");
    text.replace(at, text.find('\n', at) - at, "code = \"" + code + "\"");
    // The newline in the search text ties the key to the start of a line, and `table` is the
    // position of that newline, not of the key.
    const std::size_t table = text.find("\nclasses = ");
    // Erases from the newline before the key up to, but not including, the one that ends its line,
    // so exactly one newline is left between the neighbouring lines.
    if (!classes && table != std::string::npos)
        text.erase(table, text.find('\n', table + 1) - table);
    // Goes in just before the newline that ends the code line: the inserted text brings its own
    // leading newline and uses the existing one as its end. The shares add up to 1 (0.339 + 0.562
    // + 0.099).
    if (classes && table == std::string::npos)
        text.insert(text.find('\n', at), "\nclasses = [0, 0.339, 0.562, 0.099, 0, 0, 0, 0, 0, 0]");
    return text;
}

// Five lines of text, which the line numbers expected further down count on. A has no day_shift,
// so that its default is tested, and B has -1.
constexpr const char* kStations =
    "[[station]]\nfile = \"A.toml\"\n[[station]]\nfile = \"B.toml\"\nday_shift = -1\n";

// Gives occurrence and year as a single matrix and amounts as twelve, so that one load covers both
// forms: the single occurrence matrix must come back for every month, the twelve each in their
// own.
TEST(NetworkFile, ReadsItsStationsAndTheirCorrelationsByMonth) {
    TempDir dir;
    writeFile(dir.path() / "A.toml", stationText("A"));
    writeFile(dir.path() / "B.toml", stationText("B"));
    std::string months = "amounts = [";
    // The months get 0.10 to 0.21, a different value each, so a matrix stored under the wrong
    // month shows. The offset of 10 keeps two digits: with plain m, months 1 and 10 would give 0.1
    // and 0.10, the same number.
    for (int m = 0; m < 12; ++m)
        months += std::string(m ? ", " : "") + "[[1, 0." + std::to_string(m + 10) + "], [0." +
                  std::to_string(m + 10) + ", 1]]";
    // `months` is still an open list here; the "]" before the year key closes it.
    writeFile(dir.path() / "net.toml", std::string("name = \"two gauges\"\n") + kStations +
                                           "[correlations]\noccurrence = [[1, 0.7], [0.7, 1]]\n" +
                                           months + "]\nyear = [[1, -0.25], [-0.25, 1]]\n");
    const rainseries::Network net = rainseries::loadNetwork(dir.path() / "net.toml");
    EXPECT_EQ(net.name, "two gauges");
    ASSERT_EQ(net.stations.size(), 2u);
    EXPECT_EQ(net.stations[0].station.code, "A");
    EXPECT_EQ(net.stations[1].station.code, "B");
    EXPECT_EQ(net.stations[0].dayShift, 0);
    EXPECT_EQ(net.stations[1].dayShift, -1);
    EXPECT_EQ(net.stations[1].file, dir.path() / "B.toml");
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(net.occurrence[static_cast<std::size_t>(m)](0, 1), 0.7);
        EXPECT_DOUBLE_EQ(net.amounts[static_cast<std::size_t>(m)](1, 0), (m + 10) / 100.0);
    }
    EXPECT_EQ(net.year(0, 1), -0.25);
    EXPECT_FALSE(net.weather.has_value());
    // Row by row, the ones of a 3 x 3 identity matrix stand at positions 0, 4 and 8.
    EXPECT_EQ(rainseries::Correlations::independent(3).values,
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(NetworkFile, RefusesWhatCannotJoinStationsNamingLineKeyAndReason) {
    TempDir dir;
    writeFile(dir.path() / "A.toml", stationText("A"));
    writeFile(dir.path() / "B.toml", stationText("B"));
    // Another file name with the same code A, so the clash can only come from the code inside the
    // file.
    writeFile(dir.path() / "A2.toml", stationText("A"));
    writeFile(dir.path() / "C.toml", stationText("C", true));
    // Holds only the [correlations] table and ends in a newline. Keys appended after it, such as
    // year or weather, therefore belong to that table, and station entries have to be put before
    // it.
    const std::string ok =
        "[correlations]\noccurrence = [[1, 0.7], [0.7, 1]]\namounts = [[1, 0.6], [0.6, 1]]\n";
    const std::string year = "year = [[1, 0.5], [0.5, 1]]\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // the end of the message after the file's name
    };
    const Case cases[] = {
        {"not TOML", "occurrence = [[1,", "line 1: not a TOML file"},
        {"an unknown key", std::string(kStations) + ok + year + "years = 3\n",
         "line 10, key 'correlations.years': unknown key 'years'; the keys are occurrence "
         "amounts year weather"},
        {"no station", ok + year, "key 'station': is missing"},
        {"no correlations", kStations, "key 'correlations': is missing"},
        {"a missing station file", "[[station]]\nfile = \"none.toml\"\n" + ok + year,
         "line 2: station file"},
        {"two stations of one code",
         "[[station]]\nfile = \"A.toml\"\n[[station]]\nfile = \"A2.toml\"\n" + ok + year,
         "line 4, key 'station.file': two stations have the code A"},
        {"a class table",
         "[[station]]\nfile = \"A.toml\"\n[[station]]\nfile = \"C.toml\"\n" + ok + year,
         "has a class table: a network's stations generate without one"},
        {"a station file outside the folder", "[[station]]\nfile = \"../A.toml\"\n" + ok + year,
         "leaves the network file's folder"},
        {"a day shift beyond a day", "[[station]]\nfile = \"A.toml\"\nday_shift = 2\n" + ok + year,
         "line 3, key 'station.day_shift': must be -1, 0 or 1"},
        {"a matrix of another size",
         std::string(kStations) + "[correlations]\noccurrence = [[1]]\n" +
             ok.substr(ok.find("amounts")) + year,
         "key 'correlations.occurrence': must be 2 rows of 2 correlations"},
        {"a diagonal other than 1",
         std::string(kStations) + "[correlations]\noccurrence = [[1, 0.7], [0.7, 0.9]]\n" +
             ok.substr(ok.find("amounts")) + year,
         "key 'correlations.occurrence': the correlation of station 2 with itself must be 1, not "
         "0.9"},
        {"not symmetric", std::string(kStations) + ok + "year = [[1, 0.5], [0.4, 1]]\n",
         "key 'correlations.year': not symmetric: row 2, column 1 holds 0.4 and row 1, column 2 "
         "0.5"},
        {"beyond 1", std::string(kStations) + ok + "year = [[1, 1.5], [1.5, 1]]\n",
         "key 'correlations.year': a correlation is a number from -1 to 1, not 1.5"},
        {"not positive definite", std::string(kStations) + ok + "year = [[1, 1], [1, 1]]\n",
         "key 'correlations.year': not positive definite (its least eigenvalue is 0)"},
        {"eleven months",
         std::string(kStations) + ok.substr(0, ok.find("amounts")) + "amounts = [" +
             [] {
                 // Eleven identity matrices, each valid by itself, so only their number can be
                 // refused.
                 std::string m;
                 for (int i = 0; i < 11; ++i) m += std::string(i ? "," : "") + "[[1,0],[0,1]]";
                 return m;
             }() +
             "]\n" + year,
         "key 'correlations.amounts': holds 11 matrices: give one for every month, or twelve"},
        {"weather without a weather model",
         std::string(kStations) + ok + year + "weather = [[1, 0], [0, 1]]\n",
         "key 'correlations.weather': station A ("},
    };
    // Every case overwrites the same net.toml, while the station files written above serve them
    // all.
    for (const Case& c : cases) {
        writeFile(dir.path() / "net.toml", c.text);
        try {
            (void)rainseries::loadNetwork(dir.path() / "net.toml");
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const rainseries::Error& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.exitStatus(), 2) << c.what;
            // rfind with position 0 can match only at the very start, which makes this a test of
            // the prefix.
            EXPECT_EQ(message.rfind("network file '" + (dir.path() / "net.toml").string() + "'", 0),
                      0u)
                << c.what << ": " << message;
            // Looks for the text anywhere in the message, so a case may give just the part that
            // doesn't depend on the temporary folder.
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

}  // namespace
