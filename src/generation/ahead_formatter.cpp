#include "rainseries/generation/ahead_formatter.h"

#include <cstddef>
#include <system_error>

#include "rainseries/core/machine.h"
#include "rainseries/generation/calendar.h"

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
    populatePages(rows_, years_ * std::size_t{kDaysPerYear} * sizeof(float));
    std::size_t done = lines_.count();
    while (true) {
        // The acquire load makes the rows below the count visible here.
        const auto ready = static_cast<std::size_t>(accepted_.load(std::memory_order_acquire));
        for (; done < ready; ++done) {
            if (stopNow_.load(std::memory_order_relaxed)) return;
            if (!lines_.append(rows_ + done * kDaysPerYear)) return;  // the budget is full
        }
        std::unique_lock lock(mutex_);
        if (stopNow_.load(std::memory_order_relaxed)) return;
        if (generationOver_) {
            // The count was published before the generation was declared
            // over: one more look sees it whole.
            if (static_cast<std::size_t>(accepted_.load(std::memory_order_acquire)) == done)
                return;
            continue;
        }
        over_.wait_for(lock, kAheadPause);
    }
}

void AheadFormatter::end(bool now) {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        generationOver_ = true;
        if (now) stopNow_.store(true, std::memory_order_relaxed);
    }
    over_.notify_one();
    thread_.join();
}

}  // namespace rainseries
