// The entry point of librainseries-netcdf.so, the only symbol it exports
// (everything else of it is hidden: netcdf_plugin.h).
#include <utility>

#include "output/netcdf_plugin.h"
#include "output/netcdf_series_writer.h"

namespace {

rainseries::SeriesWriter* makeWriter(const std::filesystem::path& dir,
                                     rainseries::NetcdfRunInfo&& info,
                                     rainseries::TemporaryFileHook* hook) {
    return new rainseries::NetcdfSeriesWriter(dir, std::move(info), hook);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const rainseries::NetcdfPlugin*
rainseriesNetcdfPlugin() {
    static const rainseries::NetcdfPlugin plugin{RAINSERIES_PLUGIN_BUILD, &makeWriter};
    return &plugin;
}
