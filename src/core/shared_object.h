// A shared object loaded by the program at run time, by absolute path.
#pragma once

#include <filesystem>
#include <string>

namespace rainseries {

// A shared object opened with dlopen(RTLD_NOW | RTLD_LOCAL): every symbol it
// needs is bound at once, so a missing library or symbol is found here and not
// at the first call, and its symbols stay out of the program's. It stays loaded
// until the process ends (code that it made may run to the end).
//
// Written here because the C library's dlopen is the standard way of loading
// code at run time and needs no other library; this wrapper only turns its
// null pointers and dlerror() texts into a reason.
class SharedObject {
  public:
    // Loads `path` (absolute). Returns false with the loader's reason.
    bool open(const std::filesystem::path& path, std::string& reason);
    // The address of symbol `name`, or nullptr with the loader's reason.
    void* symbol(const char* name, std::string& reason) const;

  private:
    void* handle_ = nullptr;
};

// The absolute path of the running program (/proc/self/exe). Returns false
// with the system's reason when it cannot be read.
bool runningProgram(std::filesystem::path& program, std::string& reason);

}  // namespace rainseries
