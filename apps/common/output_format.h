// rainseries-batch's --format: the series format of its name, and the command
// line that a NetCDF file records.
#pragma once

#include <string>

#include "common/command_line.h"
#include "output/series_writers.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {

// The format named `name`, one of seriesFormatNames() (--format takes no
// other). Throws a usage error for netcdf when its writer cannot be loaded (a
// build without the NetCDF library, or its plugin missing or unusable),
// saying why.
inline SeriesFormat seriesFormat(const std::string& name) {
    const SeriesFormat format = seriesFormatFromName(name).value();
    std::string reason;
    if (format == SeriesFormat::netcdf && !netcdfAvailable(&reason))
        throw usageError("--format netcdf: " + reason);
    return format;
}

// The program's command line as one line, arguments with white space or
// quotes in single quotes.
inline std::string commandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i > 0) text += ' ';
        if (arg.empty() || arg.find_first_of(" \t\n'\"") != std::string::npos) {
            text += '\'';
            for (const char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
            text += '\'';
        } else {
            text += arg;
        }
    }
    return text;
}

}  // namespace rainseries::tools
