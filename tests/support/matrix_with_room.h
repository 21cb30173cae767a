// A daily matrix with a room before its first row, where series lines go
// (SeriesLines), as SeriesGenerator::reserveRoomBeforeMatrix lays them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/calendar.h"

class MatrixWithRoom {
  public:
    // `roomBytes` (a multiple of 4), then a copy of `rows`.
    MatrixWithRoom(std::size_t roomBytes, const std::vector<float>& rows)
        : roomFloats_(roomBytes / sizeof(float)), block_(roomFloats_ + rows.size()) {
        std::copy(rows.begin(), rows.end(), block_.begin() + static_cast<std::ptrdiff_t>(roomFloats_));
    }
    char* room() { return reinterpret_cast<char*>(block_.data()); }
    std::size_t roomBytes() const { return roomFloats_ * sizeof(float); }
    float* rows() { return block_.data() + roomFloats_; }
    const float* row(std::size_t r) { return rows() + r * rainseries::kDaysPerYear; }

  private:
    std::size_t roomFloats_;
    std::vector<float> block_;
};

// How many of the lines of rows 0, 1, ... (`lines`, in order) SeriesLines
// holds with a room of `room` bytes: each goes in the place of the rows up to
// its own while they have place, else in the room, and the first that has
// neither ends them.
inline std::size_t linesThatFit(const std::vector<std::string>& lines, std::size_t room) {
    std::size_t inRows = 0, inRoom = 0, held = 0;
    for (const std::string& line : lines) {
        if (inRows + line.size() <= (held + 1) * rainseries::kRowBytes) {
            inRows += line.size();
        } else if (inRoom + line.size() <= room) {
            inRoom += line.size();
        } else {
            break;
        }
        ++held;
    }
    return held;
}
