#include "output/series_writers.h"

#include <algorithm>

#include "output/crop_weather_writer.h"
#include "output/csv_series_writer.h"
#include "output/netcdf_plugin.h"
#include "output/netcdf_plugin_loader.h"
#include "output/netcdf_series_writer.h"
#include "rainseries/error.h"

namespace rainseries {

std::string netcdfFileName(std::string_view code, int firstIndex, int series) {
    std::string name(code);
    if (firstIndex != 0)
        name.append("_")
            .append(std::to_string(firstIndex))
            .append("-")
            .append(std::to_string(firstIndex + std::max(series, 1) - 1));
    return name.append("_rain.nc");
}

bool netcdfAvailable(std::string* reason) {
    std::string why;
    const bool available = netcdfPlugin(why) != nullptr;
    if (!available && reason != nullptr) *reason = why;
    return available;
}

std::unique_ptr<SeriesWriter> makeSeriesWriter(SeriesFormat format, const Station& station,
                                               const SeriesWriterOptions& options) {
    switch (format) {
        case SeriesFormat::tsv:
            break;
        case SeriesFormat::csv:
            return std::make_unique<CsvSeriesWriter>(options.dir, options.hook, options.shape.seed,
                                                     options.dates);
        case SeriesFormat::apsim:
        case SeriesFormat::dssat:
            return std::make_unique<CropWeatherWriter>(
                format == SeriesFormat::apsim ? CropWeatherFormat::apsim : CropWeatherFormat::dssat,
                options.dir, options.hook, options.shape.seed, options.dates,
                options.program.empty() ? std::string("rainseries") : options.program);
        case SeriesFormat::netcdf: {
            std::string reason;
            const NetcdfPlugin* plugin = netcdfPlugin(reason);
            if (plugin == nullptr) throw Error(ErrorKind::invalid, reason);
            NetcdfRunInfo info;
            info.shape = options.shape;
            info.dates = options.dates;
            info.model = station.model;
            info.program = options.program;
            info.version = RAINSERIES_VERSION;
            info.commandLine = options.commandLine;
            info.scenarios = options.scenarios;
            return std::unique_ptr<SeriesWriter>(
                plugin->makeWriter(options.dir, std::move(info), options.hook));
        }
    }
    return std::make_unique<TextSeriesWriter>(options.dir, options.hook);
}

}  // namespace rainseries
