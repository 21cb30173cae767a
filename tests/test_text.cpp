#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

using namespace rainseries;

namespace {

TEST(Text, SizesInTheUnitThatShowsThem) {
    // A folder nearly full is told its few bytes, not "0.0 GB".
    const struct {
        double bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},    {730, "730 bytes"},    {146000, "146.0 kB"},
                 {3.2e6, "3.2 MB"}, {999.9e6, "999.9 MB"}, {7.3e13, "73000.0 GB"}};
    for (const auto& c : cases) EXPECT_EQ(decimalSize(c.bytes), c.text) << c.bytes;
}

TEST(Text, PadLeftRightAlignsAndNeverCuts) {
    const struct {
        const char* text;
        std::size_t width;
        const char* padded;
    } cases[] = {
        {"1.5", 6, "   1.5"},  {"", 2, "  "},
        {"12345", 5, "12345"}, {"123456", 3, "123456"},  // longer than the column: left whole
        {"x", 0, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(padLeft(c.text, c.width), c.padded);
    }
}

}  // namespace
