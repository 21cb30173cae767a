#include "rainseries/generation/series_file.h"

#include <algorithm>
#include <bit>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "rainseries/core/files.h"
#include "rainseries/generation/year_model.h"
#include "rainseries/core/text.h"
#include "rainseries/generation/parameter_file.h"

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

}  // namespace

// The digits are assembled in 64-bit words whose lowest byte goes first.
static_assert(std::endian::native == std::endian::little,
              "series values need a little-endian machine");

// The value is scaled by a power of ten into [1e5, 1e6) in double precision,
// which is exact to a few parts in 1e16; the six digits are then the rounded
// integer part. Only where the scaled value lies within 1e-9 of a rounding tie,
// and for zero's sign, subnormals, infinities and NaN, does the exact (and
// slower) conversion decide.
char* formatValue(char* out, float value) {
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
    auto n = static_cast<std::uint32_t>(scaled);
    const double frac = scaled - n;
    if (n < 100000 || n > 999999 || std::fabs(frac - 0.5) < 1e-9) return formatExact(out, value);
    if (frac > 0.5 && ++n == 1000000) {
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

std::string seriesFileName(std::string_view code, int index) {
    return std::string(code) + "_" + std::to_string(index) + "_rain.txt";
}

namespace {

// Writes one value and the tab after it; dry days, most of a series, take the
// short way.
inline char* putValue(char* p, float v) {
    if (std::bit_cast<std::uint32_t>(v) == 0) {
        p[0] = '0';
        p[1] = '\t';
        return p + 2;
    }
    p = formatValue(p, v);
    *p = '\t';
    return p + 1;
}

// The one-thread writer.
bool writeSeriesText(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, std::string& reason,
                     TemporaryFileHook* hook) {
    AtomicFile out(hook);
    if (!out.open(path, reason)) return false;
    constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    constexpr std::size_t kLineMax = std::size_t{kDaysPerYear} * (kValueRoom + 1);
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    char* const begin = buffer.get();
    char* p = begin;
    for (const int r : order) {
        if (static_cast<std::size_t>(p - begin) > kBufferSize - kLineMax) {
            if (!out.write(begin, static_cast<std::size_t>(p - begin))) break;
            p = begin;
        }
        const float* row = rows + static_cast<std::size_t>(r) * kDaysPerYear;
        for (int k = 0; k < kDaysPerYear; ++k) p = putValue(p, row[k]);
        p[-1] = '\n';
    }
    out.write(begin, static_cast<std::size_t>(p - begin));
    return out.commit(reason);
}

// Formats rows order[0], ..., order[n - 1] of `rows` as lines at `p`; returns
// the end of the text.
char* formatRows(char* p, const float* rows, const int* order, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const float* row = rows + static_cast<std::size_t>(order[i]) * kDaysPerYear;
        for (int k = 0; k < kDaysPerYear; ++k) p = putValue(p, row[k]);
        p[-1] = '\n';
    }
    return p;
}

// Blocks of rows formatted by two threads into a ring of buffers and written in
// order by the thread that made it. Block b goes into buffer b mod kBuffers,
// which is free once block b - kBuffers is written.
class BlockFormatter {
  public:
    static constexpr std::size_t kBuffers = 4;
    static constexpr std::size_t kBufferSize =
        kSeriesBlockRows * std::size_t{kDaysPerYear} * (kValueRoom + 1);

    BlockFormatter(const float* rows, const std::vector<int>& order)
        : rows_(rows), order_(order),
          blocks_((order.size() + kSeriesBlockRows - 1) / kSeriesBlockRows) {
        for (Buffer& b : buffers_) b.text.reset(new char[kBufferSize]);
    }

    // The second thread: formats blocks until all are taken or writing stopped.
    void help() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stopped_ || next_ == blocks_ || claimable(); });
            if (stopped_ || next_ == blocks_) return;
            formatNext(lock);
        }
    }

    // The writing thread: writes the blocks in order to `out`, formatting those
    // that are free to take while the next one to write is not ready. Stops at
    // the first failed write (AtomicFile keeps its error).
    void writeAll(AtomicFile& out) {
        std::unique_lock lock(mutex_);
        while (written_ < blocks_) {
            Buffer& ready = buffers_[written_ % kBuffers];
            if (ready.block == written_) {
                lock.unlock();
                const bool ok = out.write(ready.text.get(), ready.size);
                lock.lock();
                ready.block = kNone;
                ++written_;
                changed_.notify_all();
                if (!ok) break;
            } else if (claimable()) {
                formatNext(lock);
            } else {
                changed_.wait(lock);
            }
        }
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Buffer {
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        std::size_t block = kNone;  // the block it holds once formatted
    };

    bool claimable() const { return next_ < blocks_ && next_ < written_ + kBuffers; }

    // Takes the next block and formats it with the lock released.
    void formatNext(std::unique_lock<std::mutex>& lock) {
        const std::size_t b = next_++;
        lock.unlock();
        Buffer& buffer = buffers_[b % kBuffers];
        const std::size_t first = b * kSeriesBlockRows;
        const std::size_t n = std::min(kSeriesBlockRows, order_.size() - first);
        char* const begin = buffer.text.get();
        const std::size_t size =
            static_cast<std::size_t>(formatRows(begin, rows_, order_.data() + first, n) - begin);
        lock.lock();
        buffer.size = size;
        buffer.block = b;
        changed_.notify_all();
    }

    const float* rows_;
    const std::vector<int>& order_;
    const std::size_t blocks_;
    std::array<Buffer, kBuffers> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the next block to format
    std::size_t written_ = 0;  // blocks written
    bool stopped_ = false;     // writing ended (done or failed)
};

}  // namespace

