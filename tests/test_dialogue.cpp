#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/dialogue.h"

using namespace rainseries;
using namespace rainseries::tools;

namespace {

TEST(Answer, ReadsWholeNumbersAsFormattedExtractionDoes) {
    const struct {
        const char* input;
        AnswerRead result;
        int value;
        std::string text;
    } cases[] = {
        {"17", AnswerRead::ok, 17, "17"},
        {"  \n\t 30\n", AnswerRead::ok, 30, "30"},
        {"+5", AnswerRead::ok, 5, "+5"},
        {"-3", AnswerRead::ok, -3, "-3"},
        {"2147483647", AnswerRead::ok, 2147483647, "2147483647"},
        {"-2147483648", AnswerRead::ok, -2147483648, "-2147483648"},
        {"12abc", AnswerRead::ok, 12, "12"},
        {"3.5", AnswerRead::ok, 3, "3"},
        {"abc 12", AnswerRead::notNumber, -1, "abc"},
        {"-x", AnswerRead::notNumber, -1, "-x"},
        {"2147483648", AnswerRead::outOfRange, -1, "2147483648"},
        {"99999999999999999999", AnswerRead::outOfRange, -1, "99999999999999999999"},
        {"", AnswerRead::endOfInput, -1, ""},
        {"  \n ", AnswerRead::endOfInput, -1, ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        int v = -1;
        std::string text;
        EXPECT_EQ(readAnswer(in, v, text), c.result) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        EXPECT_EQ(text, c.text) << c.input;
    }
}

TEST(Answer, ThreeAnswersOnOneLineOrOnThree) {
    for (const char* input : {"9 30 2\n", "9\n30\n2\n"}) {
        std::istringstream in(input);
        int a = 0, b = 0, c = 0;
        std::string t;
        ASSERT_EQ(readAnswer(in, a, t), AnswerRead::ok);
        ASSERT_EQ(readAnswer(in, b, t), AnswerRead::ok);
        ASSERT_EQ(readAnswer(in, c, t), AnswerRead::ok);
        EXPECT_EQ(a * 10000 + b * 10 + c, 90302);
    }
    // What follows a number stays for the next answer.
    std::istringstream in("12abc");
    int v = 0;
    std::string t;
    ASSERT_EQ(readAnswer(in, v, t), AnswerRead::ok);
    EXPECT_EQ(readAnswer(in, v, t), AnswerRead::notNumber);
    EXPECT_EQ(t, "abc");
}

}  // namespace
