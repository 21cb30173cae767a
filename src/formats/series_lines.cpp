/*
 * Packs formatted lines over the matrix rows they came from, with the room before the matrix as
 * overflow. reserve() must succeed before append() can hold a line; each successful append()
 * advances one of two end marks and records in the index where the line went.
 */
#include "formats/series_lines.h"

#include <cstring>
#include <exception>

namespace rainseries {

bool SeriesLines::reserve(char* room, std::size_t roomBytes, const float* rows,
                          std::size_t years) {
    text_ = nullptr;
    rows_ = nullptr;
    roomBytes_ = 0;
    begins_.clear();
    lengths_.clear();
    try {
        begins_.resize(years);
        lengths_.resize(years);
    } catch (const std::exception&) {  // std::bad_alloc or std::length_error
        begins_ = {};
        lengths_ = {};
        return false;
    }
    text_ = room;
    rows_ = rows;
    roomBytes_ = roomBytes;
    // Comes after roomBytes_ is set, as clear() starts rowsEnd_ from it.
    clear();
    return true;
}

void SeriesLines::clear() {
    count_ = 0;
    rowsEnd_ = roomBytes_;
    roomEnd_ = 0;
}

bool SeriesLines::append() {
    const std::size_t row = count_;
    if (row >= begins_.size()) return false;
    // Formatted aside, as the line may come over its own row's values.
    char line[kSeriesLineRoom];
    const auto length =
        static_cast<std::size_t>(formatSeriesLine(line, rows_ + row * kDaysPerYear) - line);
    std::size_t at = 0;
    // The limit is where this row ends in text_; bytes that earlier, shorter lines left unused
    // there remain available to later ones.
    if (rowsEnd_ + length <= roomBytes_ + (row + 1) * kRowBytes) {
        // In the place of rows 0 ... row, never of the next.
        at = rowsEnd_;
        rowsEnd_ += length;
    } else if (roomEnd_ + length <= roomBytes_) {
        at = roomEnd_;
        roomEnd_ += length;
    } else {
        return false;
    }
    std::memcpy(text_ + at, line, length);
    begins_[row] = at;
    lengths_[row] = static_cast<std::uint32_t>(length);
    ++count_;
    return true;
}

}  // namespace rainseries
