#include "formats/ahead_formatter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "core/machine.h"
#include "core/calendar.h"

namespace rainseries {

bool AheadFormatter::start() {
    try {
        thread_ = std::thread([this] { formatRows(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void AheadFormatter::formatRows() {
    std::size_t done = lines_.count();
    while (true) {
        // The acquire load makes the rows below the count visible here.
        const auto ready = static_cast<std::size_t>(accepted_.load(std::memory_order_acquire));
        for (; done < ready; ++done) {
            if (stopNow_.load(std::memory_order_relaxed)) return;
            if (!lines_.append()) return;  // the lines have no place for the next
            formatted_.store(done + 1, std::memory_order_relaxed);
        }
        if (!generationOver_.load(std::memory_order_relaxed) && populateAhead(ready * kRowBytes))
            continue;
        std::unique_lock lock(mutex_);
        if (stopNow_.load(std::memory_order_relaxed)) return;
        if (generationOver_.load(std::memory_order_relaxed)) {
            // The count was published before the generation was declared
            // over: one more look sees it whole.
            if (static_cast<std::size_t>(accepted_.load(std::memory_order_acquire)) == done)
                return;
            continue;
        }
        over_.wait_for(lock, kAheadPause);
    }
}

bool AheadFormatter::populateAhead(std::size_t generated) {
    const std::size_t matrix = years_ * kRowBytes;
    const std::size_t from = std::max(populated_, generated);
    if (from >= matrix) return false;
    // To the next huge page boundary past `from`, so that steps do not split pages.
    const auto base = reinterpret_cast<std::uintptr_t>(rows_);
    const std::uintptr_t end = (base + from) / kPopulateStep * kPopulateStep + kPopulateStep;
    const std::size_t to = std::min(matrix, static_cast<std::size_t>(end - base));
    populatePages(reinterpret_cast<const char*>(rows_) + from, to - from);
    populated_ = to;
    return true;
}

void AheadFormatter::finishWithin(std::size_t rows) {
    const auto published = static_cast<std::size_t>(accepted_.load(std::memory_order_relaxed));
    const std::size_t formatted = formatted_.load(std::memory_order_relaxed);
    end(published > formatted && published - formatted > rows);
}

void AheadFormatter::end(bool now) {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        generationOver_.store(true, std::memory_order_relaxed);
        if (now) stopNow_.store(true, std::memory_order_relaxed);
    }
    over_.notify_one();
    thread_.join();
}

}  // namespace rainseries
