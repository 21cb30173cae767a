// The sample parameter files in samples/: one per catalogue station and the
// fallback, checked through the library as the program uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "fitting/quota_measurement.h"
#include "fitting/simulated_years.h"
#include "core/files.h"
#include "generation/annual_total_tail.h"
#include "generation/classic_model.h"
#include "formats/parameter_file.h"
#include "records/record.h"
#include "generation/stations.h"

using namespace rainseries;

namespace {

const std::filesystem::path kSamples = std::filesystem::path(RAINSERIES_SOURCE_DIR) / "samples";

// Mean annual totals the files must reproduce: the table's where the station
// has one; otherwise a plausible figure from ../shared/station-climate.md
// (Rundu: 565 mm, NMS; Gobabis and Sonop: 380 mm, between Windhoek's 378 and
// Sandveld's 396 mm on the same highland; Lüderitz: a small coastal total;
// the fallback: 350 mm, the middle of the inland range).
double wantedMean(const Station& e) {
    if (!e.classes.checksNothing()) return e.classes.mean();
    const std::string code = e.code;
    if (code == "680180") return 565.0;
    if (code == "681160" || code == "Sonop9") return 380.0;
    if (code == "683000") return 20.0;
    return 350.0;
}

class Sample : public ::testing::TestWithParam<int> {};

TEST_P(Sample, MeanSeasonsAndQuotasAsTheStationNeeds) {
    const Station& e = catalogueStation(GetParam());
    SCOPED_TRACE("station " + e.code);
    const std::filesystem::path path = kSamples / (e.code + ".txt");
    std::string text, reason;
    ASSERT_TRUE(readWholeFile(path, text, reason, kMaxSmallFileBytes)) << path << ": " << reason;
    const std::string header = text.substr(0, text.find('\n'));
    EXPECT_LT(header.size(), kHeaderLimit);
    EXPECT_NE(header.find("illustrative"), std::string::npos) << header;
    EXPECT_NE(header.find("not observed data"), std::string::npos) << header;
    EXPECT_NE(header.find("public monthly normals"), std::string::npos) << header;
    MonthlyParams p{};
    ASSERT_TRUE(parseMonthParams(text, p, reason)) << reason;
    const float scale = e.scale;

    // Unconditioned candidate years, the scale factor applied as the program does.
    const long n = 100000;
    const SimulatedYears sim = simulateYears(p, scale, n, 99);
    EXPECT_NEAR(sim.mean / wantedMean(e), 1.0, 0.10);
    // The share of years of 1000 mm or more, computed for the parameter
    // warning, is the simulated one.
    const double beyond = sim.shares[10];
    EXPECT_NEAR(shareOfYearsAtLeast(p, scale, 1000.0).value(), beyond,
                4.0 * std::sqrt(std::max(beyond, 1e-5) * (1.0 - beyond) / n) + 0.03 * beyond);

    // Seasons.
    const std::string code = e.code;
    double year = 0.0, mayToSep = 0.0, mayToAug = 0.0, janToMar = 0.0;
    int wettest = 0;
    for (int m = 0; m < 12; ++m) {
        year += sim.monthlyMean[m];
        if (m >= 4 && m <= 8) mayToSep += sim.monthlyMean[m];
        if (m >= 4 && m <= 7) mayToAug += sim.monthlyMean[m];
        if (m <= 2) janToMar += sim.monthlyMean[m];
        if (sim.monthlyMean[m] > sim.monthlyMean[wettest]) wettest = m;
    }
    if (code == "683000") {  // Lüderitz: little rain, about half of it in winter
        EXPECT_LT(sim.mean, 50.0);
        EXPECT_NEAR(mayToAug / year, 0.49, 0.1);
    } else if (code == "681040") {  // Walvis Bay: March wettest, May-September almost none
        EXPECT_EQ(wettest, 2);
        EXPECT_LT(mayToSep / year, 0.1);
    } else {  // summer rain inland, most of it January to March
        EXPECT_LE(wettest, 2);
        EXPECT_GT(janToMar / year, 0.5);
        EXPECT_LT(mayToSep / year, 0.08);  // nearly dry
    }

    // Every class with a share is reachable, and series fill with at most 200
    // candidates per accepted year on average over ten seeds.
    if (!e.classes.checksNothing()) {
        for (int c = 0; c < 10; ++c) {
            if (e.classes.shares[static_cast<std::size_t>(c)] > 0.0f) {
                EXPECT_GT(sim.shares[static_cast<std::size_t>(c)], 0.0) << "class " << c;
            }
        }
        EXPECT_LE(longRunCandidates(e.classes, sim.shares), 200.0);
    }
    for (const int length : {30, 1000}) {
        double candidates = 0.0;
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
            const std::uint64_t c = seriesCandidates(
                p, scale, e.classes, length, seed, 200ULL * static_cast<std::uint64_t>(length) * 10);
            ASSERT_GT(c, 0u) << length << "-year series, seed " << seed << " not filled";
            candidates += static_cast<double>(c);
        }
        EXPECT_LE(candidates / 10.0 / length, 200.0) << length << "-year series";
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, Sample,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 0),
                         [](const ::testing::TestParamInfo<int>& station) {
                             return catalogueStation(station.param).code;
                         });

}  // namespace
