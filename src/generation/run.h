// A run: series of one station, each generated, written to its series file and
// summarised. The interactive program and the batch tool both run through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"
#include "core/files.h"
#include "formats/series_lines.h"
#include "generation/quotas.h"
#include "generation/run_shape.h"
#include "generation/series_generator.h"
#include "generation/stations.h"
#include "rainseries/generation.h"
#include "rainseries/observers.h"

namespace rainseries {

// Where a run's series go: by default one text file per series (series_file.h);
// other formats implement this. target(), useThreads() and useLines() are
// called from the run's thread; write() is called one series at a time, in
// series order, from the run's thread or (runs of more than one thread) from a
// writing thread while the run's thread calls target() for the next series.
class SeriesWriter {
  public:
    SeriesWriter() = default;
    SeriesWriter(const SeriesWriter&) = delete;
    SeriesWriter& operator=(const SeriesWriter&) = delete;
    virtual ~SeriesWriter() = default;
    // Where series `index` of `station` goes, as the run announces it.
    virtual std::filesystem::path target(const Station& station, int index) const = 0;
    // Writes series `index`: `rows` (365 floats each) in the order `order`.
    // Returns false with the reason when it could not be written; nothing
    // partial may then be left under the target's name.
    virtual bool write(const Station& station, int index, const float* rows,
                       const std::vector<int>& order, std::string& reason) = 0;
    // How many threads the next write() may use (at least 1): a hint, which
    // writers that work on one thread ignore.
    virtual void useThreads(int threads) { static_cast<void>(threads); }
    // Offers the writes that follow the lines of their series' first rows,
    // formatted ahead into `lines` (series_lines.h) while the series is
    // generated; null withdraws the offer. Returns whether this writer takes
    // them: the run formats ahead only then. Writers whose files are not
    // series text say no (the default).
    virtual bool useLines(const SeriesLines* lines) {
        static_cast<void>(lines);
        return false;
    }
    // Whether a series not written leaves nothing for the series after it
    // (one file for a whole run): the run then stops at its first failure.
    virtual bool stopsAfterFailure() const { return false; }
};

// The series file writer: <code>_<index>_rain.txt in `dir` (the working folder
// when empty), written whole or not at all (writeSeriesFile); it takes the
// lines formatted ahead that a run offers (useLines) and copies them.
// Calls writer.write; memory that cannot be had for it is a failure of the
// series, its reason said, not an exception that ends the run unexplained.
bool writeSeriesOf(SeriesWriter& writer, const Station& station, int index, const float* rows,
                   const std::vector<int>& order, std::string& reason);

class TextSeriesWriter : public SeriesWriter {
  public:
    // `hook` (may be null) is told of each temporary file.
    explicit TextSeriesWriter(std::filesystem::path dir, TemporaryFileHook* hook = nullptr)
        : dir_(std::move(dir)), hook_(hook) {}
    std::filesystem::path target(const Station& station, int index) const override;
    bool write(const Station& station, int index, const float* rows,
               const std::vector<int>& order, std::string& reason) override;
    void useThreads(int threads) override { threads_ = threads; }
    bool useLines(const SeriesLines* lines) override {
        lines_ = lines;
        return true;
    }

  private:
    std::filesystem::path dir_;
    TemporaryFileHook* hook_;
    int threads_ = 1;
    const SeriesLines* lines_ = nullptr;
};

struct RunRequest {
    Station station;  // code, scale factor, class table and daily model
    RunShape shape;   // the series (files) of the run; none when shape.series is 0 or less
    // Where the series go (not owned; must not be null).
    SeriesWriter* writer = nullptr;
    // Threads of the run; 0: defaultRunThreads(), or with independent streams
    // the cores available. With independent streams and 2 or more threads
    // (and series) the series are generated on that many threads at once and
    // written in order on the run's thread (runIndependentSeriesInParallel).
    // Otherwise: with 1 a series is generated,
    // then written; with 2 or more series i is written on a second thread while
    // series i + 1 is generated, and a series that nothing follows is formatted
    // on two threads. A run of one series (no second matrix) on 2 or more
    // threads formats each accepted year's line on a second thread while the
    // next years are generated (when the writer takes lines: useLines), and
    // writes the lines in the shuffled order. The files, the events and their
    // order, the random stream and the exit status are the same whatever the
    // count.
    int threads = 0;
    // Bytes beside the daily matrix that the lines formatted ahead may take,
    // their index included: the lines take these and the rows already
    // formatted (SeriesLines), and once the next line would reach the row
    // after it, the rest of the series is formatted after the shuffle. 0: the
    // bytes of one daily matrix.
    std::size_t aheadBytes = 0;
    // The caller's work that comes before the run's first event (checks of
    // the parameters, say), given a sink for its messages; empty: none. With 2
    // or more threads it runs on a thread of its own while the first series is
    // generated, and its messages are passed on, in order, before anything of
    // that series; otherwise (one thread, no thread to be had, or a daily
    // matrix that cannot be reserved) it runs first. Not run when no series is
    // asked for. Must not throw.
    std::function<void(Diagnostics&)> prelude;
};

// Passes a prelude's messages on to a run's observer: warnings as warnings,
// errors as errors (of kind failed).
class ObserverDiagnostics : public Diagnostics {
  public:
    explicit ObserverDiagnostics(RunObserver& observer) : observer_(observer) {}
    void report(Severity severity, std::string_view message) override;

