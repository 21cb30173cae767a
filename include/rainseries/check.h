// Checking generated series: against the model that made them (expected
// values, tests and bounds) and against an observed record (statistic by
// statistic, over blocks as long as the record).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rainseries/config.h"
#include "rainseries/fit.h"
#include "rainseries/observers.h"
#include "rainseries/record.h"
#include "rainseries/station.h"

namespace rainseries {

// The series of a check: files (read after the model's parameters, in the
// order of their paths as text, whatever the order given, so that the report
// does not depend on it) and series in memory (named "series 0", "series 1",
// ... in the report, after the files). Statistics that relate days or years
// are computed within each series, never across two.
struct CheckSeries {
    std::vector<std::filesystem::path> files{};
    std::vector<std::vector<float>> arrays{};  // 365 values per year, whole years
    // The series index of arrays[0] (Ensemble::firstIndex); the next arrays
    // follow it. A file's index is the one its name carries.
    int firstIndex = 0;
};

// How the report describes the station of a check.
enum class StationOrigin {
    none,         // no station: scale factor 1.0, no class table
    menuNumber,   // a catalogue menu number
    stationFile,  // a station file
    seriesNames,  // the catalogue code that the series files' names carry
};

struct CheckOptions {
    bool model = true;  // check against the station's model
    StationOrigin origin = StationOrigin::none;
    std::string stationFile{};  // with StationOrigin::stationFile: as given
    // How the report names the model's parameters; empty: the parameter file
    // as given, or "the markov model of station file '<stationFile>'".
    std::string modelName{};
    // An observed record to compare with: held (not owned; may be null), or
    // read from `observedFile` as `observedReading` says once the series are
    // read (its warnings to `warnings`); the name the report gives it (empty:
    // the file as given) and its wet-day threshold (mm).
    const DailyRecord* observed = nullptr;
    std::filesystem::path observedFile{};
    RecordOptions observedReading{};
    std::string observedName{};
    double threshold = 0.1;
    // Compare with the record without the months and temperatures its
    // quality control flags (withoutFlagged), as a fit with dropFlagged is
    // made; the report says what was dropped. Without a record: refused.
    bool dropFlagged = false;
    // The seed of the run that made the series. With a station that has a
    // weather model and a record with temperature or radiation columns, the
    // comparison gains their rows: the series' weather is generated as their
    // run wrote it (from this seed and each series' index); without a seed,
    // or with a series file whose name carries no index, the report says why
    // the rows are left out.
    std::optional<std::uint64_t> seed{};
    // Warnings on the parameters (implausible values, years beyond the
    // classes) go here (may be null).
    Diagnostics* warnings = nullptr;
    // Asked now and then while model years are simulated whether to stop
    // (stopRequested; may be null): a yes ends the check with Error (stopped).
    RunObserver* observer = nullptr;
};

// One row of a report: a statistic with its verdict.
struct CheckRow {
    bool observedPart = false;  // a row of the observed comparison (else of the model check)
    std::string group{};          // "wet-day share", "annual", "spells", ... / "monthly", "persistence", ..., "temperature", "radiation"
    std::string name{};           // as the report's verdict lines name it
    std::string verdict{};        // "ok", "OFF", "weak" (observed rows) or "-" (untested)
    double generated = 0;       // the series' value (observed rows: mean over blocks); NaN: none
    // Model rows.
    double expected = 0;  // NaN when the model gives none
    double p = -1;        // two-sided p-value; -1 for a bound or no test
    bool test = false;
    bool bound = false;
    std::string why{};  // the reason when untested
    int month = 0;    // 1 ... 12 for monthly rows (of the model part, and the observed temperature and radiation rows), else 0
    long spells = -1;  // spell rows: spells that start in the season; -1 for others
    std::string season{};
    std::optional<std::pair<double, double>> range{};  // longest-spell rows: the 99% range
    // Observed rows.
    std::string unit{};
    double observed = 0, sd = 0, low = 0, high = 0, z = 0;  // NaN where undefined
    long blocks = 0;
    bool heldByFit = false;  // the model holds it by construction after a fit to the record
};

struct CheckModelSummary {
    int tests = 0;
    int bounds = 0;
    double level = 0.01;
    long years = 0;
    std::vector<long> fileYears{};
    std::string station{};  // the report's description of the station
    bool selected = false;
    long referenceYears = 0;
    std::vector<std::string> off{};
};

struct CheckObservedSummary {
    long recordYears = 0, completeYears = 0, missingDays = 0, generatedYears = 0, blocks = 0,
         unusedYears = 0;
    double threshold = 0.1;
    std::string season{};  // the record's wettest four months, "Dec-Mar"
    // The OFF and weak rows' names, the temperature and radiation rows' after
    // the rain's.
    std::vector<std::string> off{}, weak{};
    // Temperature and radiation rows (0 without them), and the lines saying why
    // rows are left out.
    long weatherRows = 0;
    std::vector<std::string> weatherNotes{};
};

// What a check found: rows as data, and what the text and pictures show.
struct CheckReport {
    std::vector<CheckRow> rows{};  // the model part first
    std::optional<CheckModelSummary> model{};
    std::optional<CheckObservedSummary> observed{};
    std::vector<std::string> off{};  // every OFF row's name
    bool passed() const { return off.empty(); }

    // What the renderers need; not for callers.
    std::shared_ptr<const struct CheckDetails> details{};
};

// Checks `series` against `station`'s model and, with a record, against the
// record. Reads the parameter file (a classic model without months held),
// then the series files, warns of the parameters, then reads the record.
// Throws Error: notFound or unreadable when a file cannot be read, invalid
// (naming file, line, value) when one cannot be used, when no series is
// given, when there is nothing to check, for dropFlagged without a record
// (before any file is read), or when the series are too few years for the
// observed comparison.
CheckReport check(const CheckSeries& series, const Station& station,
                  const CheckOptions& options = {});

// The report as rainseries-check prints it. Never fails.
std::string reportText(const CheckReport& report);
// The report as pictures: an SVG document, or an HTML page holding the text
// and the pictures. Self-contained. Never fail.
std::string reportSvg(const CheckReport& report);
std::string reportHtml(const CheckReport& report);

// Writes the report's pictures to `path`: an HTML page (reportHtml) for a name
// ending in .html, an SVG document (reportSvg) for one ending in .svg; whole
// or not at all, the temporary file told to `hook` (may be null). Throws
// Error: invalid for another name, notWritten ("report '<path>' not written:
// <reason>") when it cannot be written.
void saveReport(const CheckReport& report, const std::filesystem::path& path,
                TemporaryFileHook* hook = nullptr);

// The catalogue station whose code every one of `files` carries in its name
// (<code>_<index>_rain.txt), or none. Never fails.
std::optional<Station> catalogueStationOfSeriesNames(const std::vector<std::filesystem::path>& files);

}  // namespace rainseries
