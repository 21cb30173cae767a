/*
 * Pins down the built-in stations: the menu text a user chooses from, the catalogue entries behind
 * its numbers and the parameter file each one leads to. The expected values are written out here,
 * so a change to the catalogue has to be repeated in these tables. Numbers outside 1 to 17 are
 * treated in two ways: the lookup and the menu choice fall back to the station coded Somewh, while
 * Station::builtin throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/dialogue.h"
#include "generation/daily_model.h"
#include "generation/stations.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

TEST(Stations, MenuStartsWithHeadersAndEndsWithEntry17) {
    const std::string menu(tools::menuText());
    EXPECT_EQ(menu.rfind("Select station (with data base details):\n"
                         "  [30 years of data are normally considered representative]\n\n "
                         "1. GROOTFONTEIN: 18 years within 1976-1998\n",
                         0),
              0u);
    // The literal is broken after \x9C because the D and E that follow are hex digits and would be
    // taken into the escape.
    EXPECT_NE(menu.find(" 7. L\xC3\x9C"
                        "DERITZ: 8 years"),
              std::string::npos);
    EXPECT_TRUE(
        menu.ends_with("16. SONOP 903: 2 years: 2002, 2003, no check of annual "
                       "distribution\n17. GELLAP OST + KEETMANSHOOP\n"));
}

TEST(Stations, CatalogueEntriesCarryCodeTableAndScale) {
    struct Case {
        int number;
        const char* code;
        float firstShare;  // share of the 0-100 mm class
        float fourthShare; // share of the 300-400 mm class
        float scale;
        bool checksNothing;
    };
    // Holds stations with and without a class table, the two scales other than 1, and the numbers
    // 0, -4 and 18 just outside the catalogue, which must give the fallback entry.
    const Case cases[] = {
        {1, "680140", 0.0f, 0.18f, 1.3f, false},   {2, "680180", 1.0f, 1.0f, 1.0f, true},
        {3, "681040", 0.51f, 0.04f, 1.0f, false},  {10, "PSEUDO", 0.0f, 0.49f, 0.927f, false},
        {14, "ErichC", 0.0f, 1.0f, 1.0f, false},   {15, "ErichU", 0.0f, 1.0f, 1.0f, false},
        {16, "Sonop9", 1.0f, 1.0f, 1.0f, true},    {17, "GellKe", 0.22f, 0.13f, 1.0f, false},
        {0, "Somewh", 1.0f, 1.0f, 1.0f, true},     {-4, "Somewh", 1.0f, 1.0f, 1.0f, true},
        {18, "Somewh", 1.0f, 1.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        const Station& s = catalogueStation(c.number);
        EXPECT_EQ(s.code, c.code) << c.number;
        // Shares and scales are compared exactly, which works because both sides are floats made
        // from the same decimals.
        EXPECT_EQ(s.classes.shares[0], c.firstShare) << c.number;
        EXPECT_EQ(s.classes.shares[3], c.fourthShare) << c.number;
        EXPECT_EQ(s.scale, c.scale) << c.number;
        EXPECT_EQ(s.classes.checksNothing(), c.checksNothing) << c.number;
    }
}

TEST(Stations, EveryCodeHasSixCharactersAndEveryStationAName) {
    for (const Station& s : catalogue()) {
        EXPECT_EQ(s.code.size(), 6u) << s.number;
        EXPECT_FALSE(s.name.empty()) << s.number;
    }
    EXPECT_EQ(Station::fallback().code.size(), 6u);
}

TEST(Stations, BuiltinStationsReadTheirParameterFileFromAFolder) {
    struct Case {
        const char* what;
        Station station;
        std::filesystem::path params;
    };
    const Case cases[] = {
        {"working folder", Station::builtin(4), "681100.txt"},
        {"a folder", Station::builtin(4, "samples"), std::filesystem::path("samples") / "681100.txt"},
        {"menu choice without an entry", Station::menuChoice(99, "d"),
         std::filesystem::path("d") / "Somewh.txt"},
        {"fallback", Station::fallback(), "Somewh.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(parameterFile(c.station.model), c.params) << c.what;
    // The nearest numbers on both sides of 1 to 17, and a negative one. The message must repeat
    // the number asked for.
    for (const int n : {0, 18, -1}) {
        try {
            Station::builtin(n);
            ADD_FAILURE() << n << " is no built-in station";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalid);
            EXPECT_EQ(std::string(e.what()), "no built-in station " + std::to_string(n) +
                                                 ": the catalogue numbers its stations 1 ... 17");
        }
    }
}

// Each class counts with its middle, 50 mm for the first and 350 mm for the fourth. Station 14 has
// its whole share in the fourth, so its mean is 350 and the tolerance can be tiny; the others are
// compared with rounded figures.
TEST(ClassTable, MeanWeighsClassMidpointsByShare) {
    EXPECT_NEAR(catalogueStation(1).classes.mean(), 568.0, 0.5);
    EXPECT_NEAR(catalogueStation(3).classes.mean(), 128.0, 0.5);
    EXPECT_NEAR(catalogueStation(4).classes.mean(), 378.0, 0.5);
    EXPECT_NEAR(catalogueStation(17).classes.mean(), 179.0, 0.5);
    EXPECT_NEAR(catalogueStation(14).classes.mean(), 350.0, 1e-9);
    EXPECT_TRUE(ClassTable::noCheck().checksNothing());
    EXPECT_FALSE(catalogueStation(4).classes.checksNothing());
}

}  // namespace
