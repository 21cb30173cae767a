// The pictures of the check report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/check.h"
#include "checking/report_pictures.h"
#include "generation/stations.h"

using namespace rainseries;

// An ampersand replaced after the other characters would turn "&lt;" into "&amp;lt;", so the
// expected text also pins that each input character is escaped just once.
TEST(XmlEscape, EscapesMarkup) {
    EXPECT_EQ(xmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(xmlEscape("plain 123.txt"), "plain 123.txt");
}

TEST(ReportSvg, NamesTheStationAndItsClassTable) {
    CheckInput in;
    MonthlyParams months{};
    for (MonthParams& m : months) m = MonthParams{0.1f, 0.1f, 0.03f, 100.0f};
    in.station.model = ClassicModel{months, {}, {}, {}};
    in.fileNames = {"f"};
    in.files = {std::vector<float>(365, 0.0f)};
    in.files[0][0] = 350.0f;
    const std::string plain = reportSvg(in, runCheck(in));
    EXPECT_NE(plain.find("station: none given; scale factor 1.0 assumed, no class table"),
              std::string::npos);
    // The closing tag limits the search to text that ends in these words; the station line itself
    // says "no class table", so the bare words would be found.
    EXPECT_EQ(plain.find("class table</text>"), std::string::npos) << "no table, no legend";

    // Assigning the catalogue station replaces the whole station, model included, so the months
    // have to be set again; the single 365-day year in the file stays.
    in.station = catalogueStation(4);
    in.station.model = ClassicModel{months, {}, {}, {}};
    in.stationOrigin = StationOrigin::menuNumber;
    const std::string svg = reportSvg(in, runCheck(in));
    EXPECT_NE(svg.find("station: Windhoek (catalogue station 4, code 681100), scale factor 1, "
                       "Windhoek&apos;s class table; 1 years in 1 series file"),
              std::string::npos);
    EXPECT_NE(svg.find(">Windhoek&apos;s class table</text>"), std::string::npos) << "the legend";
    EXPECT_EQ(svg.find("station&apos;s"), std::string::npos);
}
