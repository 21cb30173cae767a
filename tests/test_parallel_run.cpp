// Independent series generated on several threads at once: the files, what
// the programs print and every event the observer hears are those of the
// one-thread run, in the same order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/series_printer.h"
#include "common/stream_diagnostics.h"
#include "generation/run.h"
#include "formats/series_lines.h"
#include "generation/stations.h"
#include "rainseries/rainseries.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Every progress report, series done and stop asked for, in order; stops
// the run when asked `stopAt` times (never when negative).
class EventLog : public RunObserver {
  public:
    explicit EventLog(int stopAt) : stopAt_(stopAt) {}
    void seriesProgress(int index, int accepted, std::uint64_t candidates) override {
        text << "progress " << index << ' ' << accepted << ' ' << candidates << '\n';
    }
    void seriesDone(int index, int accepted, std::uint64_t candidates) override {
        text << "done " << index << ' ' << accepted << ' ' << candidates << '\n';
    }
    bool stopRequested() override {
        ++asked_;
        text << "asked\n";
        return stopAt_ >= 0 && asked_ >= stopAt_;
    }
    std::ostringstream text;

  private:
    int stopAt_;
    int asked_ = 0;
};

// Text files (taking the lines formatted ahead), but series `failing` fails; notes whether every write came
// from the thread that started the run.
class NotingWriter : public SeriesWriter {
  public:
    NotingWriter(std::filesystem::path dir, int failing, bool stops)
        : files_(std::move(dir)), failing_(failing), stops_(stops) {}
    std::filesystem::path target(const Station& station, int index) const override {
        return files_.target(station, index);
    }
    bool write(const Station& station, int index, const float* rows, const std::vector<int>& order,
               std::string& reason) override {
        {
            const std::lock_guard lock(mutex_);
            if (std::this_thread::get_id() != caller_) writtenElsewhere = true;
        }
        if (index == failing_) {
            reason = "No space left on device";
            return false;
        }
        return files_.write(station, index, rows, order, reason);
    }
    bool stopsAfterFailure() const override { return stops_; }
    bool useLines(const SeriesLines* lines) override { return files_.useLines(lines); }
    bool writtenElsewhere = false;

  private:
    TextSeriesWriter files_;
    int failing_;
    bool stops_;
    std::thread::id caller_ = std::this_thread::get_id();
    std::mutex mutex_;
};

struct Case {
    const char* name;
    std::optional<Station> station;  // none: Windhoek, its parameter file in the run's folder
    bool withParameters = true;      // the sample parameter file in the folder
    int years = 60;
    int series = 5;
    int failing = -1;            // the index of the series whose write fails (the first is 2)
    bool stopsAfterFailure = false;
    int stopAt = -1;             // the stopRequested() call that stops the run
    int status = 0;
};

struct Outcome {
    int status = 0;
    std::string printed;  // what the programs print, messages included
    std::string events;
    std::map<std::string, std::string> files;
    bool writtenElsewhere = false;
};

Outcome runCase(const Case& c, int threads) {
    TempDir dir;
    if (c.withParameters)
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   dir.path() / "681100.txt");
    const Station station = c.station ? *c.station : Station::menuChoice(4, dir.path());
    NotingWriter writer(dir.path(), c.failing, c.stopsAfterFailure);
    RunRequest request;
    request.station = station;
    request.shape.years = c.years;
    request.shape.series = c.series;
    request.shape.seed = 21;
    request.shape.firstIndex = 2;
    request.shape.streams = SeriesStreams::independent;
    request.threads = threads;
    request.writer = &writer;
    request.prelude = [](Diagnostics& messages) { messages.warning("checked first"); };
    std::ostringstream out;
    tools::StreamDiagnostics diagnostics("rainseries", out, out);
    EventLog log(c.stopAt);
    tools::SeriesPrinter printer(request.station, out, diagnostics, &log);
    Outcome o;
    o.status = runSeries(request, printer);
    o.printed = out.str();
    const std::string folder = dir.path().string();
    for (std::size_t at = o.printed.find(folder); at != std::string::npos;
         at = o.printed.find(folder, at))
        o.printed.replace(at, folder.size(), "<dir>");
    o.events = log.text.str();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        o.files[entry.path().filename().string()] = readFile(entry.path());
    o.writtenElsewhere = writer.writtenElsewhere;
    return o;
}

// Each wet day 6.5 mm, half the days wet: 1,186 mm a year on average, SD 62,
// so about one candidate in 770 is below 1000 mm and takes a class: a series
// of 100 years reports progress (every 65,536 candidates).
Station rarelyAccepted() {
    MonthlyParams months{};
    for (MonthParams& m : months) m = {0.5f, 0.0f, 0.0f, 6.5f};
    Station station = catalogueStation(2);
    station.model = ClassicModel{months, {}, {}, {}};
    return station;
}

Station neverFilled() {
    MonthlyParams months{};
    for (MonthParams& m : months) m = {0.2f, 0.1f, 0.03f, 200.0f};
    Station station = catalogueStation(4);
    station.classes = ClassTable{{0, 0, 0.2f, 0.3f, 0, 0, 0, 0, 0, 0}};
    station.model = ClassicModel{months, {}, {}, {}};
    return station;
}

TEST(ParallelRun, IndependentSeriesOnSeveralThreadsRunAsOnOne) {
    const std::optional<Station> windhoek;  // quotas, from its parameter file
    std::vector<Case> cases;
    cases.push_back({"five series", windhoek});
    cases.push_back({"a write fails, the run goes on", windhoek, true, 60, 5, 3, false, -1, 1});
    cases.push_back({"a write fails and ends the run", windhoek, true, 60, 5, 3, true, -1, 1});
    cases.push_back({"stopped before the third series", windhoek, true, 60, 5, -1, false, 3, 1});
    cases.push_back({"no parameter file", windhoek, false, 60, 3, -1, false, -1, 1});
    cases.push_back({"never filled", neverFilled(), true, 30, 3, -1, false, -1, 1});
    cases.push_back({"progress reported", rarelyAccepted(), true, 100, 2});
    // Asked before the first series, then after its first progress report.
    cases.push_back({"stopped after a progress report", rarelyAccepted(), true, 100, 2, -1, false, 2, 1});
    for (const Case& c : cases) {
        const Outcome one = runCase(c, 1);
        EXPECT_EQ(one.status, c.status) << c.name;
        EXPECT_FALSE(one.writtenElsewhere) << c.name;
        for (const int threads : {2, 3}) {
            const Outcome many = runCase(c, threads);
            EXPECT_EQ(many.status, c.status) << c.name << ", " << threads << " threads";
            EXPECT_EQ(many.printed, one.printed) << c.name << ", " << threads << " threads";
            EXPECT_EQ(many.events, one.events) << c.name << ", " << threads << " threads";
            EXPECT_TRUE(many.files == one.files) << c.name << ", " << threads << " threads";
            // The series are written in order on the run's own thread.
            EXPECT_FALSE(many.writtenElsewhere) << c.name;
        }
        if (std::string(c.name) == "progress reported") {
            EXPECT_NE(one.events.find("progress 2 "), std::string::npos) << one.events;
        }
    }
}

}  // namespace
