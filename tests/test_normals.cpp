/*
 * Parses the shared text of twelve monthly normals, then texts that each break one rule, and
 * checks the line and the reason reported.
 */
#include <gtest/gtest.h>

#include <string>

#include "fitting/normals.h"
#include "support/windhoek_target.h"

using namespace rainseries;

namespace {

TEST(Normals, FileAndItsErrors) {
    MonthNormal n[12];
    long line = -1;
    std::string reason;
    ASSERT_TRUE(parseNormals(kWindhoekNormals, n, line, reason)) << reason;
    EXPECT_EQ(n[0].total, 75.0);
    EXPECT_EQ(n[11].wetDays, 6.6);
    const struct {
        std::string text;
        long line;
        const char* reason;
    } cases[] = {
        {"1 75 9\n3 80 9\n", 2, "month 2 expected"},
        {"1 75 x\n", 1, "expected three numbers"},
        {"1 75 9 4\n", 1, "more than three numbers"},
        {"1 75 32\n", 1, "wet days between 0 and 31"},
        {"1 -1 0\n", 1, "total must be at least 0"},
        {"1 5 0\n", 1, "a month with rain needs wet days"},
        {"# only a comment\n1 5 1\n", 0, "only 1 of twelve"},
        {std::string(kWindhoekNormals) + "1 1 1\n", 15, "more than twelve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parseNormals(c.text, n, line, reason));
        EXPECT_EQ(line, c.line);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

}  // namespace
