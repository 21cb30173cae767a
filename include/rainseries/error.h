// The library's one error type: what went wrong, where, and how a program that
// meets it ends.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace rainseries {

// Where and why an input cannot be used.
struct Problem {
    std::string file{};    // as the user named it; empty where the reader saw text only
    long line = 0;       // 1-based; 0 when the input as a whole is at fault
    int value = 0;       // 1-based position of the value on the line; 0 for the line
    std::string key{};     // the key of a keyed file (a station file); empty otherwise
    std::string reason{};  // what is wrong, for people

    // The place and the reason without the file: "line N, value V, key 'K':
    // reason" with the parts that are set, or the reason alone. Never fails.
    std::string text() const;

    // As text(), led by the file when it is set: "FILE: line N: reason".
    std::string textWithFile() const;
};

// What kind of failure an Error is. The kind decides a program's exit status
// (exitStatus) and the exception a binding raises.
enum class ErrorKind {
    invalid,     // the request or an input cannot be used: a bad value, a malformed file
    notFound,    // an input file is not there
    unreadable,  // an input file is there but cannot be read
    notWritten,  // an output file cannot be written (nothing partial is left)
    stalled,     // a series was given up: its classes are out of the parameters' reach
    noMemory,    // the memory the work needs cannot be had
    failed,      // the work ran and failed otherwise
    stopped,     // the caller's observer asked the work to stop (RunObserver::stopRequested)
};

// Exit statuses of the programs: 0 success, 1 the work ran and failed, 2 the
// request cannot be used.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUnusable = 2;

// Every failure the library reports by exception. what() is the whole message
// for people, naming the file, line, key or value and the reason.
class Error : public std::runtime_error {
  public:
    Error(ErrorKind kind, const std::string& message, Problem problem = {})
        : std::runtime_error(message), kind_(kind), problem_(std::move(problem)) {}
    // An error whose message is problem.textWithFile().
    Error(ErrorKind kind, const Problem& problem)
        : Error(kind, problem.textWithFile(), problem) {}

    ErrorKind kind() const { return kind_; }
    // The file, line, value, key and reason, where the error concerns an input;
    // its reason alone otherwise (may be empty).
    const Problem& problem() const { return problem_; }
    // The exit status a program ends with: 2 (kExitUnusable) for an input or
    // request that cannot be used (invalid, notFound, unreadable), else 1.
    int exitStatus() const {
        return kind_ == ErrorKind::invalid || kind_ == ErrorKind::notFound ||
                       kind_ == ErrorKind::unreadable
                   ? kExitUnusable
                   : kExitFailed;
    }

  private:
    ErrorKind kind_{};
    Problem problem_{};
};

}  // namespace rainseries
