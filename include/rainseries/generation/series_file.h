// Series generation and the series file writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rainseries/generation/random.h"

namespace rainseries {

// Candidates in a row without an accepted year after which a series is given up:
// the classes that still have room are then out of reach of the parameters. A
// class that one candidate in a million hits is missed this long with odds of
// e^-10, about one in 22,000.
constexpr std::uint64_t kStallCandidates = 10'000'000;

enum class SeriesOutcome {
    written,      // the series file was written
    noParams,     // the parameter file could not be opened or was malformed
    writeFailed,  // the series file could not be created or fully written
    stalled,      // the accept loop gave up (kStallCandidates rejected in a row)
};

// Candidate years tried so far in the current (or last) series of generateRain.
extern std::uint64_t seriesCandidates;

// Called, when set, every 65536 candidate years with the index of the current
// series, the years accepted so far and the candidates tried in it.
extern void (*seriesProgress)(int series, int accepted, std::uint64_t candidates);

// Shuffles `order` in place: for each position p from 1 upwards, draws one
// stream integer r and swaps the entries at p and r mod (p + 1).
template <class Stream>
void shuffleYears(std::vector<int>& order, Stream& st) {
    for (std::size_t p = 1; p < order.size(); ++p) {
        const std::size_t q = st.next15() % (p + 1);
        std::swap(order[p], order[q]);
    }
}

// Room that formatValue needs at its output; the text itself is at most 12
// characters.
constexpr std::size_t kValueRoom = 32;

// Writes a float as the series file shows it: the value widened to double in
// general notation with 6 significant digits ("%.6g" in the classic locale).
// Needs room for kValueRoom characters at `out`; returns the end of the text.
char* formatValue(char* out, float value);

// Name of series file `index` of station `code`: code_index_rain.txt.
std::string seriesFileName(const char* code, int index);

// Writes rows order[0], order[1], ... of `rows` (365 floats each) to `path`, one
// line per row, values separated by tabs, each line ending in a line feed. The
// text goes to a temporary file in the same folder that replaces `path` only when
// complete, so a failed write leaves any earlier file intact. Returns true on
// success; on failure returns false with the system's reason in `reason`.
bool writeSeriesFile(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, std::string& reason);

// Reads series file text: one year per line, 365 values separated by single
// tabs, each line ending in a line feed (a carriage return before it and a
// missing final line feed are tolerated). On success returns true and sets
// `values` to the years' values in file order (365 per year). On failure returns
// false with `problem` naming the line (and value) and the reason; `values` is
// then unspecified.
bool parseSeriesText(std::string_view text, std::vector<float>& values, std::string& problem);

// Where and why series text cannot be read: the line (1-based; 0 when the text
// holds no line at all), the value on it (1-based; 0 when the line as a whole is
// wrong) and the reason.
struct SeriesTextProblem {
    long line = 0;
    int value = 0;
    std::string reason;
    // "line N: reason", "line N, value V: reason", or the reason alone.
    std::string text() const;
};

// As above, with the problem's parts kept apart.
bool parseSeriesText(std::string_view text, std::vector<float>& values, SeriesTextProblem& problem);

// Reads a series file as parseSeriesText does; `problem` also covers a file that
// cannot be opened or read, and starts with the file name.
bool readSeriesFile(const std::filesystem::path& path, std::vector<float>& values,
                    std::string& problem);

// Produces one series of station `code`: reads its parameter file, announces the
// series file, fills `years` rows of `dailyRain` with accepted candidate years
// (adding their totals to MAP and counting their classes), shuffles seriesYears
// and writes the rows in that order. Parameter and series files live in `dir`
// (the working folder when empty). Failures are reported on standard error.
SeriesOutcome generateRain(const char* code, int years, int index, float* dailyRain,
                           const std::filesystem::path& dir = {});

}  // namespace rainseries
