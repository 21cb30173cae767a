// Series values must print exactly as C's "%.6g" prints them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "formats/series_file.h"

using namespace rainseries;

namespace {

// Every value must print as snprintf prints it; the check is the one the
// fuzz target of the formatter runs.
void expectSameAsPrintf(const std::vector<float>& values) {
    const std::string_view bytes(reinterpret_cast<const char*>(values.data()),
                                 values.size() * sizeof(float));
    const std::string problem = fuzzchecks::checkFormatValues(bytes);
    EXPECT_TRUE(problem.empty()) << problem;
}

// Appends the 2 n + 1 floats from n steps below `centre` to n steps above it.
void addAround(std::vector<float>& values, float centre, int n) {
    float v = centre;
    for (int s = 0; s < n; ++s) v = std::nextafter(v, -INFINITY);
    for (int s = -n; s <= n; ++s, v = std::nextafter(v, INFINITY)) values.push_back(v);
}

TEST(Format, SpecialValues) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {2.5f, "2.5"},
        {0.1f, "0.1"},
        {1.3f, "1.3"},
        {100000.0f, "100000"},
        {999999.0f, "999999"},
        {1000000.0f, "1e+06"},
        {0.0001f, "0.0001"},
        {3.0517578e-05f, "3.05176e-05"},
        {474.50006f, "474.5"},
        {-12.5f, "-12.5"},
        {1e-45f, "1.4013e-45"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) {
        char buf[kValueRoom];
        char* end = formatValue(buf, c.value);
        EXPECT_EQ(std::string(buf, end), c.text);
    }
}

TEST(Format, MatchesPrintfOnTenMillionFloatsOverTheWholeRange) {
    std::mt19937_64 gen(20261215);
    std::vector<float> values;
    values.reserve(1'000'000);
    for (int batch = 0; batch < 10; ++batch) {
        values.clear();
        for (int i = 0; i < 1'000'000; ++i) {
            // Any finite bit pattern, either sign, subnormals included.
            std::uint32_t bits = static_cast<std::uint32_t>(gen());
            if (((bits >> 23) & 0xffu) == 0xffu) bits ^= 0x40000000u;
            values.push_back(std::bit_cast<float>(bits));
        }
        expectSameAsPrintf(values);
    }
}

TEST(Format, MatchesPrintfAroundPowersOfTenAndWhereRoundingCarries) {
    std::vector<float> values;
    for (int k = -45; k <= 38; ++k) {
        // Around 10^k (where the decimal exponent changes, and with it the
        // notation between 1e-5 and 1e6) and around (10^6 - 0.5) 10^(k-6),
        // where six digits round up into the next power.
        for (const double centre : {std::pow(10.0, k), (1e6 - 0.5) * std::pow(10.0, k - 6)}) {
            const auto f = static_cast<float>(centre);
            if (!std::isfinite(f) || f == 0.0f) continue;
            addAround(values, f, 300);
        }
    }
    // Dense around the powers from 1e-5 to 1e7, the range series values live in.
    for (int k = -5; k <= 7; ++k) {
        const auto f = static_cast<float>(std::pow(10.0, k));
        addAround(values, f, 20000);
    }
    expectSameAsPrintf(values);
}

TEST(Format, MatchesPrintfOnExactTies) {
    // Floats whose exact value lies halfway between two six-digit results:
    // seven-digit integers ending in 5 and halves of six-digit integers.
    std::vector<float> values;
    for (std::uint32_t n = 1000005; n < 10000000; n += 10) values.push_back(static_cast<float>(n));
    for (std::uint32_t n = 100000; n < 1000000; n += 7)
        values.push_back(static_cast<float>(n) + 0.5f);
    for (int e = 0; e < 14; ++e) values.push_back(std::ldexp(1.25f, e));
    expectSameAsPrintf(values);
}

// Every float from 0 to 1e6: about 1.2e9 values, minutes of work. Not part of
// the default run; run it with
//   build/tests/rainseries_tests --gtest_also_run_disabled_tests --gtest_filter='*Exhaustive*'
TEST(Format, DISABLED_ExhaustiveUpToOneMillion) {
    const auto last = std::bit_cast<std::uint32_t>(1e6f);
    std::vector<float> values;
    values.reserve(1 << 22);
    for (std::uint32_t bits = 0; bits <= last; ++bits) {
        values.push_back(std::bit_cast<float>(bits));
        if (values.size() == values.capacity() || bits == last) {
            expectSameAsPrintf(values);
            if (HasFailure()) return;
            values.clear();
        }
    }
}

}  // namespace
