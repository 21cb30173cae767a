#include "core/shared_object.h"

#include <dlfcn.h>

#include <system_error>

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

}  // namespace

bool SharedObject::open(const std::filesystem::path& path, std::string& reason) {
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
