// Batch runs: the interactive program's generation without the dialogue, with a
// seed that can be given, and a progress display for long runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace rainseries {

struct BatchRun {
    int station = 0;                    // menu number; numbers without an entry select the fallback
    int years = 0;                      // years per series, at least 1
    int series = 0;                     // number of series (files)
    std::optional<std::uint64_t> seed;  // the clock's seconds when not given
    std::filesystem::path dir;  // folder of parameter and series files; empty: working folder
    bool progress = false;      // show progress on standard error
};

// Runs what the interactive program runs after its dialogue: applies the station
// choice, seeds the stream with `seed` (or the Unix time in seconds), prints
// "seed <S>" on its own line, then the series loop with its messages and
// summaries on standard output. With `progress` set, a run that lasts more than
// about a second shows on standard error which series it is at, the years
// accepted and the candidates tried, on one line that it erases before anything
// else is written and at the end. Returns the exit status: 2 when years < 1 (an
// error is reported, nothing runs), else that of runSeriesLoop (0 every series
// file written, 1 a series skipped or failed).
int runBatch(const BatchRun& run);

}  // namespace rainseries
