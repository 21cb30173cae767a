#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rainseries/generation/run_state.h"
#include "rainseries/generation/stations.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

TEST(Stations, MenuStartsWithHeadersAndEndsWithEntry17) {
    const std::string menu(menuText());
    EXPECT_EQ(menu.rfind("Select station (with data base details):\n"
                         "  [30 years of data are normally considered representative]\n\n "
                         "1. GROOTFONTEIN: 18 years within 1976-1998\n",
                         0),
              0u);
    EXPECT_NE(menu.find(" 7. L\xC3\x9C"
                        "DERITZ: 8 years"),
              std::string::npos);
    EXPECT_TRUE(
        menu.ends_with("16. SONOP 903: 2 years: 2002, 2003, no check of annual "
                       "distribution\n17. GELLAP OST + KEETMANSHOOP\n"));
}

TEST(Stations, SelectStationSetsCodeTableAndFactor) {
    struct Case {
        int number;
        float raBefore;
        const char* code;
        const float* table;
        float raAfter;
    };
    const Case cases[] = {
        {1, 1.0f, "680140", DGrootfontein, 1.3f},  {2, 1.0f, "680180", DNoCheck, 1.0f},
        {3, 0.5f, "681040", DWalvisbay, 0.5f},  // no factor: ra stays as it was
        {10, 1.0f, "PSEUDO", DSandveld, 0.927f},   {14, 1.0f, "ErichC", DErichsfeldeX, 1.0f},
        {15, 1.0f, "ErichU", DErichsfeldeX, 1.0f}, {16, 1.0f, "Sonop9", DNoCheck, 1.0f},
        {17, 1.0f, "GellKe", DGellapKeet, 1.0f},   {0, 1.0f, "Somewh", DNoCheck, 1.0f},
        {-4, 1.0f, "Somewh", DNoCheck, 1.0f},      {18, 2.0f, "Somewh", DNoCheck, 2.0f},
    };
    for (const auto& c : cases) {
        resetRunState();
        ra = c.raBefore;
        selectStation(c.number);
        EXPECT_STREQ(pStation, c.code) << c.number;
        EXPECT_EQ(pDStation, c.table) << c.number;
        EXPECT_EQ(ra, c.raAfter) << c.number;
    }
}

TEST(Stations, EveryCodeHasSixCharacters) {
    for (const auto& e : stationCatalogue) EXPECT_EQ(std::strlen(e.code), 6u) << e.number;
    EXPECT_EQ(std::strlen(fallbackStation.code), 6u);
}

}  // namespace
