#include "output/netcdf_plugin_loader.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/shared_object.h"
#include "output/netcdf_plugin.h"

namespace rainseries {

namespace {

struct Loaded {
    const NetcdfPlugin* plugin = nullptr;
    std::string reason;
};

#ifdef RAINSERIES_HAS_NETCDF

std::string inQuotes(const std::filesystem::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

Loaded load() {
    Loaded loaded;
    std::filesystem::path program;
    std::string why;
    if (!runningProgram(program, why)) {
        loaded.reason = "the NetCDF writer " + std::string(kNetcdfPluginFile) +
                        " cannot be looked for beside the program: " + why;
        return loaded;
    }
    const std::filesystem::path folder = program.parent_path();
    const std::filesystem::path places[] = {
        folder / kNetcdfPluginFile,
        (folder / RAINSERIES_PLUGIN_FROM_PROGRAM / kNetcdfPluginFile).lexically_normal()};
    const std::filesystem::path* file = nullptr;
    for (const std::filesystem::path& place : places) {
        std::error_code error;
        if (std::filesystem::exists(place, error)) {
            file = &place;
            break;
        }
    }
    if (file == nullptr) {
        loaded.reason = "the NetCDF writer is missing: neither " + inQuotes(places[0]) + " nor " +
                        inQuotes(places[1]) + " exists (it is built and installed with the programs)";
        return loaded;
    }
    static SharedObject object;  // loaded for the rest of the process
    if (!object.open(*file, why)) {
        loaded.reason = "the NetCDF writer " + inQuotes(*file) + " cannot be loaded: " + why;
        return loaded;
    }
    void* entry = object.symbol(kNetcdfPluginEntry, why);
    if (entry == nullptr) {
        loaded.reason =
            "the NetCDF writer " + inQuotes(*file) + " is not rainseries' NetCDF writer: " + why;
        return loaded;
    }
    const NetcdfPlugin* plugin = reinterpret_cast<NetcdfPluginEntry>(entry)();  // NOLINT: dlsym's
    const char* build = plugin != nullptr && plugin->build != nullptr ? plugin->build : "unknown";
    if (std::strcmp(build, RAINSERIES_PLUGIN_BUILD) != 0 || plugin->makeWriter == nullptr) {
        loaded.reason = "the NetCDF writer " + inQuotes(*file) +
                        " comes from another build of rainseries (" + build +
                        ", this program is " RAINSERIES_PLUGIN_BUILD
                        "): the program and the plugin must be built and installed together";
        return loaded;
    }
    loaded.plugin = plugin;
    return loaded;
}

#else

Loaded load() {
    return {nullptr,
            "this build has no NetCDF output (configure with -DRAINSERIES_NETCDF=ON and the "
            "NetCDF C library installed)"};
}

#endif

}  // namespace

const NetcdfPlugin* netcdfPlugin(std::string& reason) {
    static const Loaded loaded = load();
    if (loaded.plugin == nullptr) reason = loaded.reason;
    return loaded.plugin;
}

}  // namespace rainseries
