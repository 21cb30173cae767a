// The NetCDF writer as a plugin: librainseries-netcdf.so holds the writer and
// the NetCDF C library's dependencies (HDF5, curl, ...), and the library loads
// it only for a run that writes NetCDF, so that every other run starts with
// the C++ runtime alone. This is what the plugin and the library that loads it
// share.
#pragma once

#include <filesystem>

namespace rainseries {

class SeriesWriter;
class TemporaryFileHook;
struct NetcdfRunInfo;

// The plugin's file name, beside the programs in the build tree and in
// <libdir>/rainseries once installed.
inline constexpr const char* kNetcdfPluginFile = "librainseries-netcdf.so";

// The one symbol the plugin exports: a function (extern "C", no arguments)
// returning its NetcdfPlugin.
inline constexpr const char* kNetcdfPluginEntry = "rainseriesNetcdfPlugin";

// What the plugin offers. `build` comes first and is a C string, so that a
// plugin of any build can be asked which build it is before anything else of
// it is used: the writer crosses between the two as a C++ object, which only
// the same build of the same sources lays out alike.
struct NetcdfPlugin {
    const char* build;  // the build that made the plugin (kNetcdfPluginBuild)
    // A NetcdfSeriesWriter (netcdf_series_writer.h), owned by the caller.
    SeriesWriter* (*makeWriter)(const std::filesystem::path& dir, NetcdfRunInfo&& info,
                                TemporaryFileHook* hook);
};

using NetcdfPluginEntry = const NetcdfPlugin* (*)();

}  // namespace rainseries
