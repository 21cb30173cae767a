// What a fitted record tells of its station: the class table of its complete
// years, the source entry, the station as a whole.
#include <gtest/gtest.h>

#include <string>

#include "records/record.h"
#include "fitting/record_fit.h"
#include "fitting/record_station.h"

using namespace rainseries;

namespace {

// Builds annual statistics from pairs of class index and number of years. Nothing checks that the
// counts add up to completeYears, so each caller keeps them consistent, as in 37 + 60 + 11 = 108.
AnnualStats stats(int completeYears, std::initializer_list<std::pair<int, int>> counts) {
    AnnualStats a;
    a.completeYears = completeYears;
    for (const auto& [c, n] : counts) a.classCounts[c] = n;
    return a;
}

}  // namespace

TEST(RecordClassTable, SharesOfTheCompleteYearsOrWhyNone) {
    struct Case {
        const char* what;
        AnnualStats annual;
        bool table;
        std::string why;
    };
    // Index 10 stands for years of 1000 mm or more. It lies one past the ten shares of a table, so
    // a single year there is enough to refuse the whole table.
    const Case cases[] = {
        {"Grand Junction's counts", stats(108, {{1, 37}, {2, 60}, {3, 11}}), true, ""},
        {"a year of 1000 mm or more", stats(20, {{8, 10}, {9, 9}, {10, 1}}), false,
         "1 of the record's 20 complete years have 1000 mm or more, which no class holds"},
        {"no complete year", stats(0, {}), false,
         "the record has no complete year (a year without a missing day) to take class shares "
         "from"},
    };
    for (const Case& c : cases) {
        std::string why;
        const ClassTable t = recordClassTable(c.annual, why);
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_EQ(t.checksNothing(), !c.table) << c.what;
        // A refused table has no shares to compare, and with no complete year the division below
        // would be 0 / 0.
        if (!c.table) continue;
        // The comparison is exact, so the expected share is divided in double and narrowed to
        // float once.
        for (std::size_t k = 0; k < 10; ++k)
            EXPECT_EQ(t.shares[k], static_cast<float>(static_cast<double>(c.annual.classCounts[k]) /
                                                      c.annual.completeYears))
                << c.what << ", class " << k;
    }
    std::string why;
    EXPECT_FLOAT_EQ(recordClassTable(stats(108, {{1, 37}, {2, 60}, {3, 11}}), why).shares[2],
                    60.0f / 108.0f);
}

TEST(RecordStation, CodeNameScaleSourceAndTable) {
    DailyRecord csv;
    csv.fromCsv = true;
    csv.firstDate = "1900-01-01";
    csv.lastDate = "2024-09-06";
    // Quarters are exact in binary, 3 / 4 = 0.75 and 1 / 4 = 0.25, so the shares can be compared
    // below without a tolerance.
    const AnnualStats annual = stats(4, {{2, 3}, {3, 1}});
    std::string why;
    const Station s = recordStation(csv, annual, "GrandJ", "grand-junction", true, why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(s.number, 0);
    EXPECT_EQ(s.code, "GrandJ");
    EXPECT_EQ(s.name, "grand-junction");
    EXPECT_EQ(s.scale, 1.0f);
    EXPECT_EQ(s.source, "fitted from daily observations 1900-01-01..2024-09-06");
    EXPECT_EQ(s.classes.shares[2], 0.75f);
    EXPECT_EQ(s.classes.shares[3], 0.25f);

    // Left out on request: no table and no reason.
    const Station plain = recordStation(csv, annual, "GrandJ", "g", false, why);
    EXPECT_TRUE(plain.classes.checksNothing());
    EXPECT_EQ(why, "");

    // A series file: years instead of dates; a wet record gets no table, with the reason.
    DailyRecord series;
    series.yearLabels = {1, 2, 3};
    // All 1095 values are zero, yet the reason expected below names three wet years: the table is
    // decided by the statistics passed in, not by these values.
    series.values.assign(std::size_t{3} * 365, 0.0);
    const Station wet = recordStation(series, stats(3, {{10, 3}}), "Wet", "wet", true, why);
    EXPECT_EQ(wet.source, "fitted from daily observations, 3 years of a series file");
    EXPECT_TRUE(wet.classes.checksNothing());
    EXPECT_EQ(why, "3 of the record's 3 complete years have 1000 mm or more, which no class holds");
}
