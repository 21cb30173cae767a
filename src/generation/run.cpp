#include "generation/run.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/machine.h"
#include "core/text.h"
#include "formats/ahead_formatter.h"
#include "formats/parameter_file.h"
#include "formats/series_file.h"
#include "generation/certain_stalls.h"
#include "generation/daily_model.h"
#include "generation/parallel_run.h"

namespace rainseries {

bool writeSeriesOf(SeriesWriter& writer, const Station& station, int index, const float* rows,
                   const std::vector<int>& order, std::string& reason) {
    try {
        return writer.write(station, index, rows, order, reason);
    } catch (const std::bad_alloc&) {
        reason = "out of memory: what formats and writes its " + std::to_string(order.size()) +
                 " years could not be had";
        return false;
    }
}

std::filesystem::path TextSeriesWriter::target(const Station& station, int index) const {
    const std::string name = seriesFileName(station.code, index);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool TextSeriesWriter::write(const Station& station, int index, const float* rows,
                             const std::vector<int>& order, std::string& reason) {
    return writeSeriesFile(target(station, index), rows, order, reason, hook_, threads_, lines_);
}

int defaultRunThreads() { return std::min(availableCores(), 2); }

SeriesSummary seriesSummary(int index, int years, const std::array<int, kClassCount>& counts,
                            float totalSum, bool written) {
    SeriesSummary summary;
    summary.index = index;
    summary.years = years;
    summary.classCounts = counts;
    summary.totalSum = totalSum;
    summary.written = written;
    return summary;
}

Error seriesGivenUp(const std::string& reason) {
    Problem why;
    why.reason = reason;
    return Error(ErrorKind::stalled, reason + "; no series file written", why);
}

Error seriesNeverFilled(const Station& station, int index, const std::string& never) {
    return seriesGivenUp("station " + station.code + ": series " + std::to_string(index) +
                         " given up before its first candidate year: " + never);
}

Error seriesNotWritten(const std::filesystem::path& path, const std::string& reason) {
    Problem why;
    why.file = path.string();
    why.reason = reason;
    return Error(ErrorKind::notWritten,
                 "series file '" + path.string() + "' not written: " + reason, why);
}

std::string stallReason(const Station& station, int index, std::uint64_t candidates,
                        std::uint64_t rejectedInARow, const std::string& openClasses) {
    return "station " + station.code + ": series " + std::to_string(index) + " given up after " +
           std::to_string(candidates) + " candidate years, the last " +
           std::to_string(rejectedInARow) +
           " all rejected: the parameters do not reach the classes still open (" + openClasses +
           ")";
}

std::string limitStallReason(const Station& station, int index, std::uint64_t candidates) {
    return "station " + station.code + ": series " + std::to_string(index) + " given up after " +
           std::to_string(candidates) + " candidate years: a wet day of the last drew " +
           std::to_string(kMaxRedraws) +
           " amounts in a row above its month's limit, which that year's amounts do not reach: "
           "raise the markov limit, or set it to 0 (none)";
}

void ObserverDiagnostics::report(Severity severity, std::string_view message) {
    if (severity == Severity::warning)
        observer_.warning(message);
    else
        observer_.error(Error(ErrorKind::failed, std::string(message)));
}

namespace {

// A formatting thread behind by at most this share of the years (1 / n) when
// the generation ends is waited for: formatting the rest on one thread costs
// less than formatting it on two and then copying every line held into the
// writer's buffers.
constexpr int kAheadCatchUpShare = 8;

// What a written series comes to: written, or not with the reason.
struct WriteResult {
    bool written = false;
    std::string reason;
};

// A series whose file is being written and whose summary waits for it.
struct PendingSeries {
    std::filesystem::path path;
    SeriesSummary summary;
    std::future<WriteResult> result;
};


// The run's loop. Every event is told here, on the run's thread, in the order
// of the one-thread run: a series' events, its file's error and its summary
// come before anything of the next series. With overlap, series i + 1 is read
// and filled while series i is written; its events wait until series i is
// summarised.
class Run {
  public:
    Run(const RunRequest& request, SeriesGenerator& generator, SeriesWriter& writer,
        RunObserver& observer, int threads, bool overlap, SeriesLines* lines)
        : request_(request),
          generator_(generator),
          writer_(writer),
          observer_(observer),
          threads_(threads),
          overlap_(overlap),
          lines_(lines),
          quotas_(request.station.classes, request.shape.years, request.station.quota),
          quotaStream_(request.shape.seed + kStratifiedStreamOffset) {}

    // Runs every series; returns the exit status.
    int run() {
        startPrelude();
        for (int i = 0; i < request_.shape.series; ++i) {
            if (stop_ || observer_.stopRequested() ||
                !runOne(request_.shape.firstIndex + i, i + 1 == request_.shape.series) || stop_) {
                finishPending();
                return 1;
            }
        }
        finishPending();
        return status_;
    }

  private:
    // One series; false when it stalled or was stopped (the run then stops).
    bool runOne(int index, bool last) {
        const Station& station = request_.station;
        DailyModel model = station.model;
        std::string problem;
        const ParamStatus status = loadParameters(model, problem);
        if (status != ParamStatus::ok) {
            finishPending();
            if (status == ParamStatus::notOpened)
                observer_.parametersNotFound(index, parameterFileToRead(station.model));
            else
                observer_.error(Error(ErrorKind::invalid, problem));
            status_ = 1;
            observer_.seriesDone(index, 0, 0);
            // The class counts carry over to the summary of a skipped series,
            // whose mean is then 0.
            observer_.seriesSummarised(summaryOf(index, quotas_.counts(), 0.0f, false));
            return true;
        }

        const std::filesystem::path path = writer_.target(station, index);
        // Without a series being written, the series is announced before it is
        // filled, as the one-thread run does; otherwise once that one is done.
        bool announced = false;
        if (!pending_ && !prelude_.valid()) {
            announce(index, path);
            announced = true;
        }
        // A series that can never be filled is given up before its first
        // candidate year, with the reason.
        if (!checkedReach_) {
            checkedReach_ = true;
            const std::string never = certainStall(station, model, request_.shape.years);
            if (!never.empty()) {
                finishPending();
                if (!announced) announce(index, path);
                observer_.error(seriesNeverFilled(station, index, never));
                return false;
            }
        }
        if (request_.shape.streams == SeriesStreams::independent) {
            const std::uint64_t own = seriesStreamSeed(request_.shape.seed, index);
            generator_.stream() = RandomStream(own);
            quotaStream_ = RandomStream(own + kStratifiedStreamOffset);
        }
        // The stratified rule draws the counts of each series from its own stream.
        if (quotas_.stratified())
            quotas_.reset(uniform30(quotaStream_));
        else
            quotas_.reset();
        // The lines of the accepted years are formatted on a second thread
        // meanwhile, when the run formats ahead and that thread can be had.
        std::optional<AheadFormatter> ahead;
        if (lines_ != nullptr) {
            lines_->clear();
            ahead.emplace(generator_.rows(), static_cast<std::size_t>(request_.shape.years),
                          *lines_);
            if (!ahead->start()) ahead.reset();
        }
        std::atomic<int>* const published = ahead ? &ahead->accepted() : nullptr;
        const FillResult fill =
            generator_.fill(model, station.scale, quotas_, &observer_, index, published);
        // The rows not formatted yet are formatted after the shuffle, on both
        // threads, unless the formatting thread is close behind: then every
        // line is held, and the file is written from them directly.
        if (ahead && (fill.stopped || fill.stalled))
            ahead->stop();
        else if (ahead)
            ahead->finishWithin(static_cast<std::size_t>(request_.shape.years) /
                                kAheadCatchUpShare);
        observer_.seriesDone(index, fill.accepted, fill.candidates);
        finishPending();
        if (fill.stopped || stop_) return false;
        if (!announced) announce(index, path);
        if (fill.stalled) {
            const std::string reason =
                fill.outOfReach
                    ? limitStallReason(station, index, fill.candidates)
                    : stallReason(station, index, fill.candidates, fill.rejectedInARow,
                                  quotas_.openClassesText());
            observer_.error(seriesGivenUp(reason));
            return false;
        }
        // A series of its own shuffles from the first order (the series
        // before it is written by now: finishPending).
        if (request_.shape.streams == SeriesStreams::independent) generator_.resetOrder();
        // Years that follow one another keep the order they were generated in.
        if (!keepsYearOrder(model)) generator_.shuffle();

        PendingSeries series;
        series.path = path;
        series.summary = summaryOf(index, quotas_.counts(), fill.totalSum, false);
        // A series that nothing follows has both threads to format it.
        writer_.useThreads(overlap_ && !last ? 1 : threads_);
        const float* rows = generator_.rows();
        auto write = [this, index, rows] {
            WriteResult r;
            r.written =
                writeSeriesOf(writer_, request_.station, index, rows, generator_.order(), r.reason);
            return r;
        };
        if (overlap_ && !last) {
            try {
                series.result = std::async(std::launch::async, write);
                generator_.swapMatrices();
            } catch (const std::system_error&) {
                // No writing thread to be had: this series is written here.
            }
        }
        if (!series.result.valid()) {
            std::promise<WriteResult> done;
            done.set_value(write());
            series.result = done.get_future();
        }
        pending_ = std::move(series);
        if (!overlap_ || last) finishPending();
        return true;
    }

    void announce(int index, const std::filesystem::path& path) {
        observer_.seriesAnnounced(index, path);
    }

    SeriesSummary summaryOf(int index, const std::array<int, kClassCount>& counts,
                            float totalSum, bool written) const {
        return seriesSummary(index, request_.shape.years, counts, totalSum, written);
    }

    // Starts the caller's prelude on a thread of its own when the run has
    // threads to spare, else runs it here.
    void startPrelude() {
        if (!request_.prelude) return;
        if (threads_ >= 2) {
            try {
                prelude_ = std::async(std::launch::async, [this] {
                    CollectingDiagnostics messages;
                    request_.prelude(messages);
                    return messages.messages;
                });
                return;
            } catch (const std::system_error&) {
                // No thread to be had: the prelude runs here.
            }
        }
        ObserverDiagnostics messages(observer_);
        request_.prelude(messages);
    }

    // Waits for the prelude and passes its messages on.
    void finishPrelude() {
        if (!prelude_.valid()) return;
        ObserverDiagnostics messages(observer_);
        for (const CollectingDiagnostics::Message& m : prelude_.get())
            messages.report(m.severity, m.text);
    }

    // Waits for the prelude and for the series being written, reports the
    // series' failure and prints its summary.
    void finishPending() {
        finishPrelude();
        if (!pending_) return;
        PendingSeries series = std::move(*pending_);
        pending_.reset();
        const WriteResult r = series.result.get();
        if (!r.written) {
            observer_.error(seriesNotWritten(series.path, r.reason));
            status_ = 1;
            stop_ = writer_.stopsAfterFailure();
        }
        series.summary.written = r.written;
        observer_.seriesSummarised(series.summary);
    }

    const RunRequest& request_;
    SeriesGenerator& generator_;
    SeriesWriter& writer_;
    RunObserver& observer_;
    const int threads_;
    const bool overlap_;
    SeriesLines* const lines_;  // the lines formatted ahead; null: none
    QuotaCounter quotas_;
    RandomStream quotaStream_;  // the stratified rule's draws
    std::optional<PendingSeries> pending_;
    std::future<std::vector<CollectingDiagnostics::Message>> prelude_;  // valid: running
    int status_ = 0;
    bool stop_ = false;          // a failed write leaves nothing for the series after it
    bool checkedReach_ = false;  // whether the series can ever be filled was looked at
};

// Whether a second daily matrix may be had: within the stated share of
// physical memory (when it is known), and reserved.
bool reserveSecondMatrix(SeriesGenerator& generator, int years) {
    const std::uint64_t physical = physicalMemoryBytes();
    const std::uint64_t two = 2 * static_cast<std::uint64_t>(matrixBytes(years));
    if (physical != 0 && two > physical / kTwoMatricesMemoryShareDivisor) return false;
    return generator.reserveSecondMatrix();
}

// Whether lines may be formatted ahead in `request.aheadBytes` (0: one
// matrix's bytes) beside the daily matrix: within the stated share of physical
// memory together with the matrix, and reserved: the index of the lines, and
// the rest as a room before the matrix's first row.
bool reserveLines(SeriesLines& lines, SeriesGenerator& generator, const RunRequest& request) {
    const std::size_t matrix = matrixBytes(request.shape.years);
    const std::size_t budget = linesBudget(request);
    const std::uint64_t physical = physicalMemoryBytes();
    const std::uint64_t both = static_cast<std::uint64_t>(matrix) + budget;
    if (physical != 0 && both > physical / kTwoMatricesMemoryShareDivisor) return false;
    return reserveLinesBeforeMatrix(lines, generator, budget);
}

}  // namespace

std::size_t linesBudget(const RunRequest& request) {
    return request.aheadBytes != 0 ? request.aheadBytes : matrixBytes(request.shape.years);
}

bool reserveLinesBeforeMatrix(SeriesLines& lines, SeriesGenerator& generator, std::size_t budget) {
    const auto years = static_cast<std::size_t>(generator.years());
    const std::size_t index = SeriesLines::indexBytes(years);
    if (budget < index || !generator.reserveRoomBeforeMatrix(budget - index)) return false;
    return lines.reserve(generator.room(), generator.roomBytes(), generator.rows(), years);
}

int runSeries(const RunRequest& request, RunObserver& observer) {
    // Without a series to make, the matrix is not needed: a run asked for no
    // series cannot fail for want of memory.
    if (request.shape.series <= 0) return 0;
    const std::string why = whyNotRunnable(request.station);
    if (!why.empty()) {
        observer.error(Error(ErrorKind::invalid, "station " + request.station.code + ": " + why));
        return 1;
    }
    const bool independent = request.shape.streams == SeriesStreams::independent;
    const int threads = request.threads > 0 ? request.threads
                        : independent       ? availableCores()
                                            : defaultRunThreads();
    // Independent series are generated on every thread at once.
    if (independent && threads >= 2 && request.shape.series >= 2) {
        const int status = runIndependentSeriesInParallel(request, observer, threads);
        if (status >= 0) return status;
    }
    SeriesGenerator generator(request.shape.years, request.shape.seed);
    if (!generator.reserveMatrix()) {
        if (request.prelude) {
            ObserverDiagnostics messages(observer);
            request.prelude(messages);
        }
        const auto cells = static_cast<unsigned long long>(request.shape.years) * kDaysPerYear;
        observer.error(
            Error(ErrorKind::noMemory, "cannot reserve the daily matrix for " +
                                           std::to_string(request.shape.years) + " years (" +
                                           std::to_string(cells) + " values, " +
                                           std::to_string(cells * sizeof(float)) + " bytes)"));
        return 1;
    }
    // Overlap needs a second matrix; without one the run is the one-thread run.
    const bool overlap = threads >= 2 && request.shape.series >= 2 &&
                         reserveSecondMatrix(generator, request.shape.years);
    SeriesWriter* const writer = request.writer;
    // Without a second matrix, a second thread formats the lines of the
    // accepted years ahead.
    SeriesLines lines;
    std::optional<LinesOffer> offer;
    bool ahead = false;
    if (threads >= 2 && !overlap && writer->useLines(&lines)) {
        offer.emplace(*writer);
        ahead = reserveLines(lines, generator, request);
        // Huge pages spare the generator and the formatting thread most of the
        // page faults of the matrix and the lines.
        if (ahead)
            adviseHugePages(generator.room(),
                            generator.roomBytes() + matrixBytes(request.shape.years));
    }
    // The run (and with it any write in flight) ends before the generator's
    // matrices and the lines go.
    Run run(request, generator, *writer, observer, threads, overlap, ahead ? &lines : nullptr);
    return run.run();
}

}  // namespace rainseries
