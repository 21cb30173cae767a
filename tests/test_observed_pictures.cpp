// The pictures of the observed comparison: self-contained SVG, every picture
// there, OFF rows named, the HTML page holding pictures and text.
#include "checking/observed_pictures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace rainseries;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Ten years, rain on 1 January; ten blocks of the same years or of drier ones.
ObservedComparison comparison(float generatedScale) {
    DailyRecord record;
    for (int y = 0; y < 10; ++y) record.yearLabels.push_back(2000 + y);
    record.values.assign(std::size_t{10} * 365, 0.0);
    for (std::size_t y = 0; y < 10; ++y) {
        record.values[y * 365] = 10.0 + static_cast<double>(y);
        record.values[y * 365 + 40] = 3.0;
    }
    std::vector<float> generated(std::size_t{100} * 365, 0.0f);
    for (std::size_t y = 0; y < 100; ++y) {
        generated[y * 365] = generatedScale * (10.0f + static_cast<float>((y * 7) % 10));
        generated[y * 365 + 40] = 3.0f;
    }
    ObservedComparison c;
    std::string problem;
    EXPECT_TRUE(compareWithObserved(record, generated, 0.1, c, problem)) << problem;
    return c;
}

}  // namespace

TEST(ObservedPictures, EveryPictureSelfContained) {
    const ObservedPictures p = observedPictures(comparison(1.0f), "record <1>.csv");
    for (const char* title : {"Mean monthly total", "Wet days per month", "Mean wet-day amount",
                              "Persistence", "Dry spell lengths", "Wet spell lengths",
                              "Annual totals of the complete years", "Annual maximum daily rainfall"})
        EXPECT_EQ(count(p.svg, title), 1u) << title;
    EXPECT_EQ(count(p.svg, "<svg"), 1u);
    EXPECT_EQ(count(p.svg, "</svg>"), 1u);
    EXPECT_EQ(count(p.svg, "<script"), 0u);
    EXPECT_EQ(count(p.svg, "href"), 0u);
    EXPECT_NE(p.svg.find("record &lt;1&gt;.csv"), std::string::npos);  // escaped
    EXPECT_NE(p.svg.find("height=\"" + std::to_string(static_cast<int>(p.height)) + ".0\""),
              std::string::npos);
    EXPECT_NE(p.svg.find("20 yr"), std::string::npos);  // the return-period axis
}

TEST(ObservedPictures, OffRowsAreNamedInTheirPicture) {
    const ObservedPictures same = observedPictures(comparison(1.0f), "r.csv");
    EXPECT_EQ(count(same.svg, ">OFF<"), 0u);
    const ObservedComparison c = comparison(3.0f);
    ASSERT_FALSE(c.offList.empty());
    const ObservedPictures off = observedPictures(c, "r.csv");
    EXPECT_NE(off.svg.find("OFF: annual total: mean"), std::string::npos);
    EXPECT_GE(count(off.svg, ">OFF<"), 1u);  // under January's bars
    const std::string html = observedHtml(c, "r.csv", "text <report>");
    EXPECT_NE(html.find("<pre>text &lt;report&gt;</pre>"), std::string::npos);
    EXPECT_EQ(count(html, "<script"), 0u);
}
