// Where the library reports problems: a sink that the caller passes in. The
// library never writes to standard output or standard error itself.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

// Writes "<program>: error: <message>" (or warning) and a line feed to `err`,
// after flushing `out` so that what a program printed before the problem shows
// before it on a shared terminal.
class StreamDiagnostics : public Diagnostics {
  public:
    StreamDiagnostics(std::string program, std::ostream& out, std::ostream& err)
        : program_(std::move(program)), out_(out), err_(err) {}
    void report(Severity severity, std::string_view message) override;

  private:
    std::string program_;
    std::ostream& out_;
    std::ostream& err_;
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

    std::vector<Message> messages;
};

}  // namespace rainseries
