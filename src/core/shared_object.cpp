#include "core/shared_object.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace rainseries {

namespace {

// The loader's last reason, without the file name it starts with when that is
// `path` (the callers name the file themselves).
std::string loaderReason(const std::string& path) {
    const char* text = ::dlerror();
    std::string reason = text != nullptr ? text : "unknown reason";
    const std::string prefix = path + ": ";
    if (!path.empty() && reason.compare(0, prefix.size(), prefix) == 0)
        reason.erase(0, prefix.size());
    return reason;
}

// Why the ELF file at `path` cannot be mapped whole: the loader maps its
// segments from the file, and a segment that reaches beyond the end of a file
// cut short (an interrupted copy or install) ends the process with SIGBUS at
// the first touch instead of an error. Empty when the header and the program
// headers the file holds fit in it, and for a file that is no 64-bit ELF file
// (the loader says what is wrong with it).
std::string cutShort(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    Elf64_Ehdr header{};
    const bool whole = std::fread(&header, sizeof header, 1, f) == 1;
    std::uintmax_t reach = 0;
    if (whole && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        reach = header.e_phoff + std::uintmax_t{header.e_phnum} * sizeof(Elf64_Phdr);
        if (header.e_shoff != 0)
            reach = std::max<std::uintmax_t>(
                reach, header.e_shoff + std::uintmax_t{header.e_shnum} * header.e_shentsize);
        std::vector<Elf64_Phdr> segments(header.e_phnum);
        if (reach <= size && std::fseek(f, static_cast<long>(header.e_phoff), SEEK_SET) == 0 &&
            std::fread(segments.data(), sizeof(Elf64_Phdr), segments.size(), f) == segments.size())
            for (const Elf64_Phdr& segment : segments)
                if (segment.p_type == PT_LOAD)
                    reach = std::max<std::uintmax_t>(reach, segment.p_offset + segment.p_filesz);
    }
    std::fclose(f);
    if (reach <= size) return {};
    return "the file is cut short: it holds " + std::to_string(size) +
           " bytes and its parts reach to byte " + std::to_string(reach) +
           " (an interrupted copy or install?)";
}

}  // namespace

bool SharedObject::open(const std::filesystem::path& path, std::string& reason) {
    reason = cutShort(path);
    if (!reason.empty()) return false;
    ::dlerror();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        reason = loaderReason(path.string());
        return false;
    }
    return true;
}

void* SharedObject::symbol(const char* name, std::string& reason) const {
    if (handle_ == nullptr) {
        reason = "not loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) reason = loaderReason({});
    return address;
}

bool runningProgram(std::filesystem::path& program, std::string& reason) {
    std::error_code error;
    program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        reason = "the running program cannot be found (/proc/self/exe): " + error.message();
        return false;
    }
    return true;
}

}  // namespace rainseries
