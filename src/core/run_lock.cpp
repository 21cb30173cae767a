#include "core/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/files.h"
#include "rainseries/error.h"

namespace rainseries {

namespace {

// Holds an exclusive flock on a folder while the lock files are read and
// written, so that two runs that start together see each other.
class FolderGuard {
  public:
    explicit FolderGuard(const std::filesystem::path& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;
    ~FolderGuard() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
    }

  private:
    int fd_;
};

// The pid of a lock file's name <code>.<pid>-<n>.lock, or 0 for another name.
long lockOwner(std::string_view name, std::string_view code) {
    constexpr std::string_view kTail = ".lock";
    if (!name.starts_with(code) || name.size() <= code.size() + kTail.size() + 3 ||
        name[code.size()] != '.' || !name.ends_with(kTail))
        return 0;
    const std::string_view middle =
        name.substr(code.size() + 1, name.size() - code.size() - 1 - kTail.size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || dash == 0) return 0;
    long pid = 0;
    const auto [end, ec] = std::from_chars(middle.data(), middle.data() + dash, pid);
    if (ec != std::errc() || end != middle.data() + dash) return 0;
    return pid;
}

// What a lock file says: "<kind> <first> <last> <whole>".
bool clash(const std::filesystem::path& lock, const RunFiles& files) {
    std::ifstream in(lock);
    std::string kind;
    int first = 0, last = 0, whole = 0;
    if (!(in >> kind >> first >> last >> whole)) return true;  // being written: assume it clashes
    if (kind != files.kind) return false;
    return whole != 0 || files.wholeRun || !(last < files.first || files.last < first);
}

// "_<stem>.<kind>": how the names of the run's files end.
std::string nameEnd(const RunFiles& files) { return "_" + files.stem + "." + files.kind; }

std::string filesText(const RunFiles& files) {
    if (files.wholeRun) return files.code + nameEnd(files);
    std::string first = files.code + "_" + std::to_string(files.first) + nameEnd(files);
    if (files.first == files.last) return first;
    return first + " ... " + files.code + "_" + std::to_string(files.last) + nameEnd(files);
}

}  // namespace

RunLock::RunLock(const RunFiles& files, TemporaryFileHook* hook) : hook_(hook) {
    const std::filesystem::path folder = files.dir.empty() ? std::filesystem::path(".") : files.dir;
    const FolderGuard guard(folder);
    const std::string seriesPrefix = files.code + "_";
    removeStaleTemporaries(files.dir, [&](std::string_view base) {
        return base.starts_with(seriesPrefix) && base.ends_with(nameEnd(files));
    });
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const long owner = lockOwner(name, files.code);
        if (owner == 0) continue;
        if (!processAlive(owner)) {
            std::filesystem::remove(entry.path(), ec);
            continue;
        }
        if (!clash(entry.path(), files)) continue;
        Problem why;
        why.file = entry.path().string();
        why.reason = "another run writes the same files";
        throw Error(ErrorKind::invalid,
                    "series files " + filesText(files) + " in '" + folder.string() +
                        "' are being written by another run (process " + std::to_string(owner) +
                        ", lock file '" + entry.path().string() +
                        "'); wait for it to end or write to another folder",
                    why);
    }
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path =
        folder / (files.code + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(counter.fetch_add(1)) + ".lock");
    if (hook_ != nullptr) hook_->created(path);
    std::ofstream out(path, std::ios::trunc);
    out << files.kind << ' ' << files.first << ' ' << files.last << ' ' << (files.wholeRun ? 1 : 0)
        << '\n';
    out.close();
    if (out) {
        path_ = path;
    } else {
        std::filesystem::remove(path, ec);
        if (hook_ != nullptr) hook_->gone(path);
    }
}

RunLock::~RunLock() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    if (hook_ != nullptr) hook_->gone(path_);
}

}  // namespace rainseries
