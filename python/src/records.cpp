// Observed records read and checked: check_record(), and the reading that
// fit_observed() and check() share (records.h).
#include "records.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "rainseries/rainseries.h"

namespace rainseries::python {
namespace {

// The match is exact, so "CSV" is refused. No return is needed at the end because raise never
// comes back.
RecordFormat recordFormatOf(const std::string& format) {
    if (format == "auto") return RecordFormat::automatic;
    if (format == "csv") return RecordFormat::csv;
    if (format == "series") return RecordFormat::series;
    raise(PyExc_ValueError,
          "format: \"auto\", \"csv\" or \"series\", not '" + format.substr(0, 40) + "'");
}

// `v` as "%.6g" writes it.
std::string general(double v) {
    // Six significant digits, a sign and an exponent take well under 32 characters, so no value is
    // cut short: 0.1 gives "0.1" and 1234567 gives "1.23457e+06".
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Quality control of the record at `path`: its flags as dicts.
py::dict checkRecordFile(const std::filesystem::path& path, double threshold,
                         const std::string& format, const std::optional<std::string>& dateColumn,
                         const std::optional<std::string>& valueColumn,
                         const std::vector<std::string>& missing,
                         const std::optional<std::string>& units,
                         const std::optional<std::string>& temperatureUnits) {
    // Checked first, so that a bad threshold is told before the file is read.
    checkThreshold(threshold);
    const DailyRecord record = readRecordFile(
        path, recordOptionsOf(format, dateColumn, valueColumn, missing, units, temperatureUnits));
    QualityOptions options;
    options.threshold = threshold;
    QualityReport report;
    {
        // The check works on C++ data alone, so the lock can be let go. The inner block gives it
        // back at its closing brace, before the first Python list or dict is made below.
        py::gil_scoped_release released;
        report = checkRecord(record, options);
    }
    // Holds `report` by reference and reads its `dated`, so it may be used only after checkRecord
    // has filled the report. It serves both the months of one flag and those of the whole report.
    const auto monthList = [&](const std::vector<RecordMonth>& months) {
        py::list out;
        for (const RecordMonth& m : months) out.append(recordMonthText(m, report.dated));
        return out;
    };
    py::list flags;
    for (const QualityFlag& f : report.flags) {
        py::dict flag;
        flag["issue"] = qualityIssueName(f.issue);
        flag["first"] = f.first;
        flag["last"] = f.last;
        flag["months"] = monthList(f.months);
        // A chance that is not a number becomes None, which a Python caller can test for simply,
        // while NaN does not even equal itself. Both branches are wrapped as py::object because
        // the conditional needs one common type.
        flag["chance"] =
            std::isnan(f.chance) ? py::object(py::none()) : py::object(py::float_(f.chance));
        flag["evidence"] = f.evidence;
        flags.append(flag);
    }
    py::dict out;
    out["read"] = recordLayoutText(record);
    out["flags"] = flags;
    out["months"] = monthList(report.months);
    out["temperatures"] = report.temperatures;
    out["text"] = qualityText(report);
    return out;
}

}  // namespace

// Turns the keywords into options without opening the file. The format is checked first, then
// units, then temperature units, and the first bad one raises, so a call with several mistakes
// hears of one at a time.
RecordOptions recordOptionsOf(const std::string& format,
                              const std::optional<std::string>& dateColumn,
                              const std::optional<std::string>& valueColumn,
                              const std::vector<std::string>& missing,
                              const std::optional<std::string>& units,
                              const std::optional<std::string>& temperatureUnits,
                              const char* prefix) {
    RecordOptions options;
    options.format = recordFormatOf(format);
    // A column that was not given and one given as "" both end as an empty string, so the reader
    // cannot tell them apart.
    options.dateColumn = dateColumn.value_or("");
    options.valueColumn = valueColumn.value_or("");
    options.missing = missing;
    // When None, the field keeps the default of RecordOptions. The spelling must match exactly:
    // "MM" is refused.
    if (units) {
        if (*units == "mm")
            options.units = RecordUnits::mm;
        else if (*units == "cm")
            options.units = RecordUnits::cm;
        else if (*units == "in")
            options.units = RecordUnits::in;
        else
            raise(PyExc_ValueError, std::string(prefix) + "units: \"mm\", \"cm\" or \"in\", not '" +
                                        units->substr(0, 40) + "'");
    }
    // Same rule as for units: None keeps the default, and a lower-case "c" is refused. With a
    // prefix of "observed_" the message starts with "observed_temperature_units:", the keyword as
    // that caller wrote it.
    if (temperatureUnits) {
        if (*temperatureUnits == "C")
            options.temperatureUnits = TemperatureUnits::celsius;
        else if (*temperatureUnits == "F")
            options.temperatureUnits = TemperatureUnits::fahrenheit;
        else if (*temperatureUnits == "K")
            options.temperatureUnits = TemperatureUnits::kelvin;
        else
            raise(PyExc_ValueError, std::string(prefix) +
                                        "temperature_units: \"C\", \"F\" or \"K\", not '" +
                                        temperatureUnits->substr(0, 40) + "'");
    }
    return options;
}

DailyRecord readRecordFile(const std::filesystem::path& path, const RecordOptions& options) {
    DailyRecord record;
    CollectingDiagnostics warnings;
    // The lambda fills `record` and `warnings`, which live out here, and touches no Python object.
    // The lock is back by the time withoutLock returns, as both raiseError and warnAll need it.
    const std::optional<Error> error =
        withoutLock([&] { record = readRecord(path, options, &warnings); });
    // A failed read raises here, so warnings collected before the failure are not passed on.
    if (error) raiseError(*error);
    warnAll(warnings);
    return record;
}

void checkThreshold(double threshold) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with 0 and negative numbers. Infinity is above 0 and needs the second test.
    if (!(threshold > 0.0) || !std::isfinite(threshold))
        raise(PyExc_ValueError,
              "threshold: the wet-day threshold must be a positive number of mm, not " +
                  general(threshold));
}

// Declared with its documentation in rainseries/_fitting.py, in the same signature.
void bindRecords(py::module_& m) {
    // The names follow the parameter order of checkRecordFile, since pybind11 pairs them by
    // position. The `missing` default is an empty list, not None, as that parameter is not an
    // optional.
    m.def("check_record", &checkRecordFile, py::arg("path"), py::kw_only(),
          py::arg("threshold") = 0.1, py::arg("format") = "auto",
          py::arg("date_column") = py::none(), py::arg("value_column") = py::none(),
          py::arg("missing") = std::vector<std::string>{}, py::arg("units") = py::none(),
          py::arg("temperature_units") = py::none());
}

}  // namespace rainseries::python
