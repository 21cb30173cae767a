/*
 * Runs padLeft over a table of texts and widths: spaces go in front until the width is reached,
 * and a text already that long comes back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

using namespace rainseries;

namespace {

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
