// Interrupted tools leave nothing behind: on SIGINT or SIGTERM the temporary
// files being written are removed and the tool ends with 128 + the signal's
// number (130, 143), as a shell reports a process that a signal ended.
//
// The library keeps no state for this: its AtomicFile tells a TemporaryFileHook
// of each temporary file, and the hook below keeps their names where the signal
// handler can reach them.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "core/files.h"

namespace rainseries::tools {

// The temporary files in progress, in fixed slots that a signal handler may read.
class InterruptCleanup : public TemporaryFileHook {
  public:
    void created(const std::filesystem::path& temporary) noexcept override {
        const std::string& name = temporary.native();
        if (name.size() >= kPathRoom) return;  // cannot be kept; left to the library's own cleanup
        for (Slot& slot : slots_) {
            if (slot.used.load(std::memory_order_acquire)) continue;
            std::memcpy(slot.path, name.c_str(), name.size() + 1);
            slot.used.store(true, std::memory_order_release);
            return;
        }
    }
    void gone(const std::filesystem::path& temporary) noexcept override {
        for (Slot& slot : slots_) {
            if (slot.used.load(std::memory_order_acquire) &&
                std::strcmp(slot.path, temporary.c_str()) == 0) {
                slot.used.store(false, std::memory_order_release);
                return;
            }
        }
    }
    // Removes every temporary file in progress. Async-signal-safe.
    void removeAll() noexcept {
        for (Slot& slot : slots_) {
            if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
        }
    }

  private:
    static constexpr std::size_t kPathRoom = 4096;
    struct Slot {
        std::atomic<bool> used{false};
        char path[kPathRoom];
    };
    std::array<Slot, 4> slots_{};
};

namespace detail {
// The cleanup the handler works on; set once by installInterruptCleanup.
inline std::atomic<InterruptCleanup*>& installedCleanup() {
    static std::atomic<InterruptCleanup*> cleanup{nullptr};
    return cleanup;
}

inline void onInterrupt(int signal) {
    if (InterruptCleanup* cleanup = installedCleanup().load()) cleanup->removeAll();
    ::_exit(128 + signal);
}
}  // namespace detail

// Makes SIGINT and SIGTERM remove the temporary files of `cleanup` (which must
// outlive the program's writing) and end the program with 130 or 143. A signal
// that the program was started with orders to ignore (a background job's
// SIGINT) stays ignored. Returns false when a handler cannot be installed.
inline bool installInterruptCleanup(InterruptCleanup& cleanup) {
    detail::installedCleanup().store(&cleanup);
    struct sigaction action {};
    action.sa_handler = detail::onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0) return false;
        if (old.sa_handler == SIG_IGN) continue;
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace rainseries::tools
