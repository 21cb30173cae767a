// Keeps two runs from writing the same series files at once: a run registers
// the files it will write in a lock file of its own beside them
// (<code>.<pid>-<n>.lock), and a run that would write a file that a live run
// writes stops before it writes anything.
#pragma once

#include <filesystem>
#include <string>

#include "rainseries/observers.h"

namespace rainseries {

// The files of one run in one folder: series `first` ... `last` of `code`
// with the file name extension `kind` ("txt", "csv"), or, for a kind whose
// file holds every series of a run ("nc"), all of them.
struct RunFiles {
    std::filesystem::path dir;  // empty: the working folder
    std::string code;
    std::string kind;
    std::string stem = "rain";  // the files are <code>_<i>_<stem>.<kind>
    int first = 0;
    int last = 0;
    bool wholeRun = false;  // one file for every series: any two runs clash
};

class RunLock {
  public:
    // Registers `files`: removes the lock files of runs that have ended and
    // the temporary files they left of `files.code`'s series, then looks
    // whether a live run writes any of the same files. Throws Error (invalid,
    // exit status 2) naming that run and its lock file when one does; otherwise
    // writes this run's lock file, told to `hook` (may be null) so that an
    // interrupted program removes it. A folder where no lock file can be
    // written is no error here: the run's own writing reports it.
    RunLock(const RunFiles& files, TemporaryFileHook* hook);
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    // Removes this run's lock file.
    ~RunLock();

  private:
    std::filesystem::path path_;  // empty: no lock file was written
    TemporaryFileHook* hook_;
};

}  // namespace rainseries
