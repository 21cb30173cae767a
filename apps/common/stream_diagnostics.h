// The programs' diagnostics: "<program>: error: <message>" (or warning) on
// standard error, after what the program printed before it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "rainseries/rainseries.h"

namespace rainseries::tools {

// Writes "<program>: error: <message>" (or warning) and a line feed to `err`,
// after flushing `out` so that what a program printed before the problem shows
// before it on a shared terminal.
class StreamDiagnostics : public Diagnostics {
  public:
    StreamDiagnostics(std::string program, std::ostream& out, std::ostream& err)
        : program_(std::move(program)), out_(out), err_(err) {}
    void report(Severity severity, std::string_view message) override {
        out_.flush();
        err_ << program_ << (severity == Severity::error ? ": error: " : ": warning: ")
             << message << '\n';
        err_.flush();
    }

  private:
    std::string program_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace rainseries::tools
