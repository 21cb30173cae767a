#include "formats/series_file.h"

#include "formats/series_lines.h"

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
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/text.h"
#include "formats/parameter_file.h"

namespace rainseries {


std::string seriesFileName(std::string_view code, int index) {
    return std::string(code) + "_" + std::to_string(index) + "_rain.txt";
}

namespace {

// Puts the line of row `r` at `p`: the line formatted ahead when `lines`
// (may be null) holds it, otherwise formatted now. Returns the end of the line.
inline char* putLine(char* p, const float* rows, int r, const SeriesLines* lines) {
    const auto row = static_cast<std::size_t>(r);
    if (lines != nullptr && row < lines->count()) {
        const std::string_view line = lines->line(row);
        std::memcpy(p, line.data(), line.size());
        return p + line.size();
    }
    return formatSeriesLine(p, rows + row * kDaysPerYear);
}

// The one-thread writer.
bool writeSeriesText(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, const SeriesLines* lines, std::string& reason,
                     TemporaryFileHook* hook) {
    AtomicFile out(hook);
    if (!out.open(path, reason)) return false;
    constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    char* const begin = buffer.get();
    char* p = begin;
    for (const int r : order) {
        if (static_cast<std::size_t>(p - begin) > kBufferSize - kSeriesLineRoom) {
            if (!out.write(begin, static_cast<std::size_t>(p - begin))) break;
            p = begin;
        }
        p = putLine(p, rows, r, lines);
    }
    out.write(begin, static_cast<std::size_t>(p - begin));
    return out.commit(reason);
}

// Puts the lines of rows order[0], ..., order[n - 1] of `rows` at `p`; returns
// the end of the text.
char* formatRows(char* p, const float* rows, const int* order, std::size_t n,
                 const SeriesLines* lines) {
    for (std::size_t i = 0; i < n; ++i) p = putLine(p, rows, order[i], lines);
    return p;
}

// Blocks of rows formatted by two threads into a ring of buffers and written in
// order by the thread that made it. Block b goes into buffer b mod kBuffers,
// which is free once block b - kBuffers is written.
class BlockFormatter {
  public:
    static constexpr std::size_t kBuffers = 4;
    static constexpr std::size_t kBufferSize = kSeriesBlockRows * kSeriesLineRoom;

    BlockFormatter(const float* rows, const std::vector<int>& order, const SeriesLines* lines)
        : rows_(rows), order_(order), lines_(lines),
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
            static_cast<std::size_t>(formatRows(begin, rows_, order_.data() + first, n, lines_) - begin);
        lock.lock();
        buffer.size = size;
        buffer.block = b;
        changed_.notify_all();
    }

    const float* rows_;
    const std::vector<int>& order_;
    const SeriesLines* lines_;
    const std::size_t blocks_;
    std::array<Buffer, kBuffers> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the next block to format
    std::size_t written_ = 0;  // blocks written
    bool stopped_ = false;     // writing ended (done or failed)
};

// The writer of a series whose every line is held: the system gathers the
// lines straight from where they are, in the file's order.
bool writeHeldLines(const std::filesystem::path& path, const std::vector<int>& order,
                    const SeriesLines& lines, std::string& reason, TemporaryFileHook* hook) {
    AtomicFile out(hook);
    if (!out.open(path, reason)) return false;
    constexpr std::size_t kPieces = 4096;
    std::array<std::string_view, kPieces> pieces;
    for (std::size_t from = 0; from < order.size(); from += kPieces) {
        const std::size_t n = std::min(kPieces, order.size() - from);
        for (std::size_t i = 0; i < n; ++i)
            pieces[i] = lines.line(static_cast<std::size_t>(order[from + i]));
        if (!out.write(std::span<const std::string_view>(pieces.data(), n))) break;
    }
    return out.commit(reason);
}

}  // namespace

bool writeSeriesFile(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, std::string& reason,
                     TemporaryFileHook* hook, int threads, const SeriesLines* lines) {
    if (lines != nullptr && lines->count() == order.size())
        return writeHeldLines(path, order, *lines, reason, hook);
    if (threads < 2 || order.size() <= kSeriesBlockRows)
        return writeSeriesText(path, rows, order, lines, reason, hook);
    AtomicFile out(hook);
    if (!out.open(path, reason)) return false;
    BlockFormatter formatter(rows, order, lines);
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

bool parseSeriesText(std::string_view text, std::vector<float>& values, std::string& problem) {
    SeriesTextProblem p;
    if (parseSeriesText(text, values, p)) return true;
    problem = p.text();
    return false;
}

bool readSeriesFile(const std::filesystem::path& path, std::vector<float>& values,
                    std::string& problem) {
    std::string text;
    if (!readWholeFile(path, text, problem, kMaxSeriesFileBytes)) {
        problem = path.string() + ": " + problem;
        return false;
    }
    if (!parseSeriesText(text, values, problem)) {
        problem = path.string() + ": " + problem;
        return false;
    }
    // A series holds rain: a negative amount is no series of this program's
    // (a record read as a series file takes it as missing instead).
    const auto negative =
        std::find_if(values.begin(), values.end(), [](float v) { return v < 0.0f; });
    if (negative != values.end()) {
        const auto at = static_cast<std::size_t>(negative - values.begin());
        SeriesTextProblem where;
        where.line = static_cast<long>(at / kDaysPerYear) + 1;
        where.value = static_cast<int>(at % kDaysPerYear) + 1;
        where.reason = formatGeneral(*negative, 6) +
                       " is a negative amount: a series holds rain in "
                       "mm, 0 or more";
        problem = path.string() + ": " + where.text();
        return false;
    }
    return true;
}

}  // namespace rainseries
