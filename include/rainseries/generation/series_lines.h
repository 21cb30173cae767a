// Series lines: the text of one year's row as a series file holds it, and a
// store of such lines formatted ahead of the file, within a byte budget.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "rainseries/generation/value_format.h"

namespace rainseries {

// The lines of rows 0, 1, ... of a daily matrix, formatted in row order and
// kept until the file is written. Not shared between threads: one thread
// appends, and another may read only after it has synchronised with that one
// (a thread's join, for instance).
class SeriesLines {
  public:
    SeriesLines() = default;
    SeriesLines(const SeriesLines&) = delete;
    SeriesLines& operator=(const SeriesLines&) = delete;

    // Makes room for the lines of up to `rows` rows in at most `budget` bytes,
    // the index of the lines included, and forgets any lines held. Returns
    // false, holding nothing, when the budget does not even hold the index and
    // one line, or the memory cannot be had.
    bool reserve(std::size_t rows, std::size_t budget);

    // Forgets the lines held; the room stays reserved.
    void clear() { count_ = 0; }

    // Formats the line of the next row, count(), from `row` (365 floats).
    // Returns false, formatting nothing, when the budget might not hold it or
    // every reserved row is held.
    bool append(const float* row);

    // Rows whose lines are held: rows 0 ... count() - 1.
    std::size_t count() const { return count_; }

    // The line of row `row` (below count()), its line feed included.
    std::string_view line(std::size_t row) const {
        return {text_.get() + ends_[row], ends_[row + 1] - ends_[row]};
    }

  private:
    std::unique_ptr<char[]> text_;
    std::size_t room_ = 0;          // bytes of text_
    std::vector<std::size_t> ends_; // ends_[r], ends_[r + 1]: where row r's line starts and ends
    std::size_t count_ = 0;
};

}  // namespace rainseries
