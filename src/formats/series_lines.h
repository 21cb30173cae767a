// Series lines: a store of the lines of a series file formatted ahead of the
// file, in the memory of the daily matrix they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/value_format.h"

namespace rainseries {

// The lines of rows 0, 1, ... of a daily matrix, formatted in row order and
// kept until the file is written, in the matrix's own memory: a line goes
// where the rows already formatted were, which are read no more, and where
// these have no place left for it, into a room right before the matrix's
// first row. A line never reaches the row after its own, so the rows past the
// lines held stay as they were. Not shared between threads: one thread
// appends, and another may read only after it has synchronised with that one
// (a thread's join, for instance).
class SeriesLines {
  public:
    SeriesLines() = default;
    SeriesLines(const SeriesLines&) = delete;
    SeriesLines& operator=(const SeriesLines&) = delete;

    // Bytes of the index of the lines of `years` rows.
    static constexpr std::size_t indexBytes(std::size_t years) {
        return years * (sizeof(std::size_t) + sizeof(std::uint32_t));
    }

    // Takes the `roomBytes` bytes at `room` and the matrix `rows` of `years`
    // rows of 365 floats, which must start right after them, and forgets any
    // lines held. Returns false, holding nothing, when the index of the lines
    // cannot be had.
    bool reserve(char* room, std::size_t roomBytes, const float* rows, std::size_t years);

    // Forgets the lines held (the matrix may then be filled again).
    void clear();

    // Formats the line of the next row, count(), into the place of the rows
    // up to that one, or else into the room. Returns false, changing nothing,
    // when neither has place for it, or every row is held.
    bool append();

    // Rows whose lines are held: rows 0 ... count() - 1.
    std::size_t count() const { return count_; }

    // The line of row `row` (below count()), its line feed included.
    std::string_view line(std::size_t row) const {
        return {text_ + begins_[row], lengths_[row]};
    }

  private:
    char* text_ = nullptr;          // the room, then the matrix
    const float* rows_ = nullptr;   // the matrix
    std::size_t roomBytes_ = 0;
    std::vector<std::size_t> begins_;     // where row r's line starts in text_
    std::vector<std::uint32_t> lengths_;  // and its bytes
    std::size_t count_ = 0;
    std::size_t rowsEnd_ = 0;  // the end of the lines in the rows' place
    std::size_t roomEnd_ = 0;  // the end of the lines in the room
};

}  // namespace rainseries
