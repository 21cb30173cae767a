// The check of series against their parameters: verdicts of the tests and of
// the class quotas.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <cstdint>
#include <string>
#include <vector>

#include "checking/check.h"
#include "checking/reference_years.h"
#include "checking/report_text.h"
#include "core/calendar.h"
#include "generation/markov_model.h"
#include "generation/quotas.h"
#include "core/random.h"
#include "generation/classic_model.h"

using namespace rainseries;

namespace {

MonthParams month(float pWet, float rateMean, float rateSd, float rainMax) {
    return MonthParams{pWet, rateMean, rateSd, rainMax};
}

// `years` years of a year model, `year(row, stream)` simulating one, on the
// stream of `seed`, without quotas (years of 1000 mm or more rejected, as the
// generator does).
template <class YearModel>
std::vector<float> acceptedYears(YearModel&& year, int years, std::uint64_t seed) {
    RandomStream st;
    st.seed(seed);
    std::vector<float> values;
    std::vector<float> row(kDaysPerYear);
    while (static_cast<int>(values.size()) < years * kDaysPerYear) {
        const float total = year(row.data(), st);
        if (annualClass(total) < 0) continue;
        values.insert(values.end(), row.begin(), row.end());
    }
    return values;
}

// A series made with the library's generator from `months`.
CheckInput generatedInput(const MonthlyParams& months, int years, std::uint64_t seed) {
    CheckInput in;
    in.station.model = ClassicModel{months, {}, {}, {}};
    in.fileNames = {"generated"};
    in.files = {acceptedYears(
        [&months](float* row, RandomStream& st) { return generateYear(months, 1.0f, row, st); },
        years, seed)};
    return in;
}

// A series of the markov model with `params`.
CheckInput markovInput(const MarkovModel& params, int years, std::uint64_t seed) {
    CheckInput in;
    in.station.model = params;
    in.fileNames = {"generated"};
    in.files = {acceptedYears(
        [&params](float* row, RandomStream& st) {
            return generateMarkovYear(params, 1.0f, row, st);
        },
        years, seed)};
    return in;
}

// The monthly parameters of a check of the program's own model.
MonthlyParams& classicMonths(CheckInput& in) {
    return *std::get<ClassicModel>(in.station.model).months;
}

bool listed(const CheckResult& r, const std::string& name) {
    return std::find(r.offList.begin(), r.offList.end(), name) != r.offList.end();
}

}  // namespace

TEST(RunCheck, OwnParametersPassOthersAreFlagged) {
    MonthlyParams months{};
    const float pWet[12] = {0.3f, 0.3f,  0.25f, 0.1f,  0.03f, 0.0f,
                            0.0f, 0.01f, 0.02f, 0.08f, 0.15f, 0.22f};
    for (int m = 0; m < 12; ++m)
        months[static_cast<std::size_t>(m)] = month(pWet[m], 0.12f, 0.05f, 90.0f);
    CheckInput in = generatedInput(months, 2500, 99);
    const CheckResult own = runCheck(in);
    EXPECT_FALSE(own.selected);
    EXPECT_GE(own.tests, 45);
    EXPECT_TRUE(own.offList.empty()) << checkReportText(in, own);

    classicMonths(in)[2].pWet *= 2.0f;  // March
    const CheckResult doubled = runCheck(in);
    EXPECT_TRUE(listed(doubled, "wet-day share March")) << checkReportText(in, doubled);
    EXPECT_FALSE(listed(doubled, "wet-day share February"));
    EXPECT_FALSE(listed(doubled, "mean wet-day amount March"));

    classicMonths(in)[2].pWet = pWet[2];
    classicMonths(in)[6].rainMax = 20.0f;  // July: largest values above the bound
    classicMonths(in)[0].rateMean = 0.2f;  // January: smaller amounts
    const CheckResult changed = runCheck(in);
    EXPECT_FALSE(listed(changed, "largest daily value July")) << "no rain in July";
    EXPECT_TRUE(listed(changed, "mean wet-day amount January")) << checkReportText(in, changed);
    classicMonths(in)[0].rainMax = 20.0f;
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
        MonthlyParams months{};
        for (MonthParams& m : months) m = month(0.1f, 0.1f, 0.03f, 1000.0f);
        in.station = catalogueStation(14);
        in.station.model = ClassicModel{months, {}, {}, {}};
        in.stationOrigin = StationOrigin::menuNumber;
        in.fileNames = {"f"};
        in.files = {file(c.totals)};
        const CheckResult r = runCheck(in);
        EXPECT_TRUE(r.hasTable);
        EXPECT_EQ(r.classCheck[3].verdict == Verdict::ok, c.class3Ok) << c.what;
        EXPECT_EQ(r.classCheck[4].verdict == Verdict::ok, c.class4Ok) << c.what;
    }
}

