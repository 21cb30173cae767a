// The text of the observed comparison: what was compared, the warning for few
// blocks, the marked rows and the closing line.
#include "checking/observed_report_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace rainseries;

namespace {

// A one-year record with `observedRain` mm on 1 January against `blocks` years
// with 100, 200, ... mm on that day.
ObservedComparison comparison(double observedRain, std::size_t blocks) {
    DailyRecord record;
    record.yearLabels = {2001};
    record.values.assign(365, 0.0);
    record.values[0] = observedRain;
    record.values[300] = std::numeric_limits<double>::quiet_NaN();
    std::vector<float> generated(blocks * 365, 0.0f);
    for (std::size_t y = 0; y < blocks; ++y) generated[y * 365] = 100.0f * static_cast<float>(y + 1);
    ObservedComparison c;
    std::string problem;
    EXPECT_TRUE(compareWithObserved(record, generated, 0.1, c, problem)) << problem;
    return c;
}

}  // namespace

TEST(ObservedReportText, SaysWhatWasComparedAndWarnsBelowTenBlocks) {
    const std::string few = observedReportText(comparison(500.0, 3), "gj.csv");
    EXPECT_NE(few.find("record: gj.csv, 1 years (0 complete), 1 missing days\n"), std::string::npos)
        << few;
    EXPECT_NE(few.find("generated: 3 years in 3 blocks of 1 years, each with the record's missing days\n"),
              std::string::npos);
    EXPECT_NE(few.find("warning: only 3 blocks"), std::string::npos);
    const std::string enough = observedReportText(comparison(500.0, 10), "gj.csv");
    EXPECT_EQ(enough.find("warning"), std::string::npos) << enough;
}

TEST(ObservedReportText, MarksRowsHeldByTheFitAndNamesTheOffRows) {
    const std::string text = observedReportText(comparison(5000.0, 10), "gj.csv");
    EXPECT_NE(text.find("Jan mean total (mm) *"), std::string::npos);
    EXPECT_EQ(text.find("Jan mean wet-day amount (mm) *"), std::string::npos);
    EXPECT_NE(text.find("* held by construction"), std::string::npos);
    EXPECT_NE(text.find("  OFF: Jan mean total\n"), std::string::npos) << text;
    // A record like the blocks: no OFF line.
    const std::string ok = observedReportText(comparison(550.0, 10), "gj.csv");
    EXPECT_EQ(ok.find("  OFF:"), std::string::npos) << ok;
    EXPECT_EQ(std::string(observedVerdictText(ObservedVerdict::off)), "OFF");
    EXPECT_EQ(std::string(observedVerdictText(ObservedVerdict::none)), "-");
}
