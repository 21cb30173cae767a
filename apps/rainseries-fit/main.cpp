// rainseries-fit: makes monthly parameter files for rainseries, from an observed
// daily record (subcommand `observed`; with -o NAME.toml a station file of the
// markov model) or from monthly normals and a target
// class table (subcommand `target`). The work is done by the library
// (src/fitting); this file reads the options, reports errors and writes the
// file.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "common/command_line.h"
#include "rainseries/core/files.h"
#include "rainseries/fitting/markov_fit.h"
#include "rainseries/fitting/normals.h"
#include "rainseries/fitting/quota_measurement.h"
#include "rainseries/fitting/record.h"
#include "rainseries/fitting/record_fit.h"
#include "rainseries/fitting/simulated_years.h"
#include "rainseries/fitting/target_fit.h"
#include "rainseries/fitting/target_fit_report.h"
#include "rainseries/generation/class_table.h"
#include "rainseries/generation/station_file.h"
#include "rainseries/generation/stations.h"

namespace rainseries::tools {
namespace {

std::string where(const std::string& file, long line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

// Checks the first line and writes the file; throws a work error on failure.
void writeParams(const std::string& output, const std::string& header, const double (&totals)[12],
                 const MonthParams (&params)[12]) {
    std::string text, problem;
    if (!formatParamFile(header, totals, params, text, problem))
        throw workError(output + ": " + problem);
    if (!writeFileAtomically(output, text, problem))
        throw workError(output + ": cannot write: " + problem);
    std::cout << "parameter file written: " << output << "\n";
}

int runObserved(const std::string& input, const std::string& output, const FitOptions& options,
                const std::string& format, std::string title, Diagnostics& diagnostics) {
    std::string text, reason;
    if (!readWholeFile(input, text, reason)) throw usageError(input + ": cannot read: " + reason);
    DailyRecord record;
    RecordProblem problem;
    const bool series = format == "series" || (format == "auto" && looksLikeSeriesText(text));
    if (!(series ? parseSeriesRecord(text, record, problem)
                 : parseCsvRecord(text, record, problem)))
        throw usageError(where(input, problem.line) + ": " + problem.reason);
    RecordFit fit;
    std::string why;
    if (!fitRecord(record, options, fit, why)) throw workError(input + ": " + why);
    for (const std::string& w : fit.warnings)
        diagnostics.warning(std::string(input).append(": ").append(w));
    const std::string name = std::filesystem::path(input).filename().string();
    std::cout << fitReport(record, fit, options, name);
    if (title.empty()) {
        std::ostringstream t;
        t << "Fitted by rainseries-fit from " << shortenMiddle(name, 40);
        if (record.fromCsv) t << " " << record.firstDate << ".." << record.lastDate;
        t << ", wet >= " << options.threshold << " mm";
        title = t.str();
    }
    double totals[12];
    MonthParams params[12];
    for (int m = 0; m < 12; ++m) {
        totals[m] = fit.months[m].meanTotal;
        params[m] = fit.months[m].params;
    }
    writeParams(output, title, totals, params);
    return 0;
}

// The markov model fitted to the record at `input`, written as a station file
// to `output` (code: its file name's stem).
int runMarkov(const std::string& input, const std::string& output, double threshold,
              const std::string& format) {
    std::string text, reason;
    if (!readWholeFile(input, text, reason)) throw usageError(input + ": cannot read: " + reason);
    DailyRecord record;
    RecordProblem problem;
    const bool series = format == "series" || (format == "auto" && looksLikeSeriesText(text));
    if (!(series ? parseSeriesRecord(text, record, problem)
                 : parseCsvRecord(text, record, problem)))
        throw usageError(where(input, problem.line) + ": " + problem.reason);
    MarkovFitOptions options;
    options.threshold = threshold;
    MarkovFit fit;
    std::string why;
    if (!fitMarkov(record, options, fit, why)) throw workError(input + ": " + why);
    std::cout << markovFitReport(fit);
    const std::string name = std::filesystem::path(input).filename().string();
    Station station;
    station.code = std::filesystem::path(output).stem().string();
    station.name = "fitted from " + name;
    station.classes = ClassTable::noCheck();
    station.source = "fitted by rainseries-fit from " + name;
    if (!writeFileAtomically(output, stationFileText(station, fit.params), why))
        throw workError(output + ": cannot write: " + why);
    std::cout << "station file written: " << output << "\n";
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

int runTarget(const TargetOptions& o) {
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
        title = "Derived by rainseries-fit from monthly normals (" +
                shortenMiddle(std::filesystem::path(o.normals).filename().string(), 30) +
                ") and a class table; not observed data";
    }
    writeParams(o.output, title, result.monthlyTotals, result.params);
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
    observed->add_option("-o,--output", output, "parameter file to write")->required();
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
    if (observed->parsed()) {
        fitOptions.keepMean = !plain;
        const bool toml = std::filesystem::path(output).extension() == ".toml";
        if (model == "markov" && !toml)
            throw usageError("--model markov writes a station file: give -o NAME.toml");
        if (model == "markov" || (model == "auto" && toml))
            return runMarkov(input, output, fitOptions.threshold, format);
        return runObserved(input, output, fitOptions, format, title, diagnostics);
    }
    t.title = t.title.empty() ? title : t.title;
    return runTarget(t);
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-fit", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::fitMain(argc, argv, d);
    });
}
