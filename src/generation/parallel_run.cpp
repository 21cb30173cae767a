#include "generation/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "generation/certain_stalls.h"
#include "generation/daily_model.h"
#include "formats/series_lines.h"
#include "rainseries/random.h"

namespace rainseries {

namespace {

// A daily matrix with its year order and stream, the quota counter of the
// series filled in it and, for a writer that takes them, the series' lines
// formatted on the generating thread: what one series is generated into.
struct Workspace {
    explicit Workspace(const RunRequest& request)
        : generator(request.shape.years, request.shape.seed),
          quotas(request.station.classes, request.shape.years, request.station.quota) {}
    // Reserves the matrix, and with `lines` the room for the lines of its
    // rows (`budget` bytes, their index included); false when they cannot be
    // had.
    bool reserve(bool lines, std::size_t budget) {
        if (!generator.reserveMatrix()) return false;
        if (!lines) return true;
        formatted = reserveLinesBeforeMatrix(formatsLines, generator, budget);
        return formatted;
    }
    SeriesGenerator generator;
    QuotaCounter quotas;
    SeriesLines formatsLines;
    bool formatted = false;  // the lines are formatted where the series is generated
};

// One progress report of a series, held until the series is told.
struct Progress {
    int accepted = 0;
    std::uint64_t candidates = 0;
};

// What became of one series on its generating thread. Written by that thread
// and read by the run's thread, both under the run's lock; the workspace and
// its rows belong to the run's thread once `done` is set.
struct SeriesWork {
    Workspace* workspace = nullptr;  // set when a generating thread takes the series
    bool loaded = false;             // its parameters were made ready (or failed)
    ParamStatus status = ParamStatus::ok;
    std::string problem;             // why its parameters are malformed
    std::vector<Progress> progress;  // reports not told yet
    bool done = false;               // nothing more comes from its thread
    bool neverFilled = false;        // given up before its first candidate year
    FillResult fill;
    std::array<int, kClassCount> counts{};
    std::string openClasses;         // the classes open when it stalled
    std::exception_ptr failure;      // what its thread threw
};

class ParallelRun {
  public:
    ParallelRun(const RunRequest& request, RunObserver& observer,
                std::vector<std::unique_ptr<Workspace>>& workspaces)
        : request_(request),
          observer_(observer),
          works_(static_cast<std::size_t>(request.shape.series)) {
        for (std::unique_ptr<Workspace>& w : workspaces) free_.push_back(w.get());
    }
    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;
    ~ParallelRun() { stopThreads(); }

