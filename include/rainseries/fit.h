// Fitting a station to an observed daily record, and to monthly normals with a
// target class table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rainseries/config.h"
#include "rainseries/observers.h"
#include "rainseries/quality.h"
#include "rainseries/record.h"
#include "rainseries/station.h"

namespace rainseries {

// Reads the record at `path` as `options` say (see RecordOptions; the
// reader's findings are in the record's layout, recordLayoutText describes
// them). Warnings (values that look like inches when no units were given) go
// to `warnings` (may be null). Throws Error: notFound or unreadable when it
// cannot be read ("<path>: cannot read: <reason>"), invalid naming the file,
// line, field and what was expected when it does not parse.
DailyRecord readRecord(const std::filesystem::path& path, const RecordOptions& options,
                       Diagnostics* warnings = nullptr);
// The same in `format`, with the other options at their defaults.
DailyRecord readRecord(const std::filesystem::path& path,
                       RecordFormat format = RecordFormat::automatic);

// What fit() makes.
struct FitOptions {
    // The model to fit: the alternative decides, its values are not used.
    DailyModel model = MarkovModel{};
    double threshold = 0.1;  // a day is wet when its amount is at least this, mm
    // The record's file: names the report and gives the defaults below (may be empty).
    std::filesystem::path recordFile{};
    // The station's code (1 to 32 letters, digits, '-', '_'); empty: the record
    // file's stem when that can be a code, else "station".
    std::string code{};
    std::string name{};     // the station's name; empty: the record file's stem
    bool classes = true;  // a class table from the record's complete years
    // Program's own model: unconstrained maximum likelihood (else the expected
    // monthly totals are held at the observed ones), and the parameter file's
    // first line (empty: one naming the record and threshold).
    bool plainMl = false;
    std::string title{};
    // Fit without the months that quality control flags (checkRecord at the
    // threshold above); the report says how many days were dropped.
    bool dropFlagged = false;
    // Asked now and then whether to stop (stopRequested; may be null): a yes
    // ends the markov model's fit with Error (stopped).
    RunObserver* observer = nullptr;
    // Where the station is (degrees north and east, metres), written to the
    // station. With a latitude, a record with maximum and minimum
    // temperature gets the weather model beside the rain (radiation from the
    // record, or estimated from the temperature range where it has none),
    // and the report compares record and simulation.
    std::optional<double> latitude{}, longitude{}, elevation{};
};

struct FitResult {
    Station station{};  // the fitted station, model and parameters held
    // The fit's report, as rainseries-fit prints it: how the record was read
    // (for a record read from a file), its quality control (qualityText), the
    // days and temperatures dropped with dropFlagged, then the model's fit.
    std::string report{};
    QualityReport quality{};  // quality control of the record as given
    long droppedDays = 0;     // observed days left out with dropFlagged
    long droppedTemperatures = 0;         // and Tmax and Tmin values
    std::vector<std::string> warnings{};  // the fit's warnings (months pooled, say)
    // Why the station has no class table although one was asked for (the
    // record has no complete year, or years of 1000 mm or more); empty otherwise.
    std::string noClassTable{};
};

// Fits options.model to `record` (without the months quality control flags,
// with dropFlagged). Throws Error: invalid for a code that cannot be a
// station's or a threshold that is not a positive number; failed (naming the
// reason) when the record cannot be fitted (too few years or wet days).
FitResult fit(const DailyRecord& record, const FitOptions& options);

// `years` candidate years of `station`'s model (no class table, no shuffle),
// simulated from a stream seeded with `seed`: years x 365 values. A classic
// model without months held reads its parameter file. Throws Error as
// generate() does for the parameter file.
std::vector<float> sampleYears(const Station& station, long years, std::uint64_t seed);

// The program's own model derived from monthly normals (total and wet days per
// month) and a class table of annual totals to aim at.
struct TargetFitOptions {
    std::filesystem::path normals{};       // twelve lines 'month total wetDays' ('#' comments)
    std::optional<ClassTable> table{};     // the table to aim at; none: `cv` is needed
    double cv = 0.0;                     // CV of annual totals to aim at, without a table
    double scale = 1.0;                  // the station's scale factor
    double mean = 0.0;                   // mean annual total to aim at, mm; 0: the table's or the normals'
    double threshold = 1.0;              // wet-day threshold of the normals, mm
    long years = 100000;                 // unconditioned years simulated for the report
    std::uint64_t seed = 1;              // their seed
    bool measure = true;                 // measure candidates per accepted year for the report
    std::string title{};                   // the parameter file's first line; empty: one naming the normals
};

struct TargetFitResult {
    ClassicModel model{};  // months held, with title and monthly totals
    std::string report{};  // as rainseries-fit target prints it
};

// Derives the program's own model from `options`. Throws Error: notFound,
// unreadable or invalid (naming the line) for a normals file that cannot be
// used, invalid without a table or cv, failed when no parameters can be derived.
TargetFitResult fitTarget(const TargetFitOptions& options);

}  // namespace rainseries
