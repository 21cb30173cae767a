// Whole-file reading, and files that appear under their name only when complete.
#pragma once

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "rainseries/observers.h"

namespace rainseries {

// The most a text input may hold: a station or parameter file, a record, a
// series file. Inputs beyond them are refused before memory runs out (a
// device such as /dev/zero, a file without end).
inline constexpr std::uintmax_t kMaxSmallFileBytes = 16ULL << 20;   // station, parameter, normals files
inline constexpr std::uintmax_t kMaxRecordBytes = 64ULL << 20;      // records
inline constexpr std::uintmax_t kMaxSeriesFileBytes = 2ULL << 30;   // series files

// "16 MiB", "4 GiB" or "1000 bytes". Never fails.
std::string byteSize(std::uintmax_t bytes);

// Reads the whole file at `path` into `text`. Returns false with the reason in
// `reason` when the file cannot be opened or read (the system's reason; a
// folder cannot be read), holds more than `maxBytes` (naming the limit), or
// memory runs out; `text` is then unspecified.
bool readWholeFile(const std::filesystem::path& path, std::string& text, std::string& reason,
                   std::uintmax_t maxBytes);

// Takes the next line of `text` at `pos`. Returns false when `pos` is at the
// end of the text; otherwise sets `line` to the line without its line feed (and
// without a carriage return before it) and moves `pos` past the line feed.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line);

// A temporary name beside `target` for the file that will replace it: target +
// ".<pid>.<number>.tmp", the number differing from call to call (in every
// thread). Never fails; a file of that name may exist, so create it
// exclusively and try again with a new name (at most kTemporaryNameAttempts
// times) if it does.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target);
constexpr int kTemporaryNameAttempts = 100;

// Whether process `pid` is alive (or alive but not ours to signal), as this
// process's pid namespace sees it. Never fails.
bool processAlive(long pid);

// Whether a process holds the lock (flock) on `file`: every run holds one on
// its lock file and on each temporary file it writes, from the moment it
// creates it until it removes or renames it, and the system releases it when
// the process ends, however it ends. Unlike a pid, the lock is seen from any
// pid namespace of this machine (another container), and on a network file
// system that passes locks between hosts, from other hosts. `unknown`: the
// file system takes no such locks, or the file cannot be opened.
enum class FileHolder { held, free, unknown };
FileHolder fileHolder(const std::filesystem::path& file);

// Takes the lock that fileHolder sees on the open file `fd`. Never fails (a
// file system without locks takes none).
void holdFile(int fd);

// The process that made the temporary file `name` for the file named `base`
// (<base>.<pid>.<number>.tmp, as temporaryNameFor names it), or 0 when `name`
// is not such a name. Never fails.
long temporaryOwner(std::string_view name, std::string_view base);

// Removes from folder `dir` (the working folder when empty) the temporary
// files of processes that have ended, left by a run killed before it could
// remove them, for targets whose file name `ours` accepts. A temporary file is
// taken for stale only when no process holds its lock (fileHolder) and its
// pid is not that of another live process here; where the file system takes
// no locks, only when its pid is not alive here. Returns how many it removed;
// a folder that cannot be read removes none.
int removeStaleTemporaries(const std::filesystem::path& dir,
                           const std::function<bool(std::string_view base)>& ours);

// An output file written under a temporary name in the target's folder and
// renamed over the target only when every write succeeded, so a failed or
// interrupted write never leaves a partial file under the target's name and
// leaves an earlier file of that name as it was.
class AtomicFile {
  public:
    // `hook` (may be null) is told of the temporary file.
    explicit AtomicFile(TemporaryFileHook* hook = nullptr) : hook_(hook) {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file when the file was not committed.
    ~AtomicFile();

    // Creates the temporary file for `target`. Returns false with the system's
    // reason when it cannot be created.
    bool open(const std::filesystem::path& target, std::string& reason);
    // Writes `n` bytes unbuffered. Returns false on failure, which commit() then
    // reports; later writes are skipped.
    bool write(const char* data, std::size_t n);
    // Writes the pieces one after another, unbuffered, the system gathering
    // them from where they are (no copy into a buffer). As write() on failure.
    bool write(std::span<const std::string_view> pieces);
    // Closes the temporary file and renames it over the target when every write
    // succeeded; otherwise removes it. Returns false with the system's reason.
    bool commit(std::string& reason);

  private:
    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int error_ = 0;  // errno of the first failed write
    TemporaryFileHook* hook_ = nullptr;
};

// Writes `text` to `path` through an AtomicFile (whose temporary file `hook`,
// when not null, is told of). Returns false with the system's reason when it
// cannot be written; no partial file is left. Temporary files of `path` that
// ended processes left behind are removed first.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::string& reason, TemporaryFileHook* hook = nullptr);

}  // namespace rainseries
