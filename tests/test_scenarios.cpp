// Climate scenarios: the scenario file, and stations changed by targets that
// are reached on samples of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "core/calendar.h"
#include "rainseries/rainseries.h"
#include "scenarios/scenario_statistics.h"

using namespace rainseries;

namespace {

std::string dataFile(const std::string& name) {
    return std::string(RAINSERIES_SOURCE_DIR) + "/tests/data/" + name;
}

// The text is parsed directly and no file is read; "s.toml" is just the name that errors report,
// which the refusal test below compares.
Scenario scenarioOf(const std::string& text) { return parseScenarioText(text, "s.toml"); }

TEST(ScenarioFile, ReadsNumbersForTheYearAndListsForTheMonths) {
    // A single number fills the twelve months, so July (index 6) reads -20 below; a list starts
    // with January, so December (index 11) is 12.5. dry_spell is absent and must come back as not
    // given, which is not the same as a change of 0.
    const Scenario s = scenarioOf(
        "name = \"drier\"\n[change]\nwet_days = -20\n"
        "wet_day_mean = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5]\nyear_cv = 5\n"
        "[options]\nclasses = \"drop\"\ntransient = false\n");
    EXPECT_EQ(s.name, "drier");
    EXPECT_TRUE(s.wetDays.given);
    EXPECT_EQ(s.wetDays.percent[6], -20.0);
    EXPECT_EQ(s.wetDayMean.percent[0], 1.0);
    EXPECT_EQ(s.wetDayMean.percent[11], 12.5);
    EXPECT_FALSE(s.drySpell.given);
    EXPECT_TRUE(s.yearCvGiven);
    EXPECT_EQ(s.yearCvPercent, 5.0);
    EXPECT_EQ(s.classes, ScenarioClasses::drop);
}

TEST(ScenarioFile, RefusesWhatItCannotUseNamingLineKeyAndReason) {
    const struct {
        const char* text;
        long line;
        const char* key;
        const char* reason;
    } cases[] = {
        {"[change]\nwet_dayz = 3\n", 2, "change.wet_dayz", "did you mean 'wet_days'"},
        {"name = \"x\"\nscale = 2\n", 2, "scale", "unknown key"},
        {"[change]\ndry_spell = [1, 2]\n", 2, "change.dry_spell", "list of twelve"},
        {"[change]\nwet_days = -100\n", 2, "change.wet_days", "above -100"},
        {"[change]\np99 = \"10\"\n", 2, "change.p99", "must be a number"},
        {"[change]\nyear_cv = [1,2,3,4,5,6,7,8,9,10,11,12]\n", 2, "change.year_cv", "one number"},
        {"[change]\ntotal = 5\nwet_days = 1\nwet_day_mean = 2\n", 2, "change.total",
         "at most one of"},
        {"[options]\nclasses = \"keep\"\n", 2, "options.classes", "\"shift\" and \"drop\""},
        {"[options]\ntransient = 1\n", 2, "options.transient", "true or false"},
        {"name = [\n", 1, "", "not a TOML file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            scenarioOf(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalid);
            EXPECT_EQ(e.problem().file, "s.toml");
            EXPECT_EQ(e.problem().line, c.line);
            EXPECT_EQ(e.problem().key, c.key);
            EXPECT_NE(e.problem().reason.find(c.reason), std::string::npos) << e.problem().reason;
        }
    }
}

TEST(ScenarioGrid, ReadsOneScenarioPerLineAndNamesWhatItCannotUse) {
    // An empty cell means the change is not given, spaces round a number are dropped and the blank
    // last line is no row. The value -20 fills the twelve months, and B_2's empty classes cell
    // falls back to shift.
    const std::vector<Scenario> grid = parseScenarioGrid(
        "name,wet_days,wet_day_mean,classes\nA,-20,,drop\nB_2, 10 , 5,\n\n", "g.csv");
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[0].name, "A");
    EXPECT_TRUE(grid[0].wetDays.given);
    EXPECT_EQ(grid[0].wetDays.percent[3], -20.0);
    EXPECT_FALSE(grid[0].wetDayMean.given);
    EXPECT_EQ(grid[0].classes, ScenarioClasses::drop);
    EXPECT_EQ(grid[1].wetDayMean.percent[11], 5.0);
    EXPECT_EQ(grid[1].classes, ScenarioClasses::shift);
    // The same grid as R's write.csv writes it (names quoted, the rows' names
    // first) and with semicolons and decimal commas, as a spreadsheet in many
    // languages saves it.
    for (const char* other :
         {"\"\",\"name\",\"wet_days\",\"wet_day_mean\",\"classes\"\n\"1\",\"A\",-20,NA,\"drop\"\n"
          "\"2\",\"B_2\",10,5,NA\n",
          "name;wet_days;wet_day_mean;classes\nA;-20;;drop\nB_2;10,0;5;\n"}) {
        SCOPED_TRACE(other);
        // Declared outside the try so that the parsed grid outlives it; a failed parse is recorded
        // and the loop goes on to the other form.
        std::vector<Scenario> read;
        try {
            read = parseScenarioGrid(other, "g.csv");
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].name, "A");
        EXPECT_EQ(read[0].wetDays.percent, grid[0].wetDays.percent);
        EXPECT_FALSE(read[0].wetDayMean.given);
        EXPECT_EQ(read[0].classes, ScenarioClasses::drop);
        EXPECT_EQ(read[1].name, "B_2");
        // "10,0" between semicolons must give the same 10 as the first grid, not two cells. In the
        // quoted form NA counts as an empty cell, so the classes below fall back to shift.
        EXPECT_EQ(read[1].wetDays.percent, grid[1].wetDays.percent);
        EXPECT_EQ(read[1].wetDayMean.percent, grid[1].wetDayMean.percent);
        EXPECT_EQ(read[1].classes, ScenarioClasses::shift);
    }
    const struct {
        const char* text;
        long line;
        int column;
        const char* reason;
    } cases[] = {
        {"name,wet_dayz\nA,1\n", 1, 2, "did you mean 'wet_days'"},
        {"wet_days\n1\n", 1, 0, "no column 'name'"},
        {"name,p99\nA,lots\n", 2, 2, "'lots' is not a change in percent"},
        {"name,p99\nA,-100\n", 2, 2, "above -100"},
        {"name,p99\nA b,1\n", 2, 1, "must be 1 to 32 letters"},
        {"name,p99\nA,1\nA,2\n", 3, 1, "comes twice"},
        {"name,p99\nA,1,2\n", 2, 0, "3 cells, the header has 2"},
        {"name,total,wet_days,wet_day_mean\nA,1,2,3\n", 2, 0, "at most one"},
        {"name,p99\n", 0, 0, "no scenario"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseScenarioGrid(c.text, "g.csv");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalid);
            EXPECT_EQ(e.problem().line, c.line);
            // For a grid, the error's value field carries the column number.
            EXPECT_EQ(e.problem().value, c.column);
            EXPECT_NE(e.problem().reason.find(c.reason), std::string::npos) << e.problem().reason;
        }
    }
}

