/*
 * Pins the random draws down to exact values, from the two generators up to the uniform,
 * exponential and normal variates built on them. The generator tests compare real streams with
 * fixed outputs. The variate tests feed chosen 15-bit integers through a ScriptedStream, so that a
 * result can be worked out by hand and drawn() shows how many integers it cost.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/random.h"
#include "support/scripted_stream.h"

using namespace rainseries;

namespace {

ScriptedStream script(std::initializer_list<std::uint32_t> v) { return ScriptedStream{v}; }

TEST(Stream, SplitMix64MatchesPublishedOutputs) {
    SplitMix64 zero{0};
    EXPECT_EQ(zero.next(), 0xe220a8397b1dcdafULL);
    SplitMix64 sm{1234567};
    EXPECT_EQ(sm.next(), 6457827717110365317ULL);
    EXPECT_EQ(sm.next(), 3203168211198807973ULL);
}

TEST(Stream, Xoshiro256StarStarMatchesPublishedOutputs) {
    RandomStream r;
    // The state is set directly, past seed(), so only the generator's own step is tested here.
    r.s[0] = 1, r.s[1] = 2, r.s[2] = 3, r.s[3] = 4;
    EXPECT_EQ(r.next64(), 11520ULL);
    EXPECT_EQ(r.next64(), 0ULL);
    EXPECT_EQ(r.next64(), 1509978240ULL);
    EXPECT_EQ(r.next64(), 1215971899390074240ULL);
}

TEST(Stream, SeededFromSecondsGivesTopFifteenBits) {
    // The first integers of the run that started at Unix second 1700000000.
    RandomStream r;
    r.seed(1700000000);
    for (std::uint32_t expected : {23897u, 32680u, 4974u, 13493u, 13793u, 28665u})
        EXPECT_EQ(r.next15(), expected);
    RandomStream wide;
    wide.seed(99);
    for (int i = 0; i < 100000; ++i) ASSERT_LT(wide.next15(), 32768u);
}

TEST(Variates, UniformIsIntegerOver32768) {
    auto st = script({0, 1, 16384, 32767});
    EXPECT_EQ(uniform01(st), 0.0);
    EXPECT_EQ(uniform01(st), 1.0 / 32768.0);
    EXPECT_EQ(uniform01(st), 0.5);
    EXPECT_EQ(uniform01(st), 32767.0 / 32768.0);
    EXPECT_FALSE(st.overrun);
}

TEST(Variates, ExponentialFromTable) {
    const float* t = expTable();
    auto st = script({0, 1, 32767, 16384});
    // An integer r gives -ln(r / 32768): infinity at r = 0, 15 ln 2 = 10.397 at r = 1, ln 2 at r =
    // 16384.
    EXPECT_EQ(expDraw(st, t), std::numeric_limits<float>::infinity());
    EXPECT_NEAR(expDraw(st, t), 10.3972077, 1e-5);
    EXPECT_NEAR(expDraw(st, t), 3.0518e-5, 1e-8);
    EXPECT_EQ(expDraw(st, t), -static_cast<float>(std::log(0.5)));
    EXPECT_EQ(st.drawn(), 4u);
    for (int r = 1; r < 32768; ++r) ASSERT_GT(t[r], 0.0f) << r;
}

TEST(Variates, NormalUsesOnlyYAndRoundsToFloat) {
    // x = 0.5, y = 0.5: s = 0.5.
    auto st = script({24576, 24576});
    // An integer n becomes 2n / 32768 - 1, so 24576 gives 0.5. The result is mean + sd * y *
    // sqrt(-2 ln s / s) = 0.1 + 0.03 * 0.5 * 1.6651 = 0.12498.
    EXPECT_EQ(polarNormal(st, 0.1f, 0.03f), std::bit_cast<float>(0x3dfff3c1u));
    EXPECT_EQ(st.drawn(), 2u);
    // x = -0.25, y = 0.75, negative mean.
    auto st2 = script({12288, 28672});
    EXPECT_EQ(polarNormal(st2, -1.0f, 2.5f), std::bit_cast<float>(0x3fa654e1u));
}

TEST(Variates, NormalRetriesOutsideTheUnitCircleAndAtItsCentre) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint32_t> ints;
        std::size_t drawn;
    };
    // 16384 maps to 0, where ln s / s has no value. The integers 0 and 32767 map to -1 and nearly
    // 1, so both their pairs have s near 2. A rejected pair costs two integers.
    const Case cases[] = {
        {"s = 0 retried", {16384, 16384, 24576, 24576}, 4},
        {"s > 1 retried", {0, 0, 32767, 32767, 24576, 24576}, 6},
    };
    for (const auto& c : cases) {
        ScriptedStream st{c.ints};
        EXPECT_EQ(polarNormal(st, 0.1f, 0.03f), std::bit_cast<float>(0x3dfff3c1u)) << c.name;
        EXPECT_EQ(st.drawn(), c.drawn) << c.name;
        EXPECT_FALSE(st.overrun) << c.name;
    }
}

TEST(Variates, NormalReturnsTheMeanAtSEqualToOneAndForZeroSpread) {
    // s = 1 is accepted, and ln 1 = 0 removes the spread.
    auto onX = script({0, 16384});  // x = -1, y = 0
    EXPECT_EQ(polarNormal(onX, 0.25f, 3.0f), 0.25f);
    auto onY = script({16384, 0});  // x = 0, y = -1
    EXPECT_EQ(polarNormal(onY, 0.25f, 3.0f), 0.25f);
    auto zeroSd = script({3000, 20000});
    EXPECT_EQ(polarNormal(zeroSd, 0.1f, 0.0f), 0.1f);
    EXPECT_EQ(zeroSd.drawn(), 2u);
}

}  // namespace
