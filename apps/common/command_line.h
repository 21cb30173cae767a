// What the rainseries tools share: their error type, option parsing and the
// guarded main that turns every failure into a message and an exit status.
//
// Exit statuses of every tool: 0 success, 1 the work ran and failed (or found a
// fault), 2 the request cannot be used (a bad option or value, an input file
// that cannot be read or parsed).
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream_diagnostics.h"
#include "core/text.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {

// The request cannot be used: exit status 2.
inline Error usageError(const std::string& message) { return {ErrorKind::invalid, message}; }
// The work ran and failed: exit status 1.
inline Error workError(const std::string& message) { return {ErrorKind::failed, message}; }

namespace detail {
// Every long option of `app` and of its subcommands, with its "--".
inline void collectLongOptions(const CLI::App& app, std::vector<std::string>& names) {
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        collectLongOptions(*sub, names);
}
}  // namespace detail

// Throws a usage error for the first argument that looks like a long option
// ("--name" or "--name=value", before a lone "--") and is none of `app`'s,
// naming the nearest option there is.
inline void rejectUnknownOptions(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> names;
    detail::collectLongOptions(app, names);
    const std::vector<std::string_view> views(names.begin(), names.end());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return;
        if (arg.size() <= 2 || arg.substr(0, 2) != "--") continue;
        const std::string_view name = arg.substr(0, arg.find('='));
        bool known = false;
        for (const std::string_view n : views) known = known || n == name;
        if (known) continue;
        std::string message = "unknown option " + rainseries::quoted(name);
        const std::string_view near = nearestWord(name, views);
        if (!near.empty()) message += "; did you mean " + std::string(near) + "?";
        throw usageError(message + " (see --help)");
    }
}

// Reads option `option`'s value `text` as a whole number of at least `min`.
// Throws a usage error saying what the option takes otherwise.
inline int wholeNumberOption(const char* option, const std::string& text, int min) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    const std::string range = std::string(option) + " must be " +
                              (min == 0 ? "0 or more" : std::to_string(min) + " or more");
    if (ptr != end || text.empty() || ec == std::errc::invalid_argument) {
        throw usageError(std::string(option) + " must be a whole number, not " + rainseries::quoted(text));
    }
    if (ec == std::errc::result_out_of_range) {
        if (text[0] == '-') throw usageError(range + ", not " + rainseries::quoted(text));
        throw usageError(std::string(option) + " must be at most " +
                         std::to_string(std::numeric_limits<int>::max()) + ", not " +
                         rainseries::quoted(text));
    }
    if (value < min) throw usageError(range + ", not " + std::to_string(value));
    return value;
}

// Reads a seed: a whole number from 0 to 2^64 - 1, given in decimal digits.
// Throws a usage error naming `option` otherwise.
inline std::uint64_t seedOption(const char* option, const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || text[0] < '0' || text[0] > '9' || ptr != end || ec != std::errc())
        throw usageError(std::string(option) + " must be a whole number from 0 to " +
                         std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " +
                         rainseries::quoted(text));
    return value;
}

// Parses the command line into `app`'s options. Returns false when the tool
// should end with status 0 (after --help, usage printed on standard output);
// throws a usage error naming the option after a bad or missing option or value
// (an unknown option with the nearest known one).
inline bool parseCommandLine(CLI::App& app, int argc, char** argv) {
    rejectUnknownOptions(app, argc, argv);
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

// Runs a tool's `body(diagnostics)` and returns its exit status. An Error
// that escapes it is reported with its exit status; any other exception
// (memory exhausted, say) is reported as an error with status 1.
template <class Body>
int guardedMain(const char* program, Body&& body) noexcept {
    StreamDiagnostics diagnostics(program, std::cout, std::cerr);
    try {
        return body(diagnostics);
    } catch (const Error& e) {
        diagnostics.error(e.what());
        return e.exitStatus();
    } catch (const std::exception& e) {
        diagnostics.error(e.what());
    } catch (...) {
        diagnostics.error("unexpected failure");
    }
    return kExitFailed;
}

}  // namespace rainseries::tools