    // Starts up to `count` generating threads; returns how many started.
    int start(int count) {
        for (int i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([this] { generate(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return static_cast<int>(threads_.size());
    }

    // Tells every series in order; returns the exit status.
    int run() {
        if (request_.prelude) {
            ObserverDiagnostics messages(observer_);
            request_.prelude(messages);
        }
        int status = 0;
        for (int position = 0; position < request_.shape.series; ++position) {
            if (observer_.stopRequested()) return 1;
            const Told told = tell(position);
            if (told == Told::failed) status = 1;
            if (told == Told::ended) return 1;
        }
        return status;
    }

  private:
    enum class Told { written, failed, ended };

    SeriesWork& work(int position) { return works_[static_cast<std::size_t>(position)]; }

    // The generating threads' loop: take the next series with a free
    // workspace (both at once, so that the series the run's thread waits for
    // always has one), generate it, and go on until none is left.
    void generate() {
        for (;;) {
            int position = 0;
            Workspace* workspace = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] {
                    return stop_ || next_ >= request_.shape.series || !free_.empty();
                });
                if (stop_ || next_ >= request_.shape.series) return;
                workspace = free_.back();
                free_.pop_back();
                position = next_++;
                work(position).workspace = workspace;
            }
            try {
                generateOne(position, *workspace);
            } catch (...) {
                finish(position, [&](SeriesWork& w) { w.failure = std::current_exception(); });
            }
        }
    }

    // Tells the series' thread's progress to the run's thread and stops
    // the series when the run is stopped.
    class Reports : public RunObserver {
      public:
        Reports(ParallelRun& run, int position) : run_(run), position_(position) {}
        void seriesProgress(int /*index*/, int accepted, std::uint64_t candidates) override {
            {
                const std::lock_guard lock(run_.mutex_);
                run_.work(position_).progress.push_back({accepted, candidates});
            }
            run_.changed_.notify_all();
        }
        bool stopRequested() override { return run_.stop_.load(); }

      private:
        ParallelRun& run_;
        int position_;
    };

    template <class Change>
    void finish(int position, Change change) {
        {
            const std::lock_guard lock(mutex_);
            SeriesWork& w = work(position);
            change(w);
            w.loaded = w.done = true;
        }
        changed_.notify_all();
    }

    void generateOne(int position, Workspace& workspace) {
        const Station& station = request_.station;
        const int index = request_.shape.firstIndex + position;
        DailyModel model = station.model;
        std::string problem;
        const ParamStatus status = loadParameters(model, problem);
        if (status != ParamStatus::ok) {
            finish(position, [&](SeriesWork& w) {
                w.status = status;
                w.problem = std::move(problem);
            });
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            work(position).loaded = true;
        }
        changed_.notify_all();
        // Every series of a run has the station's model: whether one can
        // ever be filled is looked at once.
        std::call_once(reachChecked_,
                       [&] { never_ = certainStall(station, model, request_.shape.years); });
        if (!never_.empty()) {
            finish(position, [](SeriesWork& w) { w.neverFilled = true; });
            return;
        }
        const std::uint64_t own = seriesStreamSeed(request_.shape.seed, index);
        SeriesGenerator& generator = workspace.generator;
        generator.stream() = RandomStream(own);
        RandomStream quotaStream(own + kStratifiedStreamOffset);
        if (workspace.quotas.stratified())
            workspace.quotas.reset(uniform30(quotaStream));
        else
            workspace.quotas.reset();
        Reports reports(*this, position);
        const FillResult fill = generator.fill(model, station.scale, workspace.quotas, &reports,
                                               index, nullptr);
        if (!fill.stalled && !fill.stopped) {
            generator.resetOrder();
            if (!keepsYearOrder(model)) generator.shuffle();
            // The series' lines are formatted here, beside the other series
            // being generated; the run's thread then only writes them.
            if (workspace.formatted) {
                workspace.formatsLines.clear();
                while (workspace.formatsLines.append()) {
                }
            }
        }
        finish(position, [&](SeriesWork& w) {
            w.fill = fill;
            w.counts = workspace.quotas.counts();
            if (fill.stalled && !fill.outOfReach)
                w.openClasses = workspace.quotas.openClassesText();
        });
    }

    // Waits until series `position` is done, telling its progress meanwhile;
    // false when the observer stopped the run (its seriesDone is then told).
    bool waitUntilDone(int position, int index) {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::vector<Progress> progress;
            progress.swap(work(position).progress);
            const bool done = work(position).done;
            lock.unlock();
            for (const Progress& p : progress) {
                observer_.seriesProgress(index, p.accepted, p.candidates);
                if (observer_.stopRequested()) {
                    observer_.seriesDone(index, p.accepted, p.candidates);
                    return false;
                }
            }
            if (done) return true;
            lock.lock();
            changed_.wait(lock, [&] {
                const SeriesWork& w = work(position);
                return w.done || !w.progress.empty();
            });
        }
    }

