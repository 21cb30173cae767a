#include "core/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <random>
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

// The first line of a small system file, or "" where there is none.
std::string firstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The pid of a lock file's name <code>.<pid>-<token>.lock, or 0 for another name.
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

// What a lock file says: "<kind> <first> <last> <whole>", then (from this
// version on) "file <name>" for a run's one file, and where its run is.
struct LockText {
    bool read = false;  // false: empty or being written
    std::string kind;
    int first = 0;
    int last = 0;
    bool whole = false;
    std::string wholeName;
    RunPlace place;       // pid from the file's name
    bool placed = false;  // the file says where its run is
};

LockText readLock(const std::filesystem::path& path, long pid) {
    LockText lock;
    lock.place.pid = pid;
    std::ifstream in(path);
    std::string line;
    int whole = 0;
    if (!std::getline(in, line) ||
        !(std::istringstream(line) >> lock.kind >> lock.first >> lock.last >> whole))
        return lock;
    lock.read = true;
    lock.whole = whole != 0;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string_view key = std::string_view(line).substr(0, space);
        const std::string value = line.substr(space + 1);
        if (key == "file") lock.wholeName = value;
        if (key == "host") lock.place.host = value;
        if (key == "boot") lock.place.boot = value;
        if (key == "pidns") lock.place.pidNamespace = value;
    }
    lock.placed = !lock.place.host.empty() && !lock.place.boot.empty();
    return lock;
}

bool clash(const LockText& lock, const RunFiles& files) {
    if (!lock.read) return true;  // being written: assume it clashes
    if (lock.kind != files.kind) return false;
    if (lock.whole && files.wholeRun && !lock.wholeName.empty())
        return lock.wholeName == files.wholeName;
    return lock.whole || files.wholeRun || !(lock.last < files.first || files.last < lock.first);
}

// Whether the lock was made on this machine: in this boot of its system (any
// container of it), or by a host of the same name before it started again.
bool thisMachine(const LockText& lock, const RunPlace& here) {
    return lock.place.boot == here.boot || lock.place.host == here.host;
}

// Whether the lock file at `path`, of `lock`, is proven stale (see run_lock.h).
bool stale(const std::filesystem::path& path, const LockText& lock, const RunPlace& here) {
    if (!lock.placed) return !processAlive(lock.place.pid);  // an earlier version's
    const FileHolder holder = fileHolder(path);
    if (holder == FileHolder::held) return false;
    if (holder == FileHolder::free && thisMachine(lock, here)) return true;
    if (lock.place.boot == here.boot && lock.place.pidNamespace == here.pidNamespace &&
        !here.pidNamespace.empty())
        return !processAlive(lock.place.pid);
    if (thisMachine(lock, here)) return false;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    return !ec && std::filesystem::file_time_type::clock::now() - written > kForeignLockLife;
}

// "_<stem>.<kind>": how the names of the run's files end.
std::string nameEnd(const RunFiles& files) { return "_" + files.stem + "." + files.kind; }

std::string seriesName(const RunFiles& files, int i) {
    return files.code + "_" + std::to_string(i) + nameEnd(files);
}

std::string filesText(const RunFiles& files) {
    if (files.wholeRun) return files.wholeName;
    std::string first = seriesName(files, files.first);
    if (files.first == files.last) return first;
    return first + " ... " + seriesName(files, files.last);
}

// Whether `base` is the name of one of the run's files.
bool oneOfTheFiles(std::string_view base, const RunFiles& files) {
    if (files.wholeRun) return base == files.wholeName;
    const std::string prefix = files.code + "_";
    const std::string end = nameEnd(files);
    if (!base.starts_with(prefix) || !base.ends_with(end) ||
        base.size() <= prefix.size() + end.size())
        return false;
    const std::string_view number =
        base.substr(prefix.size(), base.size() - prefix.size() - end.size());
    long i = 0;
    const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), i);
    return ec == std::errc() && stop == number.data() + number.size() && i >= files.first &&
           i <= files.last && std::to_string(i) == number;
}

// A token that no other run's lock file of this process, or of a process
// of the same pid in another container, takes.
std::string lockToken() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    char text[32];
    std::snprintf(text, sizeof text, "%u%08x", counter.fetch_add(1), entropy());
    return text;
}

}  // namespace

RunPlace RunPlace::here() {
    RunPlace place;
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) place.host = host.data();
    place.boot = firstLineOf("/proc/sys/kernel/random/boot_id");
    std::array<char, 128> ns{};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns.data(), ns.size() - 1);
    if (n > 0) place.pidNamespace.assign(ns.data(), static_cast<std::size_t>(n));
    place.pid = ::getpid();
    return place;
}

RunLock::RunLock(const RunFiles& files, TemporaryFileHook* hook) : hook_(hook) {
    const std::filesystem::path folder = files.dir.empty() ? std::filesystem::path(".") : files.dir;
    const FolderGuard guard(folder);
    const RunPlace here = RunPlace::here();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const long owner = lockOwner(name, files.code);
        if (owner == 0) continue;
        const LockText lock = readLock(entry.path(), owner);
        if (stale(entry.path(), lock, here)) {
            std::filesystem::remove(entry.path(), ec);
            continue;
        }
        if (!clash(lock, files)) continue;
        Problem why;
        why.file = entry.path().string();
        why.reason = "another run writes the same files";
        const bool foreign = lock.placed && !thisMachine(lock, here);
        throw Error(ErrorKind::invalid,
                    "series files " + filesText(files) + " in '" + folder.string() +
                        "' are being written by another run (process " + std::to_string(owner) +
                        (foreign ? " on host " + lock.place.host : std::string()) +
                        ", lock file '" + entry.path().string() +
                        "'); wait for it to end or write to another folder" +
                        (foreign ? " (if that run has ended, remove its lock file)" : ""),
                    why);
    }
    // No live run writes these files: what is left of them is an ended run's.
    removeStaleTemporaries(files.dir,
                           [&](std::string_view base) { return oneOfTheFiles(base, files); });

    std::ostringstream text;
    text << files.kind << ' ' << files.first << ' ' << files.last << ' ' << (files.wholeRun ? 1 : 0)
         << '\n';
    if (files.wholeRun) text << "file " << files.wholeName << '\n';
    text << "host " << here.host << "\nboot " << here.boot << "\npidns " << here.pidNamespace
         << '\n';
    const std::string content = text.str();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::filesystem::path path =
            folder / (files.code + "." + std::to_string(here.pid) + "-" + lockToken() + ".lock");
        if (hook_ != nullptr) hook_->created(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            if (hook_ != nullptr) hook_->gone(path);
            if (error == EEXIST) continue;
            return;
        }
        holdFile(fd);
        if (::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size())) {
            path_ = path;
            fd_ = fd;
            return;
        }
        ::close(fd);
        std::filesystem::remove(path, ec);
        if (hook_ != nullptr) hook_->gone(path);
        return;
    }
}

RunLock::~RunLock() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    ::close(fd_);  // releases the lock, after the file is gone
    if (hook_ != nullptr) hook_->gone(path_);
}

}  // namespace rainseries
