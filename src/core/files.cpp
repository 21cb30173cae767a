#include "core/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

namespace rainseries {

std::string byteSize(std::uintmax_t bytes) {
    if (bytes >= (1ULL << 30) && bytes % (1ULL << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (1ULL << 20) && bytes % (1ULL << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool readWholeFile(const std::filesystem::path& path, std::string& text, std::string& reason,
                   std::uintmax_t maxBytes) {
    text.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::size_t n;
    bool failed = false;
    try {
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            if (text.size() + n > maxBytes) {
                std::fclose(f);
                reason = "holds more than " + byteSize(maxBytes) +
                         ", the most this input may hold (a device or a file without end?)";
                text.clear();
                return false;
            }
            text.append(buf, n);
        }
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        reason = "out of memory after reading " + std::to_string(text.size()) + " bytes of it";
        std::string().swap(text);
        return false;
    }
    failed = std::ferror(f) != 0;
    const int savedErrno = errno;
    std::fclose(f);
    if (failed) reason = std::strerror(savedErrno);
    return !failed;
}

bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    return true;
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(temporary_.c_str());
        if (hook_ != nullptr) hook_->gone(temporary_);
    }
}

std::filesystem::path temporaryNameFor(const std::filesystem::path& target) {
    // Shared by the files that runs in several threads open at once.
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::string suffix(1, '.');
    suffix.append(std::to_string(::getpid()))
        .append(".")
        .append(std::to_string((now + counter.fetch_add(1, std::memory_order_relaxed)) %
                               1000000007ULL))
        .append(".tmp");
    std::filesystem::path name = target;
    name += suffix;
    return name;
}

bool processAlive(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

FileHolder fileHolder(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return FileHolder::unknown;
    // A shared lock: it is refused while the owner holds its exclusive one,
    // and it needs only read access (a network file system grants a
    // reading lock on a file opened for reading).
    FileHolder holder = FileHolder::free;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        holder = errno == EWOULDBLOCK ? FileHolder::held : FileHolder::unknown;
    ::close(fd);  // releases the shared lock, if it was taken
    return holder;
}

void holdFile(int fd) { (void)::flock(fd, LOCK_EX | LOCK_NB); }

long temporaryOwner(std::string_view name, std::string_view base) {
    // <base>.<pid>.<number>.tmp
    constexpr std::string_view kTail = ".tmp";
    if (name.size() <= base.size() + kTail.size() + 4 || !name.starts_with(base) ||
        name[base.size()] != '.' || !name.ends_with(kTail))
        return 0;
    const std::string_view middle =
        name.substr(base.size() + 1, name.size() - base.size() - 1 - kTail.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == middle.size()) return 0;
    const std::string_view pid = middle.substr(0, dot);
    const std::string_view number = middle.substr(dot + 1);
    if (pid.find_first_not_of("0123456789") != std::string_view::npos || pid.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return std::stol(std::string(pid));
}

int removeStaleTemporaries(const std::filesystem::path& dir,
                           const std::function<bool(std::string_view base)>& ours) {
    std::error_code ec;
    const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : dir;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return 0;
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".tmp")) continue;
        // The base is the name up to the pid: two dots before the end.
        const std::size_t last = name.rfind('.', name.size() - 5);
        if (last == std::string::npos || last == 0) continue;
        const std::size_t pidDot = name.rfind('.', last - 1);
        if (pidDot == std::string::npos || pidDot == 0) continue;
        const std::string_view base = std::string_view(name).substr(0, pidDot);
        const long owner = temporaryOwner(name, base);
        if (owner == 0 || !ours(base)) continue;
        const FileHolder holder = fileHolder(entry.path());
        // A pid seen alive here may be the writer's (kept), or another's that
        // took the number of a writer that ended; this process's own pid is
        // not proof (pid 1 of a container killed at once, started again), but
        // only where the lock can tell.
        const bool otherLiveProcess =
            processAlive(owner) && (owner != ::getpid() || holder != FileHolder::free);
        if (holder == FileHolder::held || otherLiveProcess) continue;
        if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

bool AtomicFile::open(const std::filesystem::path& target, std::string& reason) {
    target_ = target;
    error_ = 0;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary_ = temporaryNameFor(target);
        // The hook hears of the name before the file exists, so that an
        // interrupt at any moment finds every file there is to remove.
        if (hook_ != nullptr) hook_->created(temporary_);
        file_ = std::fopen(temporary_.c_str(), "wbx");
        if (file_ != nullptr) {
            holdFile(::fileno(file_));
            std::setvbuf(file_, nullptr, _IONBF, 0);
            return true;
        }
        const int openError = errno;
        if (hook_ != nullptr) hook_->gone(temporary_);
        errno = openError;
        if (errno != EEXIST) break;
    }
    reason = std::strerror(errno);
    return false;
}

bool AtomicFile::write(const char* data, std::size_t n) {
    if (error_ != 0) return false;
    if (std::fwrite(data, 1, n, file_) != n) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool AtomicFile::write(std::span<const std::string_view> pieces) {
    if (error_ != 0) return false;
    // Nothing is buffered (the file is unbuffered), so the descriptor takes
    // the pieces in order.
    const int fd = ::fileno(file_);
    std::array<iovec, 1024> vec;  // IOV_MAX on Linux
    std::size_t next = 0;         // the first piece not handed to the system
    std::size_t count = 0;        // pieces in vec
    while (next < pieces.size() || count > 0) {
        while (count < vec.size() && next < pieces.size()) {
            const std::string_view piece = pieces[next++];
            vec[count++] = {const_cast<char*>(piece.data()), piece.size()};
        }
        const ssize_t done = ::writev(fd, vec.data(), static_cast<int>(count));
        if (done < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        // Drops what was written, keeping the rest of a piece written in part.
        auto left = static_cast<std::size_t>(done);
        std::size_t first = 0;
        while (first < count && left >= vec[first].iov_len) left -= vec[first++].iov_len;
        if (first < count) {
            vec[first].iov_base = static_cast<char*>(vec[first].iov_base) + left;
            vec[first].iov_len -= left;
        }
        std::copy(vec.begin() + static_cast<std::ptrdiff_t>(first),
                  vec.begin() + static_cast<std::ptrdiff_t>(count), vec.begin());
        count -= first;
        if (done == 0 && count > 0) {
            error_ = EIO;
            return false;
        }
    }
    return true;
}

bool AtomicFile::commit(std::string& reason) {
    int error = error_;
    if (std::fclose(file_) != 0 && error == 0) error = errno;
    file_ = nullptr;
    if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
        reason = std::strerror(error);
        std::remove(temporary_.c_str());
    }
    if (hook_ != nullptr) hook_->gone(temporary_);
    return error == 0;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::string& reason, TemporaryFileHook* hook) {
    const std::string name = path.filename().string();
    removeStaleTemporaries(path.parent_path(), [&name](std::string_view base) { return base == name; });
    AtomicFile out(hook);
    if (!out.open(path, reason)) return false;
    out.write(text.data(), text.size());
    return out.commit(reason);
}

}  // namespace rainseries
