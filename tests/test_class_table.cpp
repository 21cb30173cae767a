#include <gtest/gtest.h>

#include <string>

#include "generation/class_table.h"

using namespace rainseries;

namespace {

TEST(ClassTable, ParsesTenShares) {
    const struct {
        const char* text;
        std::array<float, 10> shares;
    } cases[] = {
        {"0.1,0.2,0.3,0.1,0.1,0.1,0.05,0.05,0,0",
         {0.1f, 0.2f, 0.3f, 0.1f, 0.1f, 0.1f, 0.05f, 0.05f, 0.0f, 0.0f}},
        {" 0.5, 0.5 ,0,0,0,0,0,0,0,1e-1", {0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0.1f}},
        {"1,1,1,1,1,1,1,1,1,1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClassTable table;
        table.shares.fill(0.25f);
        std::string problem;
        ASSERT_TRUE(parseClassTable(c.text, table, problem)) << problem;
        EXPECT_EQ(table.shares, c.shares);
    }
}

TEST(ClassTable, RejectedTablesNameTheShareAndItsText) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"0.5,0.5", "ten comma-separated class shares expected, got 2"},
        {"", "ten comma-separated class shares expected, got 1"},
        {"0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,",
         "ten comma-separated class shares expected, got 11"},
        {"0.1,x,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1", "share 2 ('x') is not a number"},
        {"0.1,0.1,,0.1,0.1,0.1,0.1,0.1,0.1,0.1", "share 3 ('') is not a number"},
        {"0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1x", "share 10 ('0.1x') is not a number"},
        {"nan,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1", "share 1 ('nan') is not a number"},
        {"0.1,0.1,0.1,1.5,0.1,0.1,0.1,0.1,0.1,0.1", "share 4 ('1.5') is not between 0 and 1"},
        {"0.1,0.1,0.1,0.1,-0.2,0.1,0.1,0.1,0.1,0.1", "share 5 ('-0.2') is not between 0 and 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ClassTable table;
        std::string problem;
        EXPECT_FALSE(parseClassTable(c.text, table, problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(table, ClassTable::noCheck());  // left as it was
    }
}

}  // namespace
