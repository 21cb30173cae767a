#include "formats/value_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rainseries {

namespace {

// 10^k for k = -45 ... 50, each the double nearest to it.
constexpr double kPow10[] = {
    1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34,
    1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22,
    1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10,
    1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,
    1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,
    1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,
    1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,
    1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50};
inline double pow10(int k) { return kPow10[k + 45]; }

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of v (0 ... 99).
const char* pairOf(std::uint32_t v) { return &kDigitPairs[2 * static_cast<std::size_t>(v)]; }

char* putPair(char* out, std::uint32_t v) {
    std::memcpy(out, pairOf(v), 2);
    return out + 2;
}

std::uint64_t pairWord(std::uint32_t v) {
    std::uint16_t w;
    std::memcpy(&w, pairOf(v), 2);
    return w;
}

char* formatExact(char* out, float value) {
    return std::to_chars(out, out + kValueRoom, static_cast<double>(value),
                         std::chars_format::general, 6)
        .ptr;
}

// The digits are assembled in 64-bit words whose lowest byte goes first.
static_assert(std::endian::native == std::endian::little,
              "series values need a little-endian machine");

// formatValue, inlined into the loop of a line. The value is scaled by a power
// of ten into [1e5, 1e6) in double precision, which is exact to a few parts in
// 1e16; the six digits are then the rounded integer part. Only where the
// scaled value lies within 1e-9 of a rounding tie, and for zero's sign,
// subnormals, infinities and NaN, does the exact (and slower) conversion decide.
inline char* putValue(char* out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (bits == 0) {
        *out = '0';
        return out + 1;
    }
    const std::uint32_t biased = (bits >> 23) & 0xffu;
    if (biased == 0 || biased == 0xffu) return formatExact(out, value);
    const double v = std::fabs(static_cast<double>(value));
    // floor(log10(2^e)) for the binary exponent e, then one comparison.
    int d = (static_cast<int>(biased) - 127) * 78913 >> 18;
    d += v >= pow10(d + 1) ? 1 : 0;
    const double scaled = v * pow10(5 - d);
    const auto whole = static_cast<std::uint32_t>(scaled);
    const double frac = scaled - whole;
    if (whole < 100000 || whole > 999999 || std::fabs(frac - 0.5) < 1e-9)
        return formatExact(out, value);
    // Rounded by adding one half, which is exact to far better than the 1e-9
    // kept from a tie (ties went to the exact conversion above): the fraction
    // is as often above one half as below it, so a branch on it would be
    // mispredicted half the time.
    auto n = static_cast<std::uint32_t>(scaled + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    if (n == 1000000) [[unlikely]] {
        n = 100000;
        ++d;
    }
    // The six digits as ASCII in the low six bytes of a word, first digit lowest.
    const std::uint64_t digits =
        pairWord(n / 10000) | pairWord(n / 100 % 100) << 16 | pairWord(n % 100) << 32;
    // Significant length: six less the trailing '0' digits (the first is never 0).
    const int len = 6 - (std::countl_zero(digits ^ 0x303030303030ULL) - 16) / 8;

    char* p = out;
    if (bits >> 31) *p++ = '-';
    if (d >= -1 && d < 6) {
        // Fixed notation, worked in a register: a zero, then the six digits,
        // "0DDDDDD"; the text starts at its integer digit (that zero for d = -1)
        // and the point goes in after it, kept only where digits follow.
        const std::uint64_t zeroDigits = digits << 8 | '0';
        const std::uint64_t text = zeroDigits >> (d < 0 ? 0 : 8);
        const int intLen = d < 0 ? 1 : d + 1;
        const int cut = 8 * intLen;
        const std::uint64_t withPoint = (text & ((std::uint64_t{1} << cut) - 1)) |
                                        std::uint64_t{'.'} << cut | (text >> cut) << (cut + 8);
        std::memcpy(p, &withPoint, 8);
        const int fracLen = (d < 0 ? 7 : 6) - intLen - (6 - len);
        return p + intLen + (fracLen > 0 ? fracLen + 1 : 0);
    }
    if (d < 0 && d >= -4) {
        // "0." and -d - 1 zeros before the digits.
        constexpr char kLeadingZeros[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
        std::memcpy(p, kLeadingZeros, 8);
        p += 1 - d;
        std::memcpy(p, &digits, 8);
        return p + len;
    }
    char text[8];
    std::memcpy(text, &digits, 8);
    *p++ = text[0];
    if (len > 1) {
        *p++ = '.';
        for (int i = 1; i < len; ++i) *p++ = text[i];
    }
    *p++ = 'e';
    *p++ = d < 0 ? '-' : '+';
    p = putPair(p, static_cast<std::uint32_t>(d < 0 ? -d : d));
    return p;
}

}  // namespace

char* formatValue(char* out, float value) { return putValue(out, value); }

char* formatSeriesLine(char* out, const float* row) {
    char* p = out;
    for (int k = 0; k < kDaysPerYear; ++k) {
        // Dry days, most of a series, take the short way.
        if (std::bit_cast<std::uint32_t>(row[k]) == 0) {
            p[0] = '0';
            p[1] = '\t';
            p += 2;
            continue;
        }
        p = putValue(p, row[k]);
        *p++ = '\t';
    }
    p[-1] = '\n';
    return p;
}

char* formatTenths(char* out, float value) {
    const auto r = std::to_chars(out, out + kValueRoom, static_cast<double>(value),
                                 std::chars_format::fixed, 1);
    if (r.ptr - out == 4 && std::string_view(out, 4) == "-0.0") {
        // The sign dropped: "0.0".
        out[0] = '0';
        out[1] = '.';
        out[2] = '0';
        return out + 3;
    }
    return r.ptr;
}

}  // namespace rainseries