bool writeSeriesFile(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, std::string& reason,
                     TemporaryFileHook* hook, int threads) {
    if (threads < 2 || order.size() <= kSeriesBlockRows)
        return writeSeriesText(path, rows, order, reason, hook);
    AtomicFile out(hook);
    if (!out.open(path, reason)) return false;
    BlockFormatter formatter(rows, order);
    std::thread helper;
    try {
        helper = std::thread([&formatter] { formatter.help(); });
    } catch (const std::system_error&) {
        // No second thread: this one formats every block.
    }
    formatter.writeAll(out);
    if (helper.joinable()) helper.join();
    return out.commit(reason);
}

bool parseSeriesText(std::string_view text, std::vector<float>& values,
                     SeriesTextProblem& problem) {
    values.clear();
    problem = {};
    std::size_t pos = 0;
    long line = 0;
    std::string_view l;
    while (nextLine(text, pos, l)) {
        ++line;
        problem.line = line;
        if (l.empty()) {
            problem.reason = "empty line";
            return false;
        }
        std::size_t count = 0;
        std::size_t p = 0;
        while (true) {
            const std::size_t tab = std::min(l.find('\t', p), l.size());
            const std::string_view field = l.substr(p, tab - p);
            ++count;
            if (count > static_cast<std::size_t>(kDaysPerYear)) {
                problem.reason = "more than " + std::to_string(kDaysPerYear) + " values";
                return false;
            }
            float v = 0.0f;
            const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
            if (field.empty() || ec != std::errc() || ptr != field.data() + field.size() ||
                !std::isfinite(v)) {
                problem.value = static_cast<int>(count);
                problem.reason = quoted(field, 24) + " is not a finite number";
                return false;
            }
            values.push_back(v);
            if (tab == l.size()) break;
            p = tab + 1;
        }
        if (count != static_cast<std::size_t>(kDaysPerYear)) {
            problem.reason =
                std::to_string(count) + " values, expected " + std::to_string(kDaysPerYear);
            return false;
        }
    }
    if (line == 0) {
        problem.reason = "no years in the file";
        return false;
    }
    problem = {};
    return true;
}

std::string SeriesTextProblem::text() const {
    if (line == 0) return reason;
    std::string where = "line " + std::to_string(line);
    if (value > 0) where += ", value " + std::to_string(value);
    return where + ": " + reason;
}

bool parseSeriesText(std::string_view text, std::vector<float>& values, std::string& problem) {
    SeriesTextProblem p;
    if (parseSeriesText(text, values, p)) return true;
    problem = p.text();
    return false;
}

bool readSeriesFile(const std::filesystem::path& path, std::vector<float>& values,
                    std::string& problem) {
    std::string text;
    if (!readWholeFile(path, text, problem)) {
        problem = path.string() + ": " + problem;
        return false;
    }
    if (!parseSeriesText(text, values, problem)) {
        problem = path.string() + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace rainseries
