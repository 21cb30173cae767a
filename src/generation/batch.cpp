#include "rainseries/generation/batch.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <streambuf>
#include <string>

#include "rainseries/core/text.h"
#include "rainseries/generation/run_state.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/series_file.h"
#include "rainseries/generation/stations.h"

namespace rainseries {

namespace {

// The progress line on standard error. It is drawn only once the run has lasted
// a second, and erased before standard output or an error is written, so the two
// streams do not mix on one terminal.
struct Progress {
    std::chrono::steady_clock::time_point start;
    int series = 0;    // number of series in the run
    int years = 0;     // years per series
    int current = 0;   // index of the series being generated
    int accepted = 0;  // of the current series, as last reported
    std::uint64_t candidates = 0;
    bool visible = false;
    std::streambuf* out = nullptr;  // standard output's own buffer
};

Progress progress;

void eraseProgress() {
    if (!progress.visible) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress.visible = false;
}

void drawProgress() {
    using namespace std::chrono;
    if (steady_clock::now() - progress.start < seconds(1)) return;
    progress.out->pubsync();
    const std::string line = "\rseries " + std::to_string(progress.current + 1) + " of " +
                             std::to_string(progress.series) + ": " +
                             std::to_string(progress.accepted) + " of " +
                             std::to_string(progress.years) + " years accepted, " +
                             std::to_string(progress.candidates) + " candidates tried\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    progress.visible = true;
}

void onSeriesProgress(int series, int accepted, std::uint64_t candidates) {
    progress.current = series;
    progress.accepted = accepted;
    progress.candidates = candidates;
    drawProgress();
}

// Passes standard output through unchanged, erasing the progress line before
// any of it is written.
class WatchedOutput : public std::streambuf {
  public:
    explicit WatchedOutput(std::streambuf* out) : out_(out) {}

  protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        eraseProgress();
        return out_->sputn(s, n);
    }
    int sync() override {
        eraseProgress();
        return out_->pubsync();
    }

  private:
    std::streambuf* out_;
};

}  // namespace

int runBatch(const BatchRun& run) {
    if (run.years < 1) {
        reportError("--years: the number of years must be at least 1, not " +
                    std::to_string(run.years));
        return 2;
    }
    stationID = run.station;
    years = run.years;
    copies = run.series;
    selectStation(stationID);
    const std::uint64_t seed =
        run.seed ? *run.seed : static_cast<std::uint64_t>(std::time(nullptr));
    stream.seed(seed);
    std::cout << "seed " << seed << '\n';

    if (!run.progress) return runSeriesLoop(run.dir);

    progress = Progress{};
    progress.start = std::chrono::steady_clock::now();
    progress.series = run.series;
    progress.years = run.years;
    progress.out = std::cout.rdbuf();
    WatchedOutput watched(progress.out);
    std::cout.rdbuf(&watched);
    seriesProgress = onSeriesProgress;
    const int status = runSeriesLoop(run.dir);
    seriesProgress = nullptr;
    std::cout.flush();
    eraseProgress();
    std::cout.rdbuf(progress.out);
    return status;
}

}  // namespace rainseries
