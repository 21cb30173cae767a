// Random variates of rainseries.
//
// All randomness of a run comes from one stream of 15-bit integers (0 ... 32767).
// The stream is xoshiro256** whose four state words are filled by splitmix64
// started from the seed; one stream integer is the top 15 bits of one 64-bit
// output. The variates below are templates over any type with a next15()
// member, so that tests can drive them from a scripted list of integers while
// the real stream stays a plain inlined call.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rainseries/random.h"

namespace rainseries {

// Table of exponential draws: entry r is -(float)ln(r / 32768), +inf for r = 0.
// Built once, on first use.
const float* expTable();

// Uniform draw on [0, 1): r / 32768 for one stream integer r.
template <class Stream>
inline double uniform01(Stream& st) {
    return static_cast<double>(st.next15()) * (1.0 / 32768.0);
}

// Exponential draw E = -ln(uniform01()), the logarithm rounded to float before the
// negation. Consumes one stream integer; +inf for the integer 0.
template <class Stream>
inline float expDraw(Stream& st, const float* table) {
    return table[st.next15()];
}

// s = 1 of the polar method in polarPair's units of 2^-28 (16384^2).
inline constexpr std::int64_t kPolarOne = std::int64_t{1} << 28;

// The polar method's pair in integers: draws two stream integers at a time (x
// first, then y), each taken as r - 16384, that is x * 16384 of the uniform
// x = 2 r / 32768 - 1, until s = x^2 + y^2 lies in (0, 1], here in units of
// 2^-28 (kPolarOne). Returns s in those units and sets `y`. Both are exact:
// the draws' x, y and s in double are y / 16384 and s / 2^28.
template <class Stream>
inline std::int64_t polarPair(Stream& st, std::int32_t& y) {
    std::int64_t s;
    do {
        const std::int64_t x = static_cast<std::int64_t>(st.next15()) - 16384;
        y = static_cast<std::int32_t>(st.next15()) - 16384;
        s = x * x + static_cast<std::int64_t>(y) * y;
    } while (s > kPolarOne || s == 0);
    return s;
}

// The normal draw of a polar pair (polarPair's `y` and `s`) with the given
// mean and standard deviation: y sqrt(-2 ln s / s), in double, then the mean
// added, rounded to float.
inline float normalFromPolarPair(std::int32_t y, std::int64_t s, double mean, double sd) {
    const double yUnit = static_cast<double>(y) * (1.0 / 16384.0);
    const double sUnit = static_cast<double>(s) * (1.0 / static_cast<double>(kPolarOne));
    return static_cast<float>(((yUnit * sd) * std::sqrt((std::log(sUnit) * -2.0) / sUnit)) +
                              mean);
}

// Normal draw with the given mean and standard deviation by the polar method.
// Consumes two stream integers per attempt (x first, then y) and retries while
// s = x^2 + y^2 is above 1 or exactly 0. Only y enters the result, which is
// rounded to float.
template <class Stream>
inline float polarNormal(Stream& st, double mean, double sd) {
    std::int32_t y;
    const std::int64_t s = polarPair(st, y);
    return normalFromPolarPair(y, s, mean, sd);
}

}  // namespace rainseries
