// Keeps two runs from writing the same series files at once: a run registers
// the files it will write in a lock file of its own beside them
// (<code>.<pid>-<token>.lock), and a run that would write a file that a live
// run writes stops before it writes anything.
//
// A lock file says which files, and where its run is: the host's name, this
// boot of its system and its pid namespace. Its run holds a lock (flock) on
// it while it lives, which the system releases when the run ends however it
// ends. A lock file is stale, and removed, only when that is proven:
// - no process holds its lock, and it was made on this machine since it last
//   started (the system's boot id: the same for every container of the
//   machine), or on a host of the same name before it started again;
// - or, where the file system takes no locks, it was made in this pid
//   namespace of this boot and its process has ended;
// - or it was made on another host and is older than kForeignLockLife, longer
//   than any run lives (a host that ended without removing it).
// A lock file of another host's run (on a file system shared between hosts)
// is otherwise left alone, and a run that clashes with it names that host.
// Lock files written by earlier versions (the files' line alone) are judged
// by their pid, as those versions judged them.
#pragma once

#include <chrono>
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
    // One file for every series of the run, named `wholeName`: two runs clash
    // when they write the same such file.
    bool wholeRun = false;
    std::string wholeName;
};

// How long a lock file made on another host is left alone.
inline constexpr std::chrono::hours kForeignLockLife{24 * 7};

// Where a run is: what a lock file records of its maker.
struct RunPlace {
    std::string host;  // the host's name
    std::string boot;  // the system's boot id: one per start of the machine
    std::string pidNamespace;
    long pid = 0;
    // This process's place.
    static RunPlace here();
};

class RunLock {
  public:
    // Registers `files`: removes the lock files of runs that have ended,
    // looks whether a live run writes any of the same files, and throws Error
    // (invalid, exit status 2) naming that run (its process and host) and its
    // lock file when one does; otherwise removes the temporary files that
    // ended runs left of `files` (of these files alone: another live run's,
    // here or on another host, are never touched) and writes this run's lock
    // file, told to `hook` (may be null) so that an interrupted program
    // removes it. A folder where no lock file can be written is no error
    // here: the run's own writing reports it.
    RunLock(const RunFiles& files, TemporaryFileHook* hook);
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    // Removes this run's lock file.
    ~RunLock();

  private:
    std::filesystem::path path_;  // empty: no lock file was written
    int fd_ = -1;                 // holds the lock on path_
    TemporaryFileHook* hook_;
};

}  // namespace rainseries
