#include "rainseries/generation/series_lines.h"

#include <bit>
#include <cstdint>
#include <new>

#include "rainseries/core/machine.h"

namespace rainseries {

bool SeriesLines::reserve(std::size_t rows, std::size_t budget) {
    text_.reset();
    room_ = 0;
    ends_.clear();
    count_ = 0;
    if (rows >= budget / sizeof(std::size_t)) return false;
    const std::size_t indexBytes = (rows + 1) * sizeof(std::size_t);
    if (budget - indexBytes < kSeriesLineRoom) return false;
    try {
        ends_.resize(rows + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    room_ = budget - indexBytes;
    // Pages that no line reaches are never touched, so they take no memory.
    text_.reset(new (std::nothrow) char[room_]);
    if (!text_) {
        room_ = 0;
        ends_ = {};
        return false;
    }
    adviseHugePages(text_.get(), room_);
    ends_[0] = 0;
    return true;
}

bool SeriesLines::append(const float* row) {
    if (count_ + 1 >= ends_.size()) return false;
    const std::size_t at = ends_[count_];
    if (room_ - at < kSeriesLineRoom) return false;
    char* const begin = text_.get() + at;
    ends_[count_ + 1] = at + static_cast<std::size_t>(formatSeriesLine(begin, row) - begin);
    ++count_;
    return true;
}

}  // namespace rainseries
