// rainseries-fit: makes monthly parameter files for rainseries, from an observed
// daily record (subcommand `observed`) or from monthly normals and a target
// class table (subcommand `target`); `observed` writes a station file of the
// markov model for -o NAME.toml (of the program's own model with --model
// classic) and checks the fit against the record (--validate) on request. The
// work is done by the library (src/fitting, src/checking); this file reads the
// options, reports errors and writes the files.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/interrupts.h"
#include "common/observed_record.h"
#include "checking/observed_comparison.h"
#include "checking/observed_pictures.h"
#include "checking/observed_report_text.h"
#include "core/files.h"
#include "fitting/fit_output.h"
#include "fitting/markov_fit.h"
#include "fitting/normals.h"
#include "fitting/quota_measurement.h"
#include "fitting/record.h"
#include "fitting/record_fit.h"
#include "fitting/record_station.h"
#include "fitting/simulated_years.h"
#include "fitting/target_fit.h"
#include "fitting/target_fit_report.h"
#include "generation/class_table.h"
#include "generation/markov_model.h"
#include "generation/station_file.h"
#include "generation/random.h"
#include "generation/stations.h"
#include "generation/year_model.h"

namespace rainseries::tools {
namespace {

std::string where(const std::string& file, long line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

// Checks the first line and writes the file (its temporary file told to
// `cleanup`); throws a work error on failure.
void writeParams(const std::string& output, const std::string& header, const double (&totals)[12],
                 const MonthParams (&params)[12], InterruptCleanup& cleanup) {
    std::string problem;
    if (!writeParamFile(output, header, totals, params, &cleanup, problem))
        throw workError(problem);
    std::cout << "parameter file written: " << output << "\n";
}

// Seed of the sample that --validate generates: fixed, so the page is reproducible.
constexpr std::uint64_t kValidationSeed = 1;

// `years` candidate years of a fitted model, `year(row, stream)` simulating
// one, on the validation seed: the --validate sample.
template <class YearModel>
std::vector<float> validationSample(long years, YearModel&& year) {
    RandomStream st;
    st.seed(kValidationSeed);
    std::vector<float> generated(static_cast<std::size_t>(years) * kDaysPerYear);
    for (long y = 0; y < years; ++y) year(generated.data() + y * kDaysPerYear, st);
    return generated;
}

// --validate: the `generated` years of the fitted model against the record,
// written as OUTPUT-validation.html beside OUTPUT (the file the fit wrote).
void writeValidation(const DailyRecord& record, const std::vector<float>& generated,
                     double threshold, const std::string& input, const std::string& output,
                     InterruptCleanup& cleanup) {
    const long years = static_cast<long>(generated.size() / kDaysPerYear);
    ObservedComparison comparison;
    std::string problem;
    if (!compareWithObserved(record, generated, threshold, comparison, problem))
        throw workError("--validate: " + problem);
    const std::string name = std::filesystem::path(input).filename().string();
    const std::string text = observedReportText(comparison, name);
    std::filesystem::path page = output;
    page.replace_extension();
    page += "-validation.html";
    if (!writeFileAtomically(page, observedHtml(comparison, name, text), problem, &cleanup))
        throw workError(page.string() + ": cannot write: " + problem);
    std::cout << "validation: " << years << " years of the fitted model (seed " << kValidationSeed
              << ") in " << comparison.blocks << " blocks: " << comparison.offList.size()
              << " OFF, " << comparison.weakList.size() << " weak of " << kObsStatistics
              << " statistics\n";
    for (const std::string& n : comparison.offList) std::cout << "  OFF: " << n << "\n";
    std::cout << "validation report written: " << page.string() << "\n";
}

// What `observed -o` writes: a parameter file alone, or a station file
// NAME.toml with its parameter file NAME.txt beside it.
struct ObservedOutput {
    std::string params;   // the parameter file
    std::string station;  // the station file; empty for a parameter file alone
    std::string code;     // the station's code: NAME
    std::string name;     // the station's name; empty: from the record's file name
    bool classes = true;  // a class table from the record's complete years
};

// Reads -o, --name and --no-classes into what to write; throws a usage error
// when they do not fit together or NAME cannot be a station's code.
ObservedOutput observedOutput(const std::string& output, const CLI::Option& nameOption,
                              const std::string& name, bool noClasses) {
    ObservedOutput o;
    const std::filesystem::path path(output);
    if (path.extension() != ".toml") {
        if (nameOption.count() > 0 || noClasses)
            throw usageError("--name and --no-classes describe a station file: give -o NAME.toml");
        o.params = output;
        return o;
    }
    o.station = output;
    o.code = path.stem().string();
    if (!isStationCode(o.code))
        throw usageError("-o " + rainseries::quoted(output, 200) + ": the station file's name " +
                         "gives the station's code, which must be 1 to 32 letters, digits, '-' "
                         "or '_', not " + rainseries::quoted(o.code));
    if (nameOption.count() > 0 && name.empty()) throw usageError("--name must not be empty");
    o.name = name;
    o.classes = !noClasses;
    o.params = paramsBesideStationFile(path).string();
    return o;
}

// Writes the station file of `o` for the fitted `record`; throws a work error
// when it cannot be written.
void writeStation(const ObservedOutput& o, const std::string& input, const DailyRecord& record,
                  const AnnualStats& annual, InterruptCleanup& cleanup, Diagnostics& diagnostics) {
    std::string why;
    const Station station =
        recordStation(record, annual, o.code, fittedStationName(o.name, input), o.classes, why);
    if (!why.empty())
        diagnostics.warning(o.station + ": no class table (annual totals are not checked): " + why);
    const std::string paramsName = std::filesystem::path(o.params).filename().string();
    std::string problem;
    if (!writeClassicStationFile(o.station, station, paramsName, &cleanup, problem))
        throw workError(problem);
    std::cout << "station file written: " << o.station << "\n";
}

int runObserved(const std::string& input, const ObservedOutput& output, const FitOptions& options,
                const std::string& format, std::string title, long validateYears,
                InterruptCleanup& cleanup, Diagnostics& diagnostics) {
    const DailyRecord record = readObservedRecord(input, format);
    RecordFit fit;
    std::string why;
    if (!fitRecord(record, options, fit, why)) throw workError(input + ": " + why);
    for (const std::string& w : fit.warnings)
        diagnostics.warning(std::string(input).append(": ").append(w));
    const std::string name = std::filesystem::path(input).filename().string();
    std::cout << fitReport(record, fit, options, name);
    if (title.empty()) title = fittedParamsTitle(record, name, options.threshold);
    double totals[12];
    MonthParams params[12];
    for (int m = 0; m < 12; ++m) {
        totals[m] = fit.months[m].meanTotal;
        params[m] = fit.months[m].params;
    }
    writeParams(output.params, title, totals, params, cleanup);
    if (!output.station.empty())
        writeStation(output, input, record, fit.annual, cleanup, diagnostics);
    if (validateYears > 0)
        writeValidation(record,
                        validationSample(validateYears,
                                         [&params](float* row, RandomStream& st) {
                                             generateYear(params, 1.0f, row, st);
                                         }),
                        options.threshold, input, output.params, cleanup);
    return 0;
}

// Fits the markov model to the record at `input` and writes the station file
// of `o` (its name and class table as for the program's own model).
int runMarkov(const std::string& input, const ObservedOutput& o, double threshold,
              const std::string& format, long validateYears, InterruptCleanup& cleanup,
              Diagnostics& diagnostics) {
    const DailyRecord record = readObservedRecord(input, format);
    MarkovFitOptions options;
    options.threshold = threshold;
    MarkovFit fit;
    std::string why;
    if (!fitMarkov(record, options, fit, why)) throw workError(input + ": " + why);
    std::cout << markovFitReport(fit);
    const Station station = recordStation(record, annualStats(record), o.code,
                                          fittedStationName(o.name, input), o.classes, why);
    if (!why.empty())
        diagnostics.warning(o.station + ": no class table (annual totals are not checked): " + why);
    std::string problem;
    if (!writeMarkovStationFile(o.station, station, fit.params, &cleanup, problem))
        throw workError(problem);
    std::cout << "station file written: " << o.station << "\n";
    if (validateYears > 0)
        writeValidation(record,
                        validationSample(validateYears,
                                         [&fit](float* row, RandomStream& st) {
                                             generateMarkovYear(fit.params, 1.0f, row, st);
                                         }),
                        threshold, input, o.station, cleanup);
    return 0;
}

struct TargetOptions {
    std::string normals, output, table, title;
    int station = -1;
    double cv = 0.0, scale = 0.0, mean = 0.0, threshold = 1.0;
    long years = 100000;
    std::uint64_t seed = 1;
    bool measure = true;
};

int runTarget(const TargetOptions& o, InterruptCleanup& cleanup) {
    std::string text, reason;
    if (!readWholeFile(o.normals, text, reason))
        throw usageError(o.normals + ": cannot read: " + reason);
    DeriveTarget target;
    long line = 0;
    if (!parseNormals(text, target.normals, line, reason))
        throw usageError(where(o.normals, line) + ": " + reason);
    const ClassTable* table = nullptr;
    ClassTable parsed;
    if (!o.table.empty()) {
        if (!parseClassTable(o.table, parsed, reason)) throw usageError("--table: " + reason);
        table = &parsed;
    }
    target.scale = 1.0;
    if (o.station >= 0) {
        const Station& station = catalogueStation(o.station);
        if (table == nullptr) table = &station.classes;
        target.scale = static_cast<double>(station.scale);
    }
    if (o.scale > 0.0) target.scale = o.scale;
    if (table != nullptr && table->checksNothing()) table = nullptr;
    if (table == nullptr && !(o.cv > 0.0))
        throw usageError(
            "no class table to aim at (the station checks no annual distribution, or "
            "neither --station nor --table was given): give --cv");
    target.hasTable = table != nullptr;
    if (table != nullptr) target.table = *table;
    target.cv = o.cv;
    target.mean = o.mean;
    target.threshold = o.threshold;

    DeriveResult result;
    if (!deriveParams(target, result, reason)) throw workError(o.normals + ": " + reason);
    const auto scale = static_cast<float>(target.scale);
    const SimulatedYears sim = simulateYears(result.params, scale, o.years, o.seed);
    const CandidateMeasurement measured =
        o.measure ? measureCandidates(result.params, scale, quotaTable(target), sim.shares, o.seed)
                  : CandidateMeasurement{};
    std::cout << deriveReport(target, result, sim, o.years, o.seed, measured);
    std::string title = o.title;
    if (title.empty()) {
        title = paramFileTitle("Derived by rainseries-fit from monthly normals (",
                               std::filesystem::path(o.normals).filename().string(),
                               ") and a class table; not observed data");
    }
    writeParams(o.output, title, result.monthlyTotals, result.params, cleanup);
    return 0;
}

int fitMain(int argc, char** argv, Diagnostics& diagnostics) {
    CLI::App app{
        "rainseries-fit: monthly parameter files for rainseries, from observed daily "
        "rainfall or from monthly normals and a target class table"};
    app.require_subcommand(1);

    std::string input, output, format = "auto", title;
    FitOptions fitOptions;
    bool plain = false;
    CLI::App* observed = app.add_subcommand(
        "observed", "fit the daily model to an observed record by maximum likelihood");
    observed
        ->add_option("record", input,
                     "observed daily rainfall: CSV of date,value lines or a series file")
        ->required();
    observed
        ->add_option("-o,--output", output,
                     "parameter file to write; NAME.toml: a station file (code NAME) and its "
                     "parameter file NAME.txt beside it")
        ->required();
    observed->add_option("--threshold", fitOptions.threshold, "wet-day threshold, mm")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    observed->add_option("--format", format, "input format")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "csv", "series"}));
    observed->add_flag("--plain-ml", plain,
                       "unconstrained maximum likelihood (do not hold the expected monthly "
                       "total at the observed one)");
    observed->add_option("--title", title, "first line of the parameter file");
    std::string stationName;
    bool noClasses = false;
    CLI::Option* nameOption = observed->add_option(
        "--name", stationName,
        "with -o NAME.toml: the station's name (default: the record's file name)");
    observed->add_flag("--no-classes", noClasses,
                       "with -o NAME.toml: leave the class table out (annual totals are not "
                       "checked)");
    bool validate = false;
    long validateYears = 2000;
    observed->add_flag("--validate", validate,
                       "generate a fixed-seed sample of the fitted model and write "
                       "OUTPUT-validation.html: the record against it, statistic by statistic");
    observed->add_option("--validate-years", validateYears, "years of the --validate sample")
        ->capture_default_str()
        ->check(CLI::Range(2L, 1000000L));
    std::string model = "auto";
    observed
        ->add_option("--model", model,
                     "daily model: markov (a station file) or classic (a parameter file); "
                     "auto: markov for an output ending in .toml")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "markov", "classic"}));

    TargetOptions t;
    CLI::App* target = app.add_subcommand(
        "target", "derive parameters from monthly normals and a target class table");
    target
        ->add_option("normals", t.normals,
                     "normals file: twelve lines 'month total wetDays' ('#' comments)")
        ->required();
    target->add_option("-o,--output", t.output, "parameter file to write")->required();
    target
        ->add_option("--station", t.station,
                     "catalogue entry whose class table and scale factor to use (1-17; 0: "
                     "the fallback)")
        ->check(CLI::Range(0, 17));
    target->add_option("--table", t.table, "ten class shares, comma-separated (<100 ... <1000)");
    target
        ->add_option("--cv", t.cv,
                     "coefficient of variation of annual totals to aim at, for a station "
                     "that checks no annual distribution")
        ->check(CLI::PositiveNumber);
    target->add_option("--scale", t.scale, "scale factor ra (default: the station's, else 1)")
        ->check(CLI::PositiveNumber);
    target
        ->add_option("--mean", t.mean,
                     "mean annual total to aim at, mm (default: the table's, else the "
                     "normals' sum)")
        ->check(CLI::PositiveNumber);
    target->add_option("--threshold", t.threshold, "wet-day threshold of the normals, mm")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    target->add_option("--years", t.years, "unconditioned years to simulate for the report")
        ->capture_default_str()
        ->check(CLI::Range(100000L, 100000000L));
    target->add_option("--seed", t.seed, "seed of the simulation")->capture_default_str();
    target->add_flag("!--no-measure", t.measure,
                     "skip measuring candidates per accepted year of 30- and 1000-year series");
    target->add_option("--title", t.title, "first line of the parameter file");

    if (!parseCommandLine(app, argc, argv)) return 0;
    std::string problem;
    for (const std::string* given : {&title, &t.title})
        if (!given->empty() && !checkParamFileHeader(*given, problem))
            throw usageError("--title: " + problem);
    // An interrupted fit leaves no temporary file behind.
    InterruptCleanup cleanup;
    installInterruptCleanup(cleanup);
    if (observed->parsed()) {
        fitOptions.keepMean = !plain;
        const ObservedOutput out = observedOutput(output, *nameOption, stationName, noClasses);
        const bool toml = !out.station.empty();
        if (model == "markov" && !toml)
            throw usageError("--model markov writes a station file: give -o NAME.toml");
        if (model == "markov" || (model == "auto" && toml)) {
            return runMarkov(input, out, fitOptions.threshold, format,
                             validate ? validateYears : 0, cleanup, diagnostics);
        }
        return runObserved(input, out, fitOptions, format, title, validate ? validateYears : 0,
                           cleanup, diagnostics);
    }
    t.title = t.title.empty() ? title : t.title;
    return runTarget(t, cleanup);
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-fit", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::fitMain(argc, argv, d);
    });
}
