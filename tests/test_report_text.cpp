// The text report of rainseries-check: its p-values, its layout and how it names the station.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/check.h"
#include "checking/report_text.h"
#include "generation/stations.h"

using namespace rainseries;

// The limit applies to the value before rounding: 0.00009 would round to 0.0001 but prints as
// "<0.0001", while 0.0001 itself still prints as a number. A negative p stands for no test and
// gives an empty text.
TEST(FormatP, FourDecimalsBelowALimitAndNothingWithoutATest) {
    struct Case {
        double p;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.0000"},    {0.05, "0.0500"}, {0.00012, "0.0001"},
        {0.0001, "0.0001"}, {0.00009, "<0.0001"}, {0.0, "<0.0001"},
        {-1.0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatP(c.p), c.text) << "p = " << c.p;
}

TEST(StationDescription, NamesTheStationAndWhereItComesFrom) {
    CheckInput in;
    CheckResult r;
    EXPECT_EQ(stationDescription(in, r), "none given; scale factor 1.0 assumed, no class table");
    struct Case {
        const char* what;
        Station station;
        StationOrigin origin;
        std::string want;
    };
    Station own;
    own.code = "GrandJ";
    own.name = "Grand Junction";
    own.scale = 1.25f;
    // The whole share sits in the third class, 200 to below 300 mm, which is where the single 250
    // mm year checked below falls.
    own.classes = ClassTable{{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}};
    // Each origin has its own wording, and the fallback case shows that a station without a class
    // table also loses the check of annual distribution.
    const Case cases[] = {
        {"menu number", catalogueStation(4), StationOrigin::menuNumber,
         "Windhoek (catalogue station 4, code 681100), scale factor 1, Windhoek's class table"},
        {"fallback", catalogueStation(0), StationOrigin::menuNumber,
         "the fallback station (--station given a number without an entry, code Somewh), scale "
         "factor 1, no class table (no check of annual distribution)"},
        {"series names", catalogueStation(1), StationOrigin::seriesNames,
         "Grootfontein (catalogue station 1, code 680140, taken from the series files' names; "
         "--no-station checks without it), scale factor 1.3, Grootfontein's class table"},
        {"station file", own, StationOrigin::stationFile,
         "Grand Junction (station file 'GrandJ.toml', code GrandJ), scale factor 1.25, Grand "
         "Junction's class table"},
    };
    for (const Case& c : cases) {
        // A fresh input for each case keeps the station and origin of one case out of the next.
        CheckInput input;
        input.station = c.station;
        MonthlyParams months{};
        for (MonthParams& m : months) m = MonthParams{0.1f, 0.1f, 0.03f, 100.0f};
        input.station.model = ClassicModel{months, {}, {}, {}};
        input.stationOrigin = c.origin;
        // Set for all cases, though the expected texts name the file only where the origin is a
        // station file.
        input.stationFileName = "GrandJ.toml";
        input.fileNames = {"f"};
        input.files = {std::vector<float>(365, 0.0f)};
        input.files[0][0] = 250.0f;
        const CheckResult result = runCheck(input);
        EXPECT_EQ(stationDescription(input, result), c.want) << c.what;
        // The newline in the search makes the description end its line, so the report can neither
        // cut it short nor add to it.
        EXPECT_NE(checkReportText(input, result).find("station: " + c.want + "\n"), std::string::npos)
            << c.what;
    }
}
