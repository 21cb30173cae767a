// The text report of rainseries-check: its p-values and its layout.
#include <gtest/gtest.h>

#include <string>

#include "rainseries/checking/report_text.h"

using namespace rainseries;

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
