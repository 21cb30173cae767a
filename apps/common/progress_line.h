// The progress line of a long run on a terminal's standard error, kept apart
// from what the run prints on standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "rainseries/generation/series_generator.h"

namespace rainseries::tools {

// Draws "series i of C: a of Y years accepted, n candidates tried" on one line
// of `err` once the run has lasted a second, and erases it before anything
// else is written to the terminal (see ProgressGuardedOutput) and at the end.
class ProgressLine : public ProgressObserver {
  public:
    ProgressLine(std::ostream& err, int series, int years)
        : err_(err), series_(series), years_(years), start_(std::chrono::steady_clock::now()) {}
    ~ProgressLine() override { erase(); }

    void seriesProgress(int index, int accepted, std::uint64_t candidates) override {
        if (std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        if (before_ != nullptr) before_->pubsync();
        err_ << "\rseries " << index + 1 << " of " << series_ << ": " << accepted << " of "
             << years_ << " years accepted, " << candidates << " candidates tried\033[K"
             << std::flush;
        visible_ = true;
    }

    // Removes the line when it is shown.
    void erase() {
        if (!visible_) return;
        err_ << "\r\033[K" << std::flush;
        visible_ = false;
    }

    // Standard output's buffer, flushed before the line is drawn.
    void flushBefore(std::streambuf* out) { before_ = out; }

  private:
    std::ostream& err_;
    int series_;
    int years_;
    std::chrono::steady_clock::time_point start_;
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