    Told tell(int position) {
        const Station& station = request_.station;
        const int index = request_.shape.firstIndex + position;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return work(position).loaded; });
            // A series skipped: its workspace is not needed.
            if (work(position).status != ParamStatus::ok) release(position);
        }
        SeriesWork& w = work(position);  // its fields below are read once set
        if (w.status != ParamStatus::ok) {
            changed_.notify_all();
            if (w.status == ParamStatus::notOpened)
                observer_.parametersNotFound(index, parameterFileToRead(station.model));
            else
                observer_.error(Error(ErrorKind::invalid, w.problem));
            observer_.seriesDone(index, 0, 0);
            // The class counts of the series before carry over to the summary
            // of a skipped series, whose mean is then 0.
            observer_.seriesSummarised(summaryOf(index, counts_, 0.0f, false));
            return Told::failed;
        }
        const std::filesystem::path path = request_.writer->target(station, index);
        observer_.seriesAnnounced(index, path);
        if (!waitUntilDone(position, index)) return Told::ended;
        if (w.failure) {
            stopThreads();
            std::rethrow_exception(w.failure);
        }
        if (w.neverFilled) {
            observer_.error(seriesNeverFilled(station, index, never_));
            return Told::ended;
        }
        const FillResult& fill = w.fill;
        observer_.seriesDone(index, fill.accepted, fill.candidates);
        counts_ = w.counts;
        if (fill.stopped) return Told::ended;
        if (fill.stalled) {
            const std::string reason =
                fill.outOfReach
                    ? limitStallReason(station, index, fill.candidates)
                    : stallReason(station, index, fill.candidates, fill.rejectedInARow,
                                  w.openClasses);
            observer_.error(seriesGivenUp(reason));
            return Told::ended;
        }
        SeriesWriter& writer = *request_.writer;
        // The last series may be formatted on every thread: nothing is
        // generated any more.
        writer.useThreads(position + 1 == request_.shape.series ? static_cast<int>(threads_.size())
                                                                : 1);
        std::string reason;
        const SeriesGenerator& generator = w.workspace->generator;
        if (w.workspace->formatted) writer.useLines(&w.workspace->formatsLines);
        const bool written =
            writeSeriesOf(writer, station, index, generator.rows(), generator.order(), reason);
        {
            const std::lock_guard lock(mutex_);
            release(position);
        }
        changed_.notify_all();
        if (!written) {
            observer_.error(seriesNotWritten(path, reason));
        }
        observer_.seriesSummarised(summaryOf(index, w.counts, fill.totalSum, written));
        if (!written && writer.stopsAfterFailure()) return Told::ended;
        return written ? Told::written : Told::failed;
    }

    // Gives series `position`'s workspace back (under the lock).
    void release(int position) {
        SeriesWork& w = work(position);
        if (w.workspace != nullptr) free_.push_back(w.workspace);
        w.workspace = nullptr;
    }

    SeriesSummary summaryOf(int index, const std::array<int, kClassCount>& counts,
                            float totalSum, bool written) const {
        return seriesSummary(index, request_.shape.years, counts, totalSum, written);
    }

    // Stops the generating threads (a series being filled is dropped at its
    // next progress report) and waits for them.
    void stopThreads() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

    const RunRequest& request_;
    RunObserver& observer_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a series taken, reported or done; a workspace freed
    std::vector<SeriesWork> works_;    // by position in the run
    std::vector<Workspace*> free_;     // workspaces no series holds
    int next_ = 0;                     // the next series to take
    std::atomic<bool> stop_ = false;
    std::once_flag reachChecked_;
    std::string never_;  // why no series can be filled (set once, before any is told so)
    std::array<int, kClassCount> counts_{};  // the class counts of the last series filled
    std::vector<std::thread> threads_;
};

}  // namespace

int runIndependentSeriesInParallel(const RunRequest& request, RunObserver& observer,
                                   int threads) {
    // One workspace per generating thread and one being written, within the
    // memory share of a run's matrices. A writer that takes lines formatted
    // ahead has each series' lines formatted on its generating thread, in
    // linesBudget() bytes beside the matrix.
    SeriesWriter& writer = *request.writer;
    const bool lines = writer.useLines(nullptr);
    const std::size_t budget = linesBudget(request);
    const std::uint64_t workspace =
        static_cast<std::uint64_t>(matrixBytes(request.shape.years)) + (lines ? budget : 0);
    const std::uint64_t physical = physicalMemoryBytes();
    int count = std::min(threads, request.shape.series);
    while (count >= 2 && physical != 0 &&
           (static_cast<std::uint64_t>(count) + 1) * workspace >
               physical / kTwoMatricesMemoryShareDivisor)
        --count;
    std::vector<std::unique_ptr<Workspace>> workspaces;
    for (int i = 0; i < count + 1; ++i) {
        auto w = std::make_unique<Workspace>(request);
        if (!w->reserve(lines, budget)) break;
        workspaces.push_back(std::move(w));
    }
    if (workspaces.size() < 3) return -1;
    const LinesOffer offer(writer);
    ParallelRun run(request, observer, workspaces);
    if (run.start(static_cast<int>(workspaces.size()) - 1) == 0) return -1;
    return run.run();
}

}  // namespace rainseries
