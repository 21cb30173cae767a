// The library's errors, warnings and Ctrl-C as Python sees them (errors.h).
#include "errors.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rainseries::python {

// Sets Python's error indicator, then throws error_already_set, which takes that error over and
// carries it through the C++ frames until pybind11 hands it back to Python. Both steps touch the
// interpreter, so the lock must be held: never call this from work run by withoutLock.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

[[noreturn]] void raiseError(const Error& error, const std::string& more) {
    const std::string message = error.what() + more;
    switch (error.kind()) {
        case ErrorKind::notFound:
            raise(PyExc_FileNotFoundError, message);
        case ErrorKind::unreadable:
        case ErrorKind::notWritten:
            raise(PyExc_OSError, message);
        case ErrorKind::stalled:
            // Thrown as the C++ type, as its Python class exists only once bindErrors has
            // registered it; pybind11 translates it on the way out.
            throw SeriesStalled(message);
        case ErrorKind::noMemory:
            raise(PyExc_MemoryError, message);
        case ErrorKind::invalid:
        case ErrorKind::failed:
        case ErrorKind::stopped:
            break;
    }
    raise(PyExc_ValueError, message);
}

std::string choiceText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three names, i = 1 gives ", " and i = 2, the last, gives " or ". One name gets no
        // joiner, and an empty list gives an empty text.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += '"' + names[i] + '"';
    }
    return text;
}

void warn(const std::string& message) {
    // Level 2: the frame above the package's function, whose frame (rainseries/_binding.py)
    // calls the bindings.
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 2) != 0) throw py::error_already_set();
}

void warnAll(const CollectingDiagnostics& diagnostics) {
    for (const std::string& w : diagnostics.of(Severity::warning)) warn(w);
}

void bindErrors(py::module_& m) {
    // Documented in rainseries/_generation.py.
    py::register_exception<SeriesStalled>(m, "StallError", PyExc_RuntimeError);
}

}  // namespace rainseries::python
