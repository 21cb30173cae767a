// Series files: the value format, the writer and the reader.
#pragma once

#include "core/files.h"
#include "core/problem.h"
#include "formats/value_format.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>


namespace rainseries {

class SeriesLines;

// Name of series file `index` of station `code`: code_index_rain.txt.
std::string seriesFileName(std::string_view code, int index);

// Writes rows order[0], order[1], ... of `rows` (365 floats each) to `path`, one
// line per row, values separated by tabs, each line ending in a line feed. The
// text goes to a temporary file in the same folder that replaces `path` only when
// complete, so a failed write leaves any earlier file intact. Returns true on
// success; on failure returns false with the system's reason in `reason`.
// `hook` (may be null) is told of the temporary file. With `threads` of 2 or
// more the same bytes are formatted by two threads: the rows in blocks of
// kSeriesBlockRows into a few buffers, which this thread writes in order, so
// the text held at once stays within a few MiB; a second thread that cannot be
// started leaves the work to this one. The lines of the rows that `lines` (may
// be null) holds are taken from it instead of formatted again: the same bytes;
// when it holds every row, the system gathers them from it directly.
bool writeSeriesFile(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, std::string& reason,
                     TemporaryFileHook* hook = nullptr, int threads = 1,
                     const SeriesLines* lines = nullptr);

// Rows in one block of text formatted at a time by writeSeriesFile's threads.
constexpr std::size_t kSeriesBlockRows = 64;

// Reads series file text: one year per line, 365 finite numbers separated by
// single tabs, each line ending in a line feed (a carriage return before it and a
// missing final line feed are tolerated). On success returns true and sets
// `values` to the years' values in file order (365 per year). On failure returns
// false with `problem` naming the line (and value) and the reason; `values` is
// then unspecified.
bool parseSeriesText(std::string_view text, std::vector<float>& values, std::string& problem);

// Where and why series text cannot be read: the line (1-based; 0 when the text
// holds no line at all), the value on it (1-based; 0 when the line as a whole is
// wrong) and the reason.
using SeriesTextProblem = Problem;

// As above, with the problem's parts kept apart.
bool parseSeriesText(std::string_view text, std::vector<float>& values, SeriesTextProblem& problem);

// Reads a series file as parseSeriesText does; `problem` also covers a file that
// cannot be opened or read, and starts with the file name.
bool readSeriesFile(const std::filesystem::path& path, std::vector<float>& values,
                    std::string& problem);

}  // namespace rainseries
