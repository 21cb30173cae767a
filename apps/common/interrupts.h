// Interrupted programs leave nothing behind: on SIGINT, SIGTERM, SIGHUP or
// SIGPIPE the temporary files being written (and the run's lock) are removed,
// a series that was announced but not written is named on standard error, and
// the program ends with 128 + the signal's number (130, 143, 129, 141), as a
// shell reports a process that a signal ended.
//
// The library keeps no state for this: it tells a TemporaryFileHook of each
// temporary file, and the hook below keeps their names where the signal
// handler can reach them.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "rainseries/rainseries.h"

namespace rainseries::tools {

class InterruptCleanup;
namespace detail {
inline std::atomic<InterruptCleanup*>& installedCleanup();
}

// The temporary files in progress and the series announced but not yet
// written, in fixed slots that a signal handler may read.
class InterruptCleanup : public TemporaryFileHook {
  public:
    // `program` leads the message on an announced series left unwritten.
    explicit InterruptCleanup(std::string_view program = "rainseries") {
        program.copy(program_, std::min(program.size(), sizeof program_ - 1));
    }
    // A signal that comes while the program ends, after this cleanup is gone,
    // ends the program without touching it.
    ~InterruptCleanup() override {
        InterruptCleanup* self = this;
        detail::installedCleanup().compare_exchange_strong(self, nullptr);
    }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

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

    // Series file `target` was announced: until written() it is named when
    // the program is interrupted.
    void announced(const std::filesystem::path& target) noexcept {
        pending_.store(false, std::memory_order_release);
        const std::string text = std::string(program_) + ": error: series file '" +
                                 target.string() + "' not written: interrupted\n";
        if (text.size() >= kPathRoom) return;
        std::memcpy(message_, text.c_str(), text.size() + 1);
        messageSize_ = text.size();
        pending_.store(true, std::memory_order_release);
    }
    // The series announced last is over (written or reported).
    void settled() noexcept { pending_.store(false, std::memory_order_release); }

    // Names the announced series left unwritten and removes every temporary
    // file in progress. Async-signal-safe.
    void removeAll() noexcept {
        if (pending_.load(std::memory_order_acquire)) {
            const ssize_t ignored = ::write(2, message_, messageSize_);
            static_cast<void>(ignored);
        }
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
    std::array<Slot, 8> slots_{};
    char program_[64] = {};
    char message_[kPathRoom] = {};
    std::size_t messageSize_ = 0;
    std::atomic<bool> pending_{false};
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

// The signals that end a program after its cleanup: Ctrl-C, a termination, a
// closed terminal, and a closed pipe on the output (`| head`).
inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Makes the interrupt signals remove the temporary files of `cleanup` (which
// must outlive the program's writing) and end the program with 128 + the
// signal. A signal that the program was started with orders to ignore (a
// background job's SIGINT, nohup's SIGHUP) stays ignored. Returns false when a
// handler cannot be installed.
inline bool installInterruptCleanup(InterruptCleanup& cleanup) {
    detail::installedCleanup().store(&cleanup);
    struct sigaction action {};
    action.sa_handler = detail::onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kInterruptSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0) return false;
        if (old.sa_handler == SIG_IGN) continue;
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace rainseries::tools
