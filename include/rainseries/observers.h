// What the library tells its caller while it works: problems (a Diagnostics
// sink), a run's progress and events (a RunObserver) and the temporary files it
// creates (a TemporaryFileHook). The library never prints: whatever a caller
// shows, it shows from these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rainseries/error.h"
#include "rainseries/station.h"

namespace rainseries {

enum class Severity { warning, error };

// Receives the library's errors and warnings, one message at a time, without
// the program's name or a line feed.
class Diagnostics {
  public:
    Diagnostics() = default;
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;
    virtual ~Diagnostics() = default;
    // Takes one message. Must not throw.
    virtual void report(Severity severity, std::string_view message) = 0;

    void error(std::string_view message) { report(Severity::error, message); }
    void warning(std::string_view message) { report(Severity::warning, message); }
};

// Keeps every message, for callers that show them their own way and for tests.
class CollectingDiagnostics : public Diagnostics {
  public:
    struct Message {
        Severity severity;
        std::string text;
    };
    void report(Severity severity, std::string_view message) override {
        messages.push_back({severity, std::string(message)});
    }
    // The messages of one severity, in order.
    std::vector<std::string> of(Severity severity) const;

    std::vector<Message> messages{};
};

// What one series came to, as a run summarises it.
struct SeriesSummary {
    int index = 0;                               // the series' index (its file's number)
    int years = 0;                               // years asked for
    std::array<int, kClassCount> classCounts{};  // accepted years per 100-mm class
    float totalSum = 0.0f;  // float sum of the accepted years' totals, in generated order
    bool written = false;   // the series was generated and written whole
};

// Told of a run's progress and of what it does, always from the run's thread,
// in the order of a one-thread run whatever the threads. Every member has a
// default that does nothing; none may throw.
class RunObserver {
  public:
    RunObserver() = default;
    RunObserver(const RunObserver&) = delete;
    RunObserver& operator=(const RunObserver&) = delete;
    virtual ~RunObserver() = default;

    // Series `index` has accepted `accepted` years of `candidates` tried (every
    // 65536 candidate years).
    virtual void seriesProgress(int /*index*/, int /*accepted*/, std::uint64_t /*candidates*/) {}
    // Series `index` is over (written, skipped or failed) after `accepted`
    // years of `candidates` tried.
    virtual void seriesDone(int /*index*/, int /*accepted*/, std::uint64_t /*candidates*/) {}
    // Asked right after each progress report and before each series: true
    // stops the run (the series being filled is dropped, nothing more is
    // written).
    virtual bool stopRequested() { return false; }

    // A run of several stations turns to `station`: its events follow, and
    // its series are numbered from the run's first index again.
    virtual void stationStarted(const Station& /*station*/) {}
    // Series `index` will go to `target` (the file, or the run's one file).
    virtual void seriesAnnounced(int /*index*/, const std::filesystem::path& /*target*/) {}
    // The parameter file `file` of series `index` cannot be opened: the series
    // is skipped (its summary follows) and the run goes on.
    virtual void parametersNotFound(int /*index*/, const std::filesystem::path& /*file*/) {}
    // Series `index` is summarised: its class counts and total (all 0 for a
    // skipped series but for the counts carried over from the series before).
    virtual void seriesSummarised(const SeriesSummary& /*summary*/) {}
    // A warning: the run goes on.
    virtual void warning(std::string_view /*message*/) {}
    // An error: a series skipped or not written, or the run given up.
    virtual void error(const Error& /*error*/) {}
};

// Told when a file that the library writes whole or not at all gets its
// temporary name and when that name is gone again (renamed over its target or
// removed), so that a program can remove it if it is interrupted. Called from
// the writing thread; must not throw.
class TemporaryFileHook {
  public:
    TemporaryFileHook() = default;
    TemporaryFileHook(const TemporaryFileHook&) = delete;
    TemporaryFileHook& operator=(const TemporaryFileHook&) = delete;
    virtual ~TemporaryFileHook() = default;
    // `temporary` is about to be created (told first, so that no moment
    // passes in which the file exists unannounced).
    virtual void created(const std::filesystem::path& temporary) noexcept = 0;
    // `temporary` no longer exists under that name.
    virtual void gone(const std::filesystem::path& temporary) noexcept = 0;
};

}  // namespace rainseries
