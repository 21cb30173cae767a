/*
 * Builds parameter texts in memory and checks how they become twelve months of values, from one
 * number up to a whole file. readParamNumber is tried on single tokens, parseMonthParams on whole
 * texts, and readMonthParams on files in a temporary folder. Texts that should parse are mostly
 * made by body() and checked by expectBody(), so the two must keep the same formulas. Failures are
 * compared with the exact message, so a change of wording in the parser shows up here.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <limits>
#include <string>

#include "formats/parameter_file.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Twelve rows "m total pWet rateMean rateSd rainMax" with values that tell the
// months apart, separated by `sep`.
std::string body(const std::string& sep = "\n") {
    std::string s;
    for (int m = 1; m <= 12; ++m) {
        // March, for example, becomes "3 12.5 0.13 3e-2 0.03 53". Adding 10 to the month keeps
        // pWet at two digits (0.11 to 0.22), and m % 10 keeps rateSd to one digit after "0.0", so
        // October has 0.00 and November repeats January's 0.01.
        s += std::to_string(m) + " 12.5 0." + std::to_string(m + 10) + " " + std::to_string(m) +
             "e-2 0.0" + std::to_string(m % 10) + " " + std::to_string(50 + m) + sep;
    }
    return s;
}

// Compares with exact equality, so each expected value is rounded to float just as a parsed one
// is. The month number and the total of a row have no field checked here.
void expectBody(const MonthlyParams& p) {
    for (int m = 1; m <= 12; ++m) {
        const MonthParams& mp = p[static_cast<std::size_t>(m - 1)];
        EXPECT_EQ(mp.pWet, std::stof("0." + std::to_string(m + 10))) << m;
        EXPECT_EQ(mp.rateMean, static_cast<float>(m * 1e-2)) << m;
        EXPECT_EQ(mp.rateSd, static_cast<float>((m % 10) / 100.0)) << m;
        EXPECT_EQ(mp.rainMax, static_cast<float>(50 + m)) << m;
    }
}

TEST(Params, ReadsTheUsualLayoutAndItsVariants) {
    const std::string header99(99, 'h');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"usual layout", "Station header\n" + body()},
        {"CR LF line ends", "Header\r\n" + body("\r\n")},
        {"all rows on one line", "Header\n" + body(" ")},
        {"tabs and no final line feed", "Header\n" + body("\t")},
        {"header of 99 characters and its line feed", header99 + "\n" + body()},
        {"header of exactly 100 characters", std::string(100, 'h') + "\n" + body()},
        {"header of 100 characters without a line feed", std::string(100, '#') + body()},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so values left by an earlier layout cannot make a later one pass.
        MonthlyParams p{};
        std::string problem;
        ASSERT_TRUE(parseMonthParams(c.text, p, problem)) << c.name << ": " << problem;
        expectBody(p);
    }
}

TEST(Params, LongHeaderLeavesItsRemainderToBeReadAsNumbers) {
    // 100 characters are skipped; the 101st starts the numbers.
    MonthlyParams p{};
    std::string problem;
    // The numbers now run 7, 1, 12.5, 0.11 and so on: 7 stands as January's month number, 1 as its
    // total and 12.5 as its pWet. The parse still succeeds, so month numbers are not held to their
    // row, and the 73rd number is left over without an error.
    const std::string good = std::string(100, 'h') + "7 " + body();
    ASSERT_TRUE(parseMonthParams(good, p, problem)) << problem;
    // The extra leading number shifts every field by one.
    EXPECT_EQ(p[0].pWet, 12.5f);
    const std::string bad = std::string(100, 'h') + "hh\n" + body();
    EXPECT_FALSE(parseMonthParams(bad, p, problem));
    EXPECT_EQ(problem,
              "number 1 of 72 (January, month number) cannot be read: 'hh' is not a number");
}

TEST(Params, NumbersAsFloatExtractionReadsThem) {
    const struct {
        const char* text;
        float value;
        std::size_t end;
    } good[] = {
        {"1e-2", 0.01f, 4},
        {"  +3.5x", 3.5f, 6},
        {".5", 0.5f, 2},
        {"5.", 5.0f, 2},
        {"-0.25", -0.25f, 5},
        {"1.2.3", 1.2f, 3},
        {"12abc", 12.0f, 2},
        {"2E3", 2000.0f, 3},
        {"1e-400", 0.0f, 6},
        {"0.1", 0.1f, 3},
        // Converted in double first, then rounded: beyond float, below double.
        {"1e39", std::numeric_limits<float>::infinity(), 4},
        {"-1e39", -std::numeric_limits<float>::infinity(), 5},
    };
    for (const auto& c : good) {
        std::size_t pos = 0;
        // No case expects -7, so this start value shows whether the call wrote to v; a failed read
        // must leave it alone.
        float v = -7.0f;
        ASSERT_EQ(readParamNumber(c.text, pos, v), NumberRead::ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        // The end position counts skipped white space and the sign: "  +3.5x" stops at 6, on the
        // x.
        EXPECT_EQ(pos, c.end) << c.text;
    }
    const struct {
        const char* text;
        NumberRead result;
    } bad[] = {
        {"abc", NumberRead::notNumber},    {"-", NumberRead::notNumber},
        {".", NumberRead::notNumber},      {"1e", NumberRead::notNumber},
        {"1e+", NumberRead::notNumber},    {"e5", NumberRead::notNumber},
        {"inf", NumberRead::notNumber},    {"nan", NumberRead::notNumber},
        {"0x10", NumberRead::ok},  // reads the 0, then stops at x
        {"1e400", NumberRead::outOfRange}, {"   \n\t", NumberRead::end},
    };
    for (const auto& c : bad) {
        std::size_t pos = 0;
        float v = -7.0f;
        EXPECT_EQ(readParamNumber(c.text, pos, v), c.result) << c.text;
        if (c.result != NumberRead::ok) {
            EXPECT_EQ(v, -7.0f) << c.text;
        }
    }
}

TEST(Params, ShortOrBrokenFilesNameTheFirstUnreadableNumber) {
    const std::string full = "Header\n" + body();
    // Cutting at the last space drops December's rainMax, "62", and leaves 71 of the 72 numbers.
    const std::size_t lastSpace = full.find_last_of(' ');
    const struct {
        const char* name;
        std::string text;
        std::string problem;
    } cases[] = {
        {"71 numbers", full.substr(0, lastSpace),
         "number 72 of 72 (December, rainMax) is missing: the file ends after 71 numbers"},
        {"empty file", "",
         "number 1 of 72 (January, month number) is missing: the file ends after 0 numbers"},
        {"header only", "Header\n",
         "number 1 of 72 (January, month number) is missing: the file ends after 0 numbers"},
        {"text in March", "Header\n" + body().replace(body().find("0.13"), 4, "n/a!"),
         "number 15 of 72 (March, pWet) cannot be read: 'n/a!' is not a number"},
        {"too large for a double", "Header\n1 2 3 1e999 5 6\n",
         "number 4 of 72 (January, rateMean) cannot be read: '1e999' is too large for a number"},
        {"binary garbage", std::string("Header\n1 2 \x01\xff\x80 4", 14),
         "number 3 of 72 (January, pWet) cannot be read: '\\x01\\xff\\x80' is not a number"},
        {"decimal comma", "Header\n1 20 0,3 4 5 6\n",
         "number 3 of 72 (January, pWet) is written with a decimal comma ('0,3'): parameter files "
         "take a decimal point ('0.3')"},
    };
    // The number in a message is six per earlier month plus the place in the row: March's pWet is
    // 2 * 6 + 3 = 15.
    for (const auto& c : cases) {
        MonthlyParams p{};
        std::string problem;
        EXPECT_FALSE(parseMonthParams(c.text, p, problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
}

TEST(Params, ReadMonthParamsReportsMissingAndMalformedFiles) {
    TempDir dir;
    MonthlyParams p{};
    std::string problem;
    EXPECT_EQ(readMonthParams(dir.path() / "Absent.txt", p, problem), ParamStatus::notOpened);
    // A file that cannot be opened gives the bare system text, without the path; a malformed one,
    // below, has its path put before the parser's message.
    EXPECT_EQ(problem, std::strerror(ENOENT));
    std::filesystem::create_directory(dir.path() / "Folder.txt");
    EXPECT_EQ(readMonthParams(dir.path() / "Folder.txt", p, problem), ParamStatus::notOpened);
    writeFile(dir.path() / "Short1.txt", "Header\n1 2 3\n");
    EXPECT_EQ(readMonthParams(dir.path() / "Short1.txt", p, problem), ParamStatus::malformed);
    EXPECT_EQ(problem, "parameter file '" + (dir.path() / "Short1.txt").string() +
                           "': number 4 of 72 (January, rateMean) is missing: the file ends after 3 numbers");
    writeFile(dir.path() / "Good01.txt", "Header\n" + body());
    EXPECT_EQ(readMonthParams(dir.path() / "Good01.txt", p, problem), ParamStatus::ok);
    expectBody(p);
}

}  // namespace