// The statistics of a changed station measured again, on a sample neither the
// solving nor the verification saw, against the station's own.
ScenarioStatistics statisticsOf(const Station& station, std::uint64_t seed, long years) {
    const std::vector<float> days = sampleYears(station, years, seed);
    return scenarioStatistics(days.data(), static_cast<std::size_t>(years));
}

// The parameter is the name of a station file in tests/data; the tests of this fixture run once
// for each file listed at INSTANTIATE_TEST_SUITE_P.
class Scenarios : public ::testing::TestWithParam<const char*> {
  protected:
    static Station station() { return loadStation(dataFile(GetParam())); }
};

// wet-day share and mean amount changed together, and dry spells and heavy
// rain alone: each month reaches its targets on a fresh sample, the wet-day
// share and the dry spells no target names stay where they were.
TEST_P(Scenarios, ReachTheirTargetsOnAFreshSample) {
    const Station base = station();
    constexpr long kYears = 6000;
    // Measured with the same seed and number of years as `after`, so the two differ by the station
    // alone.
    const ScenarioStatistics before = statisticsOf(base, 99, kYears);
    // The four numbers are factors on the station's own values: -20 % is 0.8, +20 % is 1.2, and
    // 1.0 says the statistic must stay put. NAN leaves p99 unchecked in the scenarios that set no
    // target for it.
    const struct {
        const char* text;
        double wetShare, drySpell, wetMean, p99;
    } cases[] = {
        {"[change]\nwet_days = -20\nwet_day_mean = 20\n", 0.8, 1.0, 1.2, NAN},
        {"[change]\nwet_days = 10\nwet_day_mean = -10\n", 1.1, 1.0, 0.9, NAN},
        {"[change]\ndry_spell = 25\n", 1.0, 1.25, 1.0, NAN},
        {"[change]\np99 = 15\n", 1.0, 1.0, 1.0, 1.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScenarioOptions options;
        options.years = kYears;
        const ScenarioResult result = applyScenario(base, scenarioOf(c.text), options);
        // met is the solver's own verdict; the measurements after it test the same targets without
        // relying on it.
        EXPECT_TRUE(result.met) << result.report;
        const ScenarioStatistics after = statisticsOf(result.station, 99, kYears);
        // Months with enough wet days to measure on this sample.
        for (std::size_t m = 0; m < 12; ++m) {
            // Written as "not above" so that a NaN share is skipped too. At a share of 0.05 a
            // 30-day month has about 9000 wet days in 6000 years.
            if (!(before.wetShare[m] > 0.05)) continue;
            SCOPED_TRACE(m);
            // The tolerance is relative: a share of 0.25 with factor 0.8 wants 0.20, and 0.04 then
            // allows 0.192 to 0.208. A NAN factor makes wanted NaN, and the check is left out.
            const auto near = [](double reached, double wanted, double tolerance) {
                if (std::isnan(wanted)) return;
                EXPECT_NEAR(reached / wanted, 1.0, tolerance) << reached << " vs " << wanted;
            };
            near(after.wetShare[m], before.wetShare[m] * c.wetShare, 0.04);
            // Where holding the dry spell would need P(wet | wet) below 0, the
            // change of wet days goes to the dry spells, and the report says
            // the row is not judged.
            const bool follows = std::find(result.drySpellsFollow.begin(), result.drySpellsFollow.end(),
                                           static_cast<int>(m)) != result.drySpellsFollow.end();
            // drySpellsFollow lists months as 0 to 11, like m. In a month listed there the dry
            // spell is expected to move, so the station's own is no yardstick for it.
            if (!follows) near(after.drySpell[m], before.drySpell[m] * c.drySpell, 0.06);
            near(after.wetMean[m], before.wetMean[m] * c.wetMean, 0.05);
            near(after.p99[m], before.p99[m] * c.p99, 0.08);
        }
    }
}

TEST_P(Scenarios, RefuseTargetsNoChainCanMeetBeforeSimulating) {
    const Station base = station();
    // Each row asks for the impossible: 500 % more wet days is a factor of 6, too much for a month
    // wet on more than one day in six; -99 % takes a mean of 5 mm to 0.05 mm; -90 % takes a dry
    // spell of 5 days to half a day, while a spell lasts at least one day.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[change]\nwet_days = 500\n", "a share cannot reach 1"},
        {"[change]\nwet_day_mean = -99\n", "not above the wet-day threshold"},
        {"[change]\ndry_spell = -90\n", "above 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            applyScenario(base, scenarioOf(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalid);
            EXPECT_NE(e.problem().reason.find(c.reason), std::string::npos) << e.problem().reason;
            // The month is named first.
            bool named = false;
            // rfind with position 0 tests the start of the text alone, so a month named later in
            // the reason does not count.
            for (const char* month : {"January", "February", "March", "April", "May", "June", "July",
                                      "August", "September", "October", "November", "December"})
                named = named || e.problem().reason.rfind(month, 0) == 0;
            EXPECT_TRUE(named) << e.problem().reason;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, Scenarios,
                         ::testing::Values("grand-junction-markov.toml", "merced-markov.toml"));

TEST(Scenario, ClassTableFollowsTheChangeOrGoesAndAClassicStationIsRefused) {
    const Station base = loadStation(dataFile("grand-junction-markov.toml"));
    // Without a class table to begin with, the checks on shifting and dropping it would prove
    // nothing.
    ASSERT_FALSE(base.classes.checksNothing());
    ScenarioOptions options;
    options.years = 3000;
    const ScenarioResult shifted =
        applyScenario(base, scenarioOf("[change]\nwet_day_mean = 30\n"), options);
    // A wet-day mean 30 % higher with the wet days unchanged raises yearly totals by about 30 %.
    // The check asks for half of that: 200 mm has to become more than 230 mm.
    ASSERT_FALSE(shifted.station.classes.checksNothing());
    // Wetter years: the table's mean class moves up with the amounts.
    EXPECT_GT(shifted.station.classes.mean(), base.classes.mean() * 1.15);
    const ScenarioResult dropped = applyScenario(
        base, scenarioOf("[change]\nwet_day_mean = 30\n[options]\nclasses = \"drop\"\n"), options);
    EXPECT_TRUE(dropped.station.classes.checksNothing());
    // A scenario that changes nothing gives the station's chances back.
    const ScenarioResult same = applyScenario(base, scenarioOf("name = \"none\"\n"), options);
    // std::get throws if a station holds another kind of model, so this also checks that the
    // scenario kept the Markov model.
    const auto& a = std::get<MarkovModel>(base.model);
    const auto& b = std::get<MarkovModel>(same.station.model);
    for (std::size_t m = 0; m < 12; ++m) {
        EXPECT_NEAR(b.months[m].pWetDry, a.months[m].pWetDry, 0.03 * a.months[m].pWetDry);
        EXPECT_NEAR(b.months[m].mean2, a.months[m].mean2, 0.03 * a.months[m].mean2);
    }
    EXPECT_THROW(applyScenario(Station::builtin(4), scenarioOf("[change]\nwet_days = 5\n")), Error);
}

// The wet-day share and mean wet-day amount of years [first, first + count)
// of every series of `e`.
std::pair<double, double> wetShareAndMean(const Ensemble& e, int first, int count) {
    // Counts and sums are pooled over the series before dividing, so wet days weigh equally, not
    // series. With no wet day at all the mean would be 0/0, so the window must hold some.
    long wet = 0, days = 0;
    double sum = 0.0;
    for (int i = 0; i < e.series; ++i) {
        const std::span<const float> values = e.seriesValues(i);
        // Year y starts at y * kDaysPerYear. With 365 days, first 36 and count 4 cover days 13140
        // to 14599, the last four of 40 years.
        for (std::size_t d = static_cast<std::size_t>(first) * kDaysPerYear;
             d < static_cast<std::size_t>(first + count) * kDaysPerYear; ++d) {
            ++days;
            if (values[d] >= 0.1f) {
                ++wet;
                sum += values[d];
            }
        }
    }
    return {static_cast<double>(wet) / static_cast<double>(days), sum / static_cast<double>(wet)};
}

// A transient scenario: each series starts in the station's climate and ends
// in the changed one, on a straight line between, its years in order and
// without a class table; the check of a scenario refuses it.
TEST(Scenario, TransientRampsFromTheStationToTheChangeOverEachSeries) {
    const Station base = loadStation(dataFile("grand-junction-markov.toml"));
    ScenarioOptions options;
    options.years = 3000;
    const std::string change = "[change]\nwet_days = -20\nwet_day_mean = 30\n";
    // The same change without the ramp shows where the ramp has to end; the options are the same,
    // so the two results can be compared exactly.
    const ScenarioResult plain = applyScenario(base, scenarioOf(change), options);
    const Scenario rampScenario = scenarioOf(change + "[options]\ntransient = true\n");
    const ScenarioResult ramp = applyScenario(base, rampScenario, options);
    ASSERT_TRUE(ramp.met) << ramp.report;
    const auto& model = std::get<MarkovModel>(ramp.station.model);
    ASSERT_TRUE(model.transientEnd.has_value());
    EXPECT_TRUE(ramp.station.classes.checksNothing());
    const auto& start = std::get<MarkovModel>(base.model);
    const auto& end = std::get<MarkovModel>(plain.station.model);
    for (std::size_t m = 0; m < 12; ++m) {
        // Exact equality: the ramp's own months are the untouched station's, and its end is what
        // the plain scenario found.
        EXPECT_EQ(model.months[m].pWetDry, start.months[m].pWetDry);
        EXPECT_EQ(model.transientEnd->months[m].pWetDry, end.months[m].pWetDry);
        EXPECT_EQ(model.transientEnd->months[m].mean2, end.months[m].mean2);
    }

    // With 150 series, a window of four years pools 600 years, although the climate moves on from
    // one year to the next.
    GenerateOptions run;
    run.years = 40;
    run.series = 150;
    run.seed = 5;
    const Ensemble e = generate(ramp.station, run);
    const std::pair<double, double> first = wetShareAndMean(e, 0, 4);
    const std::pair<double, double> middle = wetShareAndMean(e, 18, 4);
    const std::pair<double, double> last = wetShareAndMean(e, 36, 4);
    const ScenarioStatistics before = statisticsOf(base, 7, 6000);
    const ScenarioStatistics after = statisticsOf(plain.station, 7, 6000);
    // Year-round wet share and wet-day mean of a long sample of each end.
    const auto yearRound = [](const ScenarioStatistics& s) {
        // Months count by their length: a share of 0.2 in January is 6.2 wet days, which at 5 mm
        // add 31 mm. A plain average of the twelve means would give dry months too much weight.
        double wet = 0.0, amount = 0.0;
        for (std::size_t m = 0; m < 12; ++m) {
            const double days = kMonthLength[m];
            wet += s.wetShare[m] * days;
            amount += s.wetShare[m] * days * s.wetMean[m];
        }
        return std::pair<double, double>{wet / 365.0, amount / wet};
    };
    const std::pair<double, double> from = yearRound(before);
    const std::pair<double, double> to = yearRound(after);
    // Years 0-3 sit at 0.04 of the way on average, 18-21 at 0.5, 36-39 at 0.96.
    const auto at = [](double a, double b, double w) { return a + w * (b - a); };
    // Year y lies y/39 of the way, since year 0 is the station and year 39 the full change; years
    // 0 to 3 average 1.5. With 20 % fewer wet days, the share at the middle, 19.5/39, is about 0.9
    // of the start.
    EXPECT_NEAR(first.first / at(from.first, to.first, 1.5 / 39), 1.0, 0.04);
    EXPECT_NEAR(middle.first / at(from.first, to.first, 19.5 / 39), 1.0, 0.04);
    EXPECT_NEAR(last.first / at(from.first, to.first, 37.5 / 39), 1.0, 0.04);
    EXPECT_NEAR(first.second / at(from.second, to.second, 1.5 / 39), 1.0, 0.04);
    EXPECT_NEAR(middle.second / at(from.second, to.second, 19.5 / 39), 1.0, 0.04);
    EXPECT_NEAR(last.second / at(from.second, to.second, 37.5 / 39), 1.0, 0.04);

    CheckSeries series;
    series.arrays.push_back(std::vector<float>(e.values.begin(), e.values.end()));
    // Refused with the reason the programs show: for the ramp, and for the
    // ramp's station taken as the station the scenario changes.
    for (const auto& [station, scenario, reason] :
         {std::tuple{base, rampScenario, "the series of a transient scenario change"},
          std::tuple{ramp.station, scenarioOf(change),
                     "is transient (it has a [transient_end])"}}) {
        // The first pair is refused for its scenario, the second, whose scenario is a plain one,
        // for its station; the text of the reason tells the two apart.
        try {
            checkScenario(series, station, scenario, options);
            ADD_FAILURE() << reason << ": checked";
        } catch (const Error& refused) {
            EXPECT_EQ(refused.kind(), ErrorKind::invalid);
            EXPECT_NE(refused.problem().reason.find(reason), std::string::npos)
                << refused.problem().reason;
        }
    }
}

// Series of the changed station pass the check of the scenario; series of
// the station itself fail it, on the statistics the scenario changes.
TEST(ScenarioCheck, PassesSeriesOfTheChangedStationAndFailsTheStationsOwn) {
    const Station base = loadStation(dataFile("grand-junction-markov.toml"));
    const Scenario drier = scenarioOf("[change]\nwet_days = -15\nwet_day_mean = 10\n");
    ScenarioOptions options;
    options.years = 4000;
    const ScenarioResult changed = applyScenario(base, drier, options);
    ASSERT_TRUE(changed.met) << changed.report;
    CheckSeries ofChanged, ofBase;
    // Four arrays of 750 years make the 3000 the report must name. Both stations use the seeds 101
    // to 104, so the series differ by the station alone.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        ofChanged.arrays.push_back(sampleYears(changed.station, 750, 100 + seed));
        ofBase.arrays.push_back(sampleYears(base, 750, 100 + seed));
    }
    const ScenarioResult pass = checkScenario(ofChanged, base, drier, options);
    EXPECT_TRUE(pass.met) << pass.report;
    EXPECT_NE(pass.report.find("4 series, 3000 years in all"), std::string::npos) << pass.report;
    const ScenarioResult fail = checkScenario(ofBase, base, drier, options);
    EXPECT_FALSE(fail.met);
    int missed = 0;
    // The rows that miss must belong to the two statistics the scenario changes; a miss elsewhere
    // would blame something that stayed the same.
    for (const ScenarioRow& r : fail.rows)
        if (!r.met) {
            ++missed;
            EXPECT_TRUE(r.statistic == "wet-day share" || r.statistic == "wet-day mean") << r.statistic;
        }
    // Twelve is as many misses as one changed statistic gives when it fails in each month.
    EXPECT_GE(missed, 12);
}

// A climate model's two runs as records: identical runs change nothing, byte
// for byte; a future run with every amount 10 % larger raises the wet-day
// mean by 10 % and leaves the wet days.
TEST(Delta, ChangesTheStationByTheChangeBetweenTwoRecords) {
    const DailyRecord historical = readRecord(dataFile("grand-junction.csv"));
    DailyRecord wetter = historical;
    // Zero stays zero, so dry days stay dry. A small amount can still cross a wet-day threshold,
    // as 0.095 becomes 0.1045 against 0.1, so the wet days below need a margin around 0.
    for (double& v : wetter.values) v *= 1.1;
    const Station base = loadStation(dataFile("grand-junction-markov.toml"));
    DeltaOptions delta;
    delta.years = 6000;
    ScenarioOptions options;
    options.years = 4000;

    const Scenario none = deltaScenario(historical, historical, delta);
    // Exact zeros: both arguments are the same record, so a difference left by sampling or
    // rounding would show here.
    for (std::size_t m = 0; m < 12; ++m) {
        EXPECT_EQ(none.wetDays.percent[m], 0.0);
        EXPECT_EQ(none.wetDayMean.percent[m], 0.0);
        EXPECT_EQ(none.drySpell.percent[m], 0.0);
        EXPECT_EQ(none.p99.percent[m], 0.0);
    }
    EXPECT_EQ(none.yearCvPercent, 0.0);
    const ScenarioResult same = applyScenario(base, none, options);
    // Comparing the texts catches a change in anything the station file writes, down to the last
    // digit.
    EXPECT_EQ(stationFileText(same.station), stationFileText(base));

    const Scenario more = deltaScenario(historical, wetter, delta);
    for (std::size_t m = 0; m < 12; ++m) {
        SCOPED_TRACE(m);
        // The margins are in percentage points: 8 to 12 passes for the mean, -3 to 3 for the wet
        // days.
        EXPECT_NEAR(more.wetDayMean.percent[m], 10.0, 2.0);
        EXPECT_NEAR(more.wetDays.percent[m], 0.0, 3.0);
    }
    const ScenarioResult changed = applyScenario(base, more, options);
    EXPECT_TRUE(changed.met) << changed.report;
    // The whole year's wet-day mean on a fresh sample.
    const auto wetDayMean = [](const Station& station) {
        // Seed 7 serves both stations. An amount above 0 counts as wet here, not 0.1 as in
        // wetShareAndMean.
        const std::vector<float> days = sampleYears(station, 4000, 7);
        double sum = 0.0;
        long wet = 0;
        for (const float v : days)
            if (v > 0.0f) sum += v, ++wet;
        return sum / static_cast<double>(wet);
    };
    // 0.011 is 1 % of 1.1, so ratios from 1.089 to 1.111 pass; pooling the whole year allows a
    // tighter margin than the monthly checks.
    EXPECT_NEAR(wetDayMean(changed.station) / wetDayMean(base), 1.1, 0.011);
}

}  // namespace
