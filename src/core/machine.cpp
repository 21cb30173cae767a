#include "core/machine.h"

#include <sys/statvfs.h>

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <utility>

namespace rainseries {

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

namespace {

// The whole pages of [begin, begin + bytes): their start and length, or a
// length of 0.
std::pair<void*, std::size_t> wholePages(const void* begin, std::size_t bytes) {
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pageSize <= 0 || begin == nullptr) return {nullptr, 0};
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end <= first) return {nullptr, 0};
    // The advice leaves the contents as they are, so the constness may go.
    char* const base = const_cast<char*>(static_cast<const char*>(begin));
    return {base + (first - start), end - first};
}

// Gives the system `advice` on the whole pages of the range; declined advice
// changes nothing but the speed. The advice given here leaves the contents as
// they are, so the range may be const.
void advise(const void* begin, std::size_t bytes, int advice) {
    const auto [first, length] = wholePages(begin, bytes);
    if (length != 0) static_cast<void>(madvise(first, length, advice));
}

}  // namespace

void adviseHugePages(const void* begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    advise(begin, bytes, MADV_HUGEPAGE);
#else
    static_cast<void>(begin);
    static_cast<void>(bytes);
#endif
}

void populatePages(const void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    advise(begin, bytes, MADV_POPULATE_WRITE);
#else
    static_cast<void>(begin);
    static_cast<void>(bytes);
#endif
}

std::optional<std::uint64_t> freeBytes(const std::filesystem::path& folder) {
    struct statvfs fs {};
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    if (::statvfs(where.c_str(), &fs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

}  // namespace rainseries
