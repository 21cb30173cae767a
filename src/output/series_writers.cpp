#include "output/series_writers.h"

#include "output/crop_weather_writer.h"
#include "output/csv_series_writer.h"
#ifdef RAINSERIES_HAS_NETCDF
#include "output/netcdf_series_writer.h"
#endif

namespace rainseries {

bool netcdfAvailable() {
#ifdef RAINSERIES_HAS_NETCDF
    return true;
#else
    return false;
#endif
}

std::unique_ptr<SeriesWriter> makeSeriesWriter(SeriesFormat format, const Station& station,
                                               const SeriesWriterOptions& options) {
    switch (format) {
        case SeriesFormat::tsv:
            break;
        case SeriesFormat::csv:
            return std::make_unique<CsvSeriesWriter>(options.dir, options.hook, options.seed,
                                                     options.dates);
        case SeriesFormat::apsim:
        case SeriesFormat::dssat:
            return std::make_unique<CropWeatherWriter>(
                format == SeriesFormat::apsim ? CropWeatherFormat::apsim : CropWeatherFormat::dssat,
                options.dir, options.hook, options.seed, options.dates,
                options.program.empty() ? std::string("rainseries") : options.program);
        case SeriesFormat::netcdf: {
#ifdef RAINSERIES_HAS_NETCDF
            NetcdfRunInfo info;
            info.series = options.series;
            info.firstIndex = options.firstIndex;
            info.years = options.years;
            info.seed = options.seed;
            info.dates = options.dates;
            info.streams = options.streams;
            info.model = station.model;
            info.program = options.program;
            info.version = RAINSERIES_VERSION;
            info.commandLine = options.commandLine;
            info.scenarios = options.scenarios;
            return std::make_unique<NetcdfSeriesWriter>(options.dir, std::move(info), options.hook);
#else
            break;
#endif
        }
    }
    static_cast<void>(station);
    return std::make_unique<TextSeriesWriter>(options.dir, options.hook);
}

}  // namespace rainseries
