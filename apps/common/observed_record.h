// The options of an observed record on the command line, shared by
// rainseries-fit (observed, qc) and rainseries-check --observed: its format,
// columns, missing-value codes and units.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "rainseries/rainseries.h"

namespace rainseries::tools {

// The record format named `name` ("auto", "csv" or "series").
inline RecordFormat recordFormat(const std::string& name) {
    return name == "csv"      ? RecordFormat::csv
           : name == "series" ? RecordFormat::series
                              : RecordFormat::automatic;
}

// The record options as given on the command line.
struct RecordCommandLine {
    std::string format = "auto";
    std::string dateColumn, valueColumn, units, temperatureUnits;
    std::vector<std::string> missing;

    // Adds the options to `app`: the format as `formatOption`, the others as
    // --date-column, --value-column, --missing, --units and --temperature-units;
    // `of` ends each
    // description ("" or " of the --observed record").
    void add(CLI::App& app, const std::string& formatOption, const std::string& of) {
        app.add_option(formatOption, format,
                       "format of the record" + of +
                           ": csv (a date and a value per line, separated by a comma, "
                           "semicolon or tab), series (a year of 365 tab-separated values per "
                           "line) or auto")
            ->capture_default_str()
            ->check(CLI::IsMember({"auto", "csv", "series"}));
        app.add_option("--date-column", dateColumn,
                       "the date column" + of +
                           ": its name in the header line or its number (default: the column "
                           "named date, else the first holding a date)");
        app.add_option("--value-column", valueColumn,
                       "the rainfall column" + of +
                           ": its name in the header line or its number (default: the other of "
                           "two columns, else the one named prcp, precip, rain, rainfall, ...)");
        app.add_option("--missing", missing,
                       "a value that stands for a missing day" + of +
                           ", besides an empty field, NA, NaN, -99, -999 and -9999 (may be "
                           "given again)")
            ->allow_extra_args(false);
        app.add_option("--units", units,
                       "units of the values" + of +
                           " (default: mm, with a warning when they look like inches)")
            ->check(CLI::IsMember({"mm", "cm", "in"}));
        app.add_option("--temperature-units", temperatureUnits,
                       "units of the maximum and minimum temperature" + of +
                           ": C, F or K (default: those the columns' names give, tmax_f say, "
                           "else C; temperatures that no place has in them are refused)")
            ->check(CLI::IsMember({"C", "F", "K"}));
    }

    RecordOptions options() const {
        RecordOptions o;
        o.format = recordFormat(format);
        o.dateColumn = dateColumn;
        o.valueColumn = valueColumn;
        o.missing = missing;
        if (units == "mm") o.units = RecordUnits::mm;
        if (units == "cm") o.units = RecordUnits::cm;
        if (units == "in") o.units = RecordUnits::in;
        if (temperatureUnits == "C") o.temperatureUnits = TemperatureUnits::celsius;
        if (temperatureUnits == "F") o.temperatureUnits = TemperatureUnits::fahrenheit;
        if (temperatureUnits == "K") o.temperatureUnits = TemperatureUnits::kelvin;
        return o;
    }
};

}  // namespace rainseries::tools
