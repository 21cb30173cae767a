// The progress line of a long run on a terminal's standard error, kept apart
// from what the run prints on standard output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "rainseries/rainseries.h"

namespace rainseries::tools {

// Draws "series i of C: a of Y years accepted, n candidates tried, about T
// left" (a run of several stations: "station k of S, series i of C: ...") on
// one line of `err` once the run has lasted a second, at most five
// times a second, and erases it before anything else is written to the
// terminal (see ProgressGuardedOutput) and at the end. The time left is the
// time so far scaled by the share of the run's years still to come.
class ProgressLine : public RunObserver {
  public:
    using Clock = std::chrono::steady_clock;
    ProgressLine(std::ostream& err, int series, int years, int firstIndex = 0, int stations = 1)
        : err_(err), series_(series), years_(years), firstIndex_(firstIndex), stations_(stations),
          start_(Clock::now()) {}
    ~ProgressLine() override { erase(); }

    void seriesProgress(int index, int accepted, std::uint64_t candidates) override {
        draw(index, accepted, candidates, false);
    }
    void seriesDone(int index, int accepted, std::uint64_t candidates) override {
        draw(index, accepted, candidates, true);
    }
    void stationStarted(const Station& /*station*/) override { ++station_; }

    // Removes the line when it is shown.
    void erase() {
        if (!visible_) return;
        err_ << "\r\033[K" << std::flush;
        visible_ = false;
    }

    // Standard output's buffer, flushed before the line is drawn.
    void flushBefore(std::streambuf* out) { before_ = out; }

    // "about 12 s left", "about 3 min left", "about 2 h 5 min left".
    static std::string timeLeftText(double seconds) {
        const long long s = std::llround(seconds);
        if (s < 120) return "about " + std::to_string(s) + " s left";
        if (s < 7200) return "about " + std::to_string((s + 30) / 60) + " min left";
        const long long minutes = (s + 30) / 60;
        return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
               " min left";
    }

  private:
    void draw(int index, int accepted, std::uint64_t candidates, bool done) {
        const Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1)) return;
        if (visible_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
        lastDraw_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const int position = index - firstIndex_;
        const double part = done ? 1.0 : static_cast<double>(accepted) / years_;
        const int station = std::max(station_, 1);
        const double share =
            ((station - 1) * static_cast<double>(series_) + position + part) / series_ / stations_;
        if (before_ != nullptr) before_->pubsync();
        err_ << '\r';
        if (stations_ > 1) err_ << "station " << station << " of " << stations_ << ", ";
        err_ << "series " << position + 1 << " of " << series_ << ": " << accepted << " of "
             << years_ << " years accepted, " << candidates << " candidates tried";
        if (share > 0.0) err_ << ", " << timeLeftText(elapsed * (1.0 - share) / share);
        err_ << "\033[K" << std::flush;
        visible_ = true;
    }

    std::ostream& err_;
    int series_;
    int years_;
    int firstIndex_;
    int stations_;
    int station_ = 0;  // the station being run, from 1; 0 before the first
    Clock::time_point start_;
    Clock::time_point lastDraw_{};
    std::streambuf* before_ = nullptr;
    bool visible_ = false;
};

// Passes output through to `out` unchanged, erasing the progress line before
// any of it is written.
class ProgressGuardedOutput : public std::streambuf {
  public:
    ProgressGuardedOutput(std::streambuf* out, ProgressLine& line) : out_(out), line_(line) {
        line_.flushBefore(out);
    }

  protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        line_.erase();
        return out_->sputn(s, n);
    }
    int sync() override {
        line_.erase();
        return out_->pubsync();
    }

  private:
    std::streambuf* out_;
    ProgressLine& line_;
};

}  // namespace rainseries::tools