  private:
    RunObserver& observer_;
};

// Threads that help a run on this machine: the cores available, at most 2.
int defaultRunThreads();

// The share of physical memory that a run's two daily matrices may take: one
// half. A run whose second matrix would take more, or cannot be reserved, runs
// on one thread (for the generation; formatting still uses two). The same
// share bounds a daily matrix and the lines formatted ahead.
constexpr int kTwoMatricesMemoryShareDivisor = 2;

// Runs `request`: for each series makes its model's parameters ready (a
// classic model without months held reads its parameter file: one that
// cannot be opened is told to the observer as parametersNotFound and skips
// the series; one that is malformed is an error), announces the series, fills
// it (under the station's quota rule; the stratified rule's counts drawn from
// a stream of their own, seeded with request.shape.seed + kStratifiedStreamOffset),
// shuffles the year order (unless the model keeps it: keepsYearOrder), writes
// it and summarises it. Everything goes to
// `observer`, from the calling thread, in the same order whatever
// request.threads is; the prelude's messages come first (warnings as
// warnings, errors as errors of kind failed). Returns the exit status: 0 when
// every series was written (or none was asked for), 1 when a series was
// skipped or failed, the daily matrix could not be reserved (noMemory), or a
// series stalled (stalled; the run then stops), or the observer asked the run
// to stop (stopRequested: before a series and with each progress report; what
// was written stays whole, nothing more is written). A station that cannot be
// run (whyNotRunnable) is an error (invalid) before any series, status 1.
int runSeries(const RunRequest& request, RunObserver& observer);

// The bytes beside a daily matrix that the lines of its series formatted
// ahead may take, their index included: request.aheadBytes, or when 0 the
// bytes of one daily matrix.
std::size_t linesBudget(const RunRequest& request);

// Reserves `generator`'s matrix anew (reserveMatrix first) with a room before
// it for lines of `budget` bytes (their index included), and has `lines`
// take the room and the matrix (SeriesLines::reserve). Returns false when
// they cannot be had.
bool reserveLinesBeforeMatrix(SeriesLines& lines, SeriesGenerator& generator, std::size_t budget);

// Withdraws the offer of lines (SeriesWriter::useLines) from a writer when the
// run ends.
class LinesOffer {
  public:
    explicit LinesOffer(SeriesWriter& writer) : writer_(writer) {}
    LinesOffer(const LinesOffer&) = delete;
    LinesOffer& operator=(const LinesOffer&) = delete;
    ~LinesOffer() { writer_.useLines(nullptr); }

  private:
    SeriesWriter& writer_;
};

// What series `index` of `years` years came to, as a run summarises it.
SeriesSummary seriesSummary(int index, int years, const std::array<int, kClassCount>& counts,
                            float totalSum, bool written);

// The errors of a run's series: given up for `reason` (stalled: nothing
// written), given up before its first candidate year because `never` (see
// certainStall), and its file at `path` not written for `reason`.
Error seriesGivenUp(const std::string& reason);
Error seriesNeverFilled(const Station& station, int index, const std::string& never);
Error seriesNotWritten(const std::filesystem::path& path, const std::string& reason);

// The reason of a series given up, as its error says it (without the file).
// Never fails.
std::string stallReason(const Station& station, int index, std::uint64_t candidates,
                        std::uint64_t rejectedInARow, const std::string& openClasses);

// The reason of a series given up at a candidate year out of reach of the
// markov model's limits (kMaxRedraws), as its error says it. Never fails.
std::string limitStallReason(const Station& station, int index, std::uint64_t candidates);

}  // namespace rainseries
