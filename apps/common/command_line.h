// Command-line handling shared by the rainseries tools.
#pragma once

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "rainseries/core/text.h"

using namespace rainseries;

// Parses the command line into `app`'s options. Returns -1 when the tool should
// go on; otherwise the exit status to end with: 0 after --help (usage printed on
// standard output), 2 after a bad or missing option or value (reported on
// standard error as "<tool>: error: ..." naming the option).
inline int parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e, std::cout, std::cerr);
    } catch (const CLI::ParseError& e) {
        reportError(std::string(e.what()) + " (see --help)");
        return 2;
    }
    return -1;
}

// Runs a tool's `body` and returns its exit status; an exception that escapes it
// (memory exhausted, say) is reported as an error and ends with status 1.
template <class Body>
int guardedMain(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        reportError(e.what());
    } catch (...) {
        reportError("unexpected failure");
    }
    return 1;
}
