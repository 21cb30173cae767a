// Formatting a series' lines ahead: a thread of its own formats the rows that
// the generator accepts while the generator goes on with the next years.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "formats/series_lines.h"

namespace rainseries {

// Formats rows 0, 1, ... of a daily matrix into SeriesLines on a thread of its
// own, up to the count of rows that the generator has published as accepted
// (accepted(): the generator stores each new count with release order once the
// row below it is final, as SeriesGenerator::fill does). Stops formatting, for
// good, at the first line that SeriesLines cannot hold. The generator never
// waits for it.
// While it has caught up with the generator, the thread has the system back
// the next stretch of the matrix ahead of the generator with memory
// (populatePages, kPopulateStep bytes at a time), which spares the generator
// the page faults of its first writes there; once the matrix is backed, it
// pauses (kAheadPause) and looks again.
class AheadFormatter {
  public:
    // Formats the rows of the matrix `rows` (`years` rows of 365 floats) into
    // `lines`, which must be reserved for that matrix and outlive it.
    AheadFormatter(const float* rows, std::size_t years, SeriesLines& lines)
        : rows_(rows), years_(years), lines_(lines) {}
    AheadFormatter(const AheadFormatter&) = delete;
    AheadFormatter& operator=(const AheadFormatter&) = delete;
    // Stops (stop()).
    ~AheadFormatter() { stop(); }

    // Starts the thread. Returns false when no thread can be had: nothing is
    // then formatted ahead.
    bool start();

    // The count of accepted rows, for the generator to publish.
    std::atomic<int>& accepted() { return accepted_; }

    // The generation is over: the thread formats the rows published so far
    // that the budget holds, and ends. Waits for it; the lines may then be
    // read on this thread. Does nothing when not started (or once ended).
    void finish() { end(false); }

    // As finish(), but the thread ends after the line it is formatting,
    // leaving the rest of the published rows unformatted: for a run that
    // formats them itself, on more threads.
    void stop() { end(true); }

    // The generation is over: as finish() when at most `rows` of the rows
    // published are still to be formatted, else as stop(): a thread close
    // behind is waited for, one far behind leaves the rest to more threads.
    void finishWithin(std::size_t rows);

    // How long a thread that has caught up with the generator pauses.
    static constexpr std::chrono::microseconds kAheadPause{500};
    // Bytes of the matrix backed with memory at a time: one huge page.
    static constexpr std::size_t kPopulateStep = std::size_t{2} << 20;

  private:
    void formatRows();
    // Backs the next stretch of the matrix past `generated` bytes (the rows
    // the generator has accepted) with memory; false when none is left.
    bool populateAhead(std::size_t generated);
    void end(bool now);

    const float* rows_;
    std::size_t years_;
    SeriesLines& lines_;
    std::atomic<int> accepted_{0};
    std::atomic<std::size_t> formatted_{0};  // rows formatted so far, for finishWithin
    std::mutex mutex_;
    std::condition_variable over_;
    std::atomic<bool> generationOver_{false};  // set under mutex_
    std::atomic<bool> stopNow_{false};
    std::size_t populated_ = 0;  // bytes of the matrix from its start backed so far
    std::thread thread_;
};

}  // namespace rainseries