TEST(RunCheck, MarkovSeriesPassTheirOwnModelOthersAreFlagged) {
    MarkovModel p;
    p.family = AmountFamily::gamma;
    p.yearCv = 0.1;
    for (int m = 0; m < 12; ++m) {
        p.months[static_cast<std::size_t>(m)].pWetDry = m >= 5 && m <= 7 ? 0.08f : 0.15f;
        p.months[static_cast<std::size_t>(m)].pWetWet = 0.45f;
        p.months[static_cast<std::size_t>(m)].shape = 0.8;
        p.months[static_cast<std::size_t>(m)].scale = 4.0;
    }
    CheckInput in = markovInput(p, 800, 7);
    const CheckResult own = runCheck(in);
    EXPECT_TRUE(own.fromReferenceYears);
    EXPECT_TRUE(own.selected);
    EXPECT_GE(own.referenceYears, kReferenceMin);
    EXPECT_GE(own.tests, 40);
    EXPECT_TRUE(own.offList.empty()) << checkReportText(in, own);
    EXPECT_NE(checkReportText(in, own).find("the series come from the markov model"),
              std::string::npos);

    // Independent days with the same wet share would give spells a third shorter.
    EXPECT_GT(own.spells[0][1].meanLength.expected, 1.7);

    struct Case {
        const char* what;
        void (*change)(MarkovModel&);
        const char* flagged;
        const char* notFlagged;
    };
    const Case cases[] = {
        {"wetter after wet days in spring", [](MarkovModel& q) {
             for (int m = 2; m <= 4; ++m) q.months[static_cast<std::size_t>(m)].pWetWet = 0.6f;
         },
         "wet spells Mar-May mean length", "wet spells Sep-Nov mean length"},
        {"larger amounts in January", [](MarkovModel& q) { q.months[0].scale = 5.0; },
         "mean wet-day amount January", "mean wet-day amount February"},
        {"a limit in July below the largest value", [](MarkovModel& q) { q.months[6].limit = 8.0; },
         "largest daily value July", "largest daily value August"},
    };
    for (const Case& c : cases) {
        CheckInput other = in;
        c.change(std::get<MarkovModel>(other.station.model));
        const CheckResult r = runCheck(other);
        EXPECT_TRUE(listed(r, c.flagged)) << c.what << "\n" << checkReportText(other, r);
        EXPECT_FALSE(listed(r, c.notFlagged)) << c.what;
    }
}

// A station that takes every year (the stratified rule without a class table)
// with the new features of the markov model: years of 1000 mm or more are a
// bin of the reference of their own, so every test is made, and the largest
// total has no bound.
TEST(RunCheck, MarkovSeriesThatTakeEveryYearAreTestedBeyond1000Millimetres) {
    MarkovModel p;
    p.family = AmountFamily::mixture;
    p.order = 2;
    p.tail = AmountTail::generalizedPareto;
    p.tailShape = 0.1;
    p.yearCv = 0.2;
    p.yearRho = 0.5;
    for (MarkovMonth& x : p.months) {
        x.pWetDry = 0.3f;
        x.pWetWet = 0.6f;
        x.pWetDryDry = 0.28f;
        x.pWetDryWet = 0.35f;
        x.pWetWetDry = 0.65f;
        x.pWetWetWet = 0.55f;
        x.weight = 0.3;
        x.mean1 = 1.0;
        x.mean2 = 7.0;
        x.tailFrom = 20.0;
        x.tailScale = 7.0;
    }
    CheckInput in;
    in.station.model = p;
    in.station.code = "wet";
    in.station.name = "wet";
    in.station.quota = QuotaRule::stratified;
    in.stationOrigin = StationOrigin::stationFile;
    in.fileNames = {"generated"};
    RandomStream st(41);
    MarkovCarry carry;
    std::vector<float> values(std::size_t{600} * kDaysPerYear);
    long above = 0;
    for (std::size_t y = 0; y < 600; ++y)
        above += generateMarkovYear(p, 1.0f, values.data() + y * kDaysPerYear, st, carry) >= 1000.0f;
    in.files = {values};
    ASSERT_GT(above, 30);
    const CheckResult r = runCheck(in);
    EXPECT_TRUE(r.takesAll);
    EXPECT_GE(r.tests, 40);
    EXPECT_TRUE(r.offList.empty()) << checkReportText(in, r);
    EXPECT_EQ(r.annualMax.verdict, Verdict::untested);
    // Under the capped rule the same years could not have been made: the
    // years of 1000 mm or more leave the daily statistics untested.
    in.station.quota = QuotaRule::capped;
    const CheckResult capped = runCheck(in);
    EXPECT_FALSE(capped.takesAll);
    EXPECT_TRUE(listed(capped, "largest annual total"));
    EXPECT_LT(capped.tests, r.tests);
}
