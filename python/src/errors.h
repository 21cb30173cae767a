// What every subject of the bindings shares: the library's errors raised as
// Python's exceptions, its warnings given to Python as UserWarning, and work
// done without the interpreter lock, which Ctrl-C stops.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rainseries/rainseries.h"

namespace rainseries::python {

namespace py = pybind11;

// A series gave up: raised in Python as rainseries.StallError.
class SeriesStalled : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raises a Python exception of type `type` with `message`.
[[noreturn]] void raise(PyObject* type, const std::string& message);

// Raises the Python exception of the library's `error`: FileNotFoundError for
// a file that is not there, OSError for one that cannot be read or written,
// StallError for a series given up, MemoryError, else ValueError; `more` is
// added to the message.
[[noreturn]] void raiseError(const Error& error, const std::string& more = {});

// `names` quoted and joined as a choice: "a" or "b", or "a", "b" or "c".
std::string choiceText(const std::vector<std::string>& names);

// Gives `message` to Python as a UserWarning, told at the line that called the
// package's function (raises if a warning filter turns it into an error).
void warn(const std::string& message);

// Gives every warning of `diagnostics` to Python (see warn).
void warnAll(const CollectingDiagnostics& diagnostics);

// Runs `work` without the interpreter lock, so that other Python threads go
// on (and Ctrl-C is seen by an InterruptWatch), and returns the library's
// error it ended with, if any, to be raised once the lock is held again.
template <class Work>
std::optional<Error> withoutLock(Work&& work) {
    py::gil_scoped_release released;
    try {
        work();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

// Looks for Ctrl-C (and any other signal with a Python handler) while a run
// goes on without the interpreter lock: whenever the run asks, takes the lock
// briefly and runs the signal handlers; when one raises, keeps its exception
// and asks the run to stop.
class InterruptWatch : public RunObserver {
  public:
    InterruptWatch() = default;
    ~InterruptWatch() override {
        if (type_ == nullptr && value_ == nullptr && trace_ == nullptr) return;
        py::gil_scoped_acquire held;
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(trace_);
    }
    bool stopRequested() override {
        if (interrupted_) return true;
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) {
            PyErr_Fetch(&type_, &value_, &trace_);
            interrupted_ = true;
        }
        return interrupted_;
    }
    // With the lock held: raises what a signal handler raised during the run,
    // if one did.
    void raiseIfInterrupted() {
        if (!interrupted_) return;
        PyErr_Restore(type_, value_, trace_);
        type_ = value_ = trace_ = nullptr;
        throw py::error_already_set();
    }

  private:
    bool interrupted_ = false;
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* trace_ = nullptr;
};

}  // namespace rainseries::python
