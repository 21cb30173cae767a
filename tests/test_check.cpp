// The check of series against their parameters: verdicts of the tests and of
// the class quotas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rainseries/checking/check.h"
#include "rainseries/checking/report_text.h"
#include "rainseries/generation/calendar.h"
#include "rainseries/generation/quotas.h"
#include "rainseries/generation/random.h"
#include "rainseries/generation/year_model.h"

using namespace rainseries;

namespace {

MonthParams month(float pWet, float rateMean, float rateSd, float rainMax) {
    return MonthParams{pWet, rateMean, rateSd, rainMax};
}

// A series made with the library's generator from `months`, without quotas.
CheckInput generatedInput(const MonthParams (&months)[12], int years, std::uint64_t seed) {
    CheckInput in;
    std::copy(std::begin(months), std::end(months), in.months);
    RandomStream st;
    st.seed(seed);
    std::vector<float> values;
    std::vector<float> row(kDaysPerYear);
    while (static_cast<int>(values.size()) < years * kDaysPerYear) {
        const float total = generateYear(months, 1.0f, row.data(), st);
        if (annualClass(total) < 0) continue;  // the generator rejects these years
        values.insert(values.end(), row.begin(), row.end());
    }
    in.fileNames = {"generated"};
    in.files = {values};
    return in;
}

bool listed(const CheckResult& r, const std::string& name) {
    return std::find(r.offList.begin(), r.offList.end(), name) != r.offList.end();
}

}  // namespace

TEST(RunCheck, OwnParametersPassOthersAreFlagged) {
    MonthParams months[12];
    const float pWet[12] = {0.3f, 0.3f,  0.25f, 0.1f,  0.03f, 0.0f,
                            0.0f, 0.01f, 0.02f, 0.08f, 0.15f, 0.22f};
    for (int m = 0; m < 12; ++m) months[m] = month(pWet[m], 0.12f, 0.05f, 90.0f);
    CheckInput in = generatedInput(months, 2500, 99);
    const CheckResult own = runCheck(in);
    EXPECT_FALSE(own.selected);
    EXPECT_GE(own.tests, 45);
    EXPECT_TRUE(own.offList.empty()) << checkReportText(in, own);

    in.months[2].pWet *= 2.0f;  // March
    const CheckResult doubled = runCheck(in);
    EXPECT_TRUE(listed(doubled, "wet-day share March")) << checkReportText(in, doubled);
    EXPECT_FALSE(listed(doubled, "wet-day share February"));
    EXPECT_FALSE(listed(doubled, "mean wet-day amount March"));

    in.months[2].pWet = pWet[2];
    in.months[6].rainMax = 20.0f;  // July: largest values above the bound
    in.months[0].rateMean = 0.2f;  // January: smaller amounts
    const CheckResult changed = runCheck(in);
    EXPECT_FALSE(listed(changed, "largest daily value July")) << "no rain in July";
    EXPECT_TRUE(listed(changed, "mean wet-day amount January")) << checkReportText(in, changed);
    in.months[0].rainMax = 20.0f;
    EXPECT_TRUE(listed(runCheck(in), "largest daily value January"));
}

TEST(RunCheck, ClassCountsAgainstTheQuotas) {
    // Station 14 takes only years of 300 to 400 mm. One year of rain on 1 January.
    const auto file = [](const std::vector<float>& totals) {
        std::vector<float> v;
        for (const float t : totals) {
            std::vector<float> row(kDaysPerYear, 0.0f);
            row[0] = t;
            v.insert(v.end(), row.begin(), row.end());
        }
        return v;
    };
    struct Case {
        const char* what;
        std::vector<float> totals;
        bool class3Ok, class4Ok;
    };
    const Case cases[] = {
        {"all in 300-400 mm", {350, 320, 399, 300}, true, true},
        {"one year in 400-500 mm", {350, 320, 450, 300}, false, false},
        {"a total on the class limit may be either class", {350, 320, 400, 300}, true, true},
    };
    for (const Case& c : cases) {
        CheckInput in;
        for (MonthParams& m : in.months) m = month(0.1f, 0.1f, 0.03f, 1000.0f);
        in.hasStation = true;
        in.station = catalogueStation(14);
        in.fileNames = {"f"};
        in.files = {file(c.totals)};
        const CheckResult r = runCheck(in);
        EXPECT_TRUE(r.hasTable);
        EXPECT_EQ(r.classCheck[3].verdict == Verdict::ok, c.class3Ok) << c.what;
        EXPECT_EQ(r.classCheck[4].verdict == Verdict::ok, c.class4Ok) << c.what;
    }
}
