// What the rainseries tools share: their error type, option parsing and the
// guarded main that turns every failure into a message and an exit status.
//
// Exit statuses of every tool: 0 success, 1 the work ran and failed (or found a
// fault), 2 the request cannot be used (a bad option or value, an input file
// that cannot be read or parsed).
#pragma once

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "rainseries/core/diagnostics.h"

namespace rainseries::tools {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUnusable = 2;

// A tool's failure: the message (without the program's name) and the exit
// status it ends with.
class ToolError : public std::runtime_error {
  public:
    ToolError(const std::string& message, int status)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// The request cannot be used: exit status 2.
inline ToolError usageError(const std::string& message) { return {message, kExitUnusable}; }
// The work ran and failed: exit status 1.
inline ToolError workError(const std::string& message) { return {message, kExitFailed}; }

// Parses the command line into `app`'s options. Returns false when the tool
// should end with status 0 (after --help, usage printed on standard output);
// throws a usage error naming the option after a bad or missing option or value.
inline bool parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        app.exit(e, std::cout, std::cerr);
        return false;
    } catch (const CLI::ParseError& e) {
        throw usageError(std::string(e.what()) + " (see --help)");
    }
    return true;
}

// Runs a tool's `body(diagnostics)` and returns its exit status. A ToolError
// that escapes it is reported with its status; any other exception (memory
// exhausted, say) is reported as an error with status 1.
template <class Body>
int guardedMain(const char* program, Body&& body) noexcept {
    StreamDiagnostics diagnostics(program, std::cout, std::cerr);
    try {
        return body(diagnostics);
    } catch (const ToolError& e) {
        diagnostics.error(e.what());
        return e.status();
    } catch (const std::exception& e) {
        diagnostics.error(e.what());
    } catch (...) {
        diagnostics.error("unexpected failure");
    }
    return kExitFailed;
}

}  // namespace rainseries::tools
