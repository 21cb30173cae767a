// rainseries-fit: makes monthly parameter files for rainseries, from an observed
// daily record (subcommand `observed`) or from monthly normals and a target
// class table (subcommand `target`), and checks the quality of a record
// (subcommand `qc`); `observed` writes a station file of the
// markov model for -o NAME.toml (of the program's own model with --model
// classic) and checks the fit against the record (--validate) on request. The
// work is done by the library (src/fitting, src/checking); this file reads the
// options, reports errors and writes the files.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "common/command_line.h"
#include "common/interrupts.h"
#include "common/observed_record.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {
namespace {

// Writes a classic model's parameter file (its temporary file told to
// `cleanup`) and says so; throws an error on failure.
void writeParams(const std::string& output, const ClassicModel& model, InterruptCleanup& cleanup) {
    saveParameterFile(model, output, &cleanup);
    std::cout << "parameter file written: " << output << "\n";
}

// The page --validate writes beside `output`: OUTPUT-validation.html.
std::filesystem::path validationPage(const std::string& output) {
    std::filesystem::path page = output;
    page.replace_extension();
    page += "-validation.html";
    return page;
}

// Seed of the sample that --validate generates: fixed, so the page is reproducible.
constexpr std::uint64_t kValidationSeed = 1;

// --validate: `years` candidate years of the fitted `station` against the
// record, written as OUTPUT-validation.html beside OUTPUT (the file the fit
// wrote).
void writeValidation(const DailyRecord& record, const Station& station, long years,
                     double threshold, const std::string& input, const std::string& output,
                     InterruptCleanup& cleanup) {
    CheckSeries sample;
    sample.arrays.push_back(sampleYears(station, years, kValidationSeed));
    CheckOptions options;
    options.model = false;
    options.observed = &record;
    options.observedName = std::filesystem::path(input).filename().string();
    options.threshold = threshold;
    CheckReport report;
    try {
        report = check(sample, station, options);
    } catch (const Error& e) {
        if (e.problem().key != "observed") throw;
        throw workError("--validate: " + e.problem().reason);
    }
    const std::filesystem::path page = validationPage(output);
    try {
        saveReport(report, page, &cleanup);
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::notWritten) throw;
        throw workError(page.string() + ": cannot write: " + e.problem().reason);
    }
    const CheckObservedSummary& part = *report.observed;
    std::cout << "validation: " << years << " years of the fitted model (seed " << kValidationSeed
              << ") in " << part.blocks << " blocks: " << part.off.size() << " OFF, "
              << part.weak.size() << " weak of " << report.rows.size() << " statistics\n";
    for (const std::string& n : part.off) std::cout << "  OFF: " << n << "\n";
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
    o.params = std::filesystem::path(path).replace_extension(".txt").string();
    return o;
}

// Fits `model` (classic or markov) to the record at `input` and writes what
// `o` asks for: the parameter file of the classic model (and its station
// file), or the markov model's station file; the fit's report first.
int runObserved(const std::string& input, const ObservedOutput& o, FitOptions options,
                const RecordOptions& reading, long validateYears, InterruptCleanup& cleanup,
                Diagnostics& diagnostics) {
    // Neither the station file, its parameter file nor the report replaces the record.
    const std::filesystem::path inputs[] = {input};
    for (const std::string& written : {o.params, o.station})
        if (!written.empty()) refuseOverwritingInput(written, inputs);
    if (validateYears > 0)
        refuseOverwritingInput(validationPage(o.station.empty() ? o.params : o.station), inputs);
    const DailyRecord record = readRecord(input, reading, &diagnostics);
    options.recordFile = input;
    if (!o.station.empty()) options.code = o.code;
    options.name = o.name;
    options.classes = o.classes;
    const FitResult fitted = fit(record, options);
    for (const std::string& w : fitted.warnings)
        diagnostics.warning(std::string(input).append(": ").append(w));
    std::cout << fitted.report;
    if (o.station.empty()) {
        saveParameterFile(fitted.station, o.params, &cleanup);
        std::cout << "parameter file written: " << o.params << "\n";
    } else {
        if (!fitted.noClassTable.empty())
            diagnostics.warning(o.station + ": no class table (annual totals are not checked): " +
                                fitted.noClassTable);
        // The program's own model writes its parameter file first.
        const Station saved = saveStation(fitted.station, o.station, &cleanup);
        if (!parameterFile(saved.model).empty())
            std::cout << "parameter file written: " << parameterFile(saved.model).string() << "\n";
        std::cout << "station file written: " << o.station << "\n";
    }
    if (validateYears > 0)
        writeValidation(options.dropFlagged ? withoutFlagged(record, fitted.quality) : record,
                        fitted.station, validateYears, options.threshold, input,
                        o.station.empty() ? o.params : o.station, cleanup);
    return 0;
}

// qc: reads the record and prints how it was read and its quality control.
int runQuality(const std::string& input, const RecordOptions& reading, double threshold,
               Diagnostics& diagnostics) {
    const DailyRecord record = readRecord(input, reading, &diagnostics);
    QualityOptions options;
    options.threshold = threshold;
    const QualityReport report = checkRecord(record, options);
    std::cout << "read: " << input << ": " << recordLayoutText(record) << "\n";
    if (record.fromCsv)
        std::cout << "dates: " << record.firstDate << " to " << record.lastDate << ", "
                  << record.yearCount() << (record.yearCount() == 1 ? " year\n" : " years\n");
    else
        std::cout << "years: " << record.yearCount() << "\n";
    std::cout << qualityText(report);
    return 0;
}

struct ScenarioRequest {
    std::string station, scenario, grid, output, name;
    long years = 20000;
    std::uint64_t seed = 1;
};

// scenario --grid: one station file per line of the grid, NAME.toml in the
// folder -o, each written once its targets are met; a line whose targets are
// missed or cannot be met is reported and the others go on (exit status 1).
int runScenarioGrid(const ScenarioRequest& r, InterruptCleanup& cleanup, Diagnostics& diagnostics) {
    if (!r.scenario.empty()) throw usageError("give a scenario file or --grid, not both");
    if (!r.name.empty()) throw usageError("--name names one station: with --grid the grid's names are the stations'");
    std::error_code ec;
    if (!std::filesystem::is_directory(r.output, ec))
        throw usageError("-o " + rainseries::quoted(r.output, 200) +
                         ": with --grid, the folder to write the station files in (it must exist)");
    const Station base = loadStation(r.station, &diagnostics);
    const std::vector<Scenario> grid = loadScenarioGrid(r.grid);
    const std::filesystem::path inputs[] = {r.station, r.grid};
    for (const Scenario& scenario : grid)
        refuseOverwritingInput(std::filesystem::path(r.output) / (scenario.name + ".toml"), inputs);
    int missed = 0;
    for (const Scenario& scenario : grid) {
        ScenarioOptions options;
        options.years = r.years;
        options.seed = r.seed;
        options.code = scenario.name;
        const std::string file = (std::filesystem::path(r.output) / (scenario.name + ".toml")).string();
        std::cout << "[" << scenario.name << "]\n";
        try {
            const ScenarioResult result = applyScenario(base, scenario, options);
            std::cout << result.report;
            if (!result.met) {
                diagnostics.error(r.grid + ": " + scenario.name +
                                  ": some targets were missed (see its table); not written");
                ++missed;
                continue;
            }
            saveStation(result.station, file, &cleanup);
            std::cout << "station file written: " << file << "\n\n";
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::invalid) throw;
            diagnostics.error(r.grid + ": " + scenario.name + ": " + e.problem().reason);
            ++missed;
        }
    }
    if (missed > 0)
        throw workError(r.grid + ": " + std::to_string(missed) + " of " + std::to_string(grid.size()) +
                        " scenarios not written");
    return 0;
}

// The code a changed station's file NAME.toml gives it; a usage error for any
// other name.
std::string changedStationCode(const std::string& output) {
    const std::filesystem::path path(output);
    std::string code = path.stem().string();
    if (path.extension() != ".toml" || !isStationCode(code))
        throw usageError("-o " + rainseries::quoted(output, 200) +
                         ": a station file NAME.toml, NAME its code (1 to 32 letters, digits, "
                         "'-' or '_')");
    return code;
}

// Applies `scenario` to `base`, prints its report and writes the changed
// station to `output` only when every target is met. `label` leads the
// messages; a target no chain can meet is a usage error (`refusalIsUsage`,
// for a scenario the user wrote) or a failure of the work (for one made from
// records).
int writeChangedStation(const Station& base, const Scenario& scenario, const std::string& output,
                        ScenarioOptions options, const std::string& label, bool refusalIsUsage,
                        InterruptCleanup& cleanup) {
    options.code = changedStationCode(output);
    ScenarioResult result;
    try {
        result = applyScenario(base, scenario, options);
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::invalid) throw;
        const std::string message = label + ": " + e.problem().reason;
        throw refusalIsUsage ? usageError(message) : workError(message);
    }
    std::cout << result.report;
    if (!result.met)
        throw workError(label + ": some targets were missed beyond 2 % and their sampling "
                                "error (see the table); no station file written");
    saveStation(result.station, output, &cleanup);
    std::cout << "station file written: " << output << "\n";
    return 0;
}

// scenario: the station changed as the scenario file asks, written only when
// every target is met on the verifying sample.
int runScenario(const ScenarioRequest& r, InterruptCleanup& cleanup, Diagnostics& diagnostics) {
    if (!r.grid.empty()) return runScenarioGrid(r, cleanup, diagnostics);
    if (r.scenario.empty()) throw usageError("give a scenario file SCENARIO.toml, or --grid GRID.csv");
    changedStationCode(r.output);
    const std::filesystem::path inputs[] = {r.station, r.scenario};
    refuseOverwritingInput(r.output, inputs);
    const Station base = loadStation(r.station, &diagnostics);
    const Scenario scenario = loadScenario(r.scenario);
    ScenarioOptions options;
    options.years = r.years;
    options.seed = r.seed;
    options.name = r.name;
    return writeChangedStation(base, scenario, r.output, options, r.scenario, true, cleanup);
}

struct DeltaRequest {
    std::string historical, future, station, output, name;
    double threshold = 0.1;
    long years = 20000;
    std::uint64_t seed = 1;
};

// delta: the change between two records (a climate model's historical and
// future runs) applied to the station as a scenario.
int runDelta(const DeltaRequest& r, const RecordOptions& reading, InterruptCleanup& cleanup,
             Diagnostics& diagnostics) {
    changedStationCode(r.output);
    const std::filesystem::path inputs[] = {r.historical, r.future, r.station};
    refuseOverwritingInput(r.output, inputs);
    const Station base = loadStation(r.station, &diagnostics);
    if (!std::holds_alternative<MarkovModel>(base.model))
        throw usageError(r.station + ": the station has the program's own model; a scenario "
                                     "changes a markov station");
    const DailyRecord historical = readRecord(r.historical, reading, &diagnostics);
    const DailyRecord future = readRecord(r.future, reading, &diagnostics);
    DeltaOptions delta;
    delta.threshold = r.threshold;
    delta.years = r.years;
    delta.seed = r.seed;
    delta.historicalFile = r.historical;
    delta.futureFile = r.future;
    const std::string label = r.historical + " to " + r.future;
    Scenario scenario;
    try {
        scenario = deltaScenario(historical, future, delta);
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::invalid || !e.problem().file.empty()) throw;
        throw workError(label + ": " + e.problem().reason);
    }
    scenario.name = "delta " + std::filesystem::path(r.historical).filename().string() + " to " +
                    std::filesystem::path(r.future).filename().string();
    ScenarioOptions options;
    options.years = r.years;
    options.seed = r.seed;
    options.name = r.name;
    return writeChangedStation(base, scenario, r.output, options, label, false, cleanup);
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
    const std::filesystem::path inputs[] = {o.normals};
    refuseOverwritingInput(o.output, inputs);
    TargetFitOptions options;
    options.normals = o.normals;
    if (!o.table.empty()) {
        try {
            options.table = classTableFromText(o.table);
        } catch (const Error& e) {
            throw usageError(std::string("--table: ") + e.what());
        }
    }
    if (o.station >= 0) {
        const Station station = Station::menuChoice(o.station);
        if (!options.table) options.table = station.classes;
        options.scale = static_cast<double>(station.scale);
    }
    if (o.scale > 0.0) options.scale = o.scale;
    options.cv = o.cv;
    options.mean = o.mean;
    options.threshold = o.threshold;
    options.years = o.years;
    options.seed = o.seed;
    options.measure = o.measure;
    options.title = o.title;
    const TargetFitResult result = fitTarget(options);
    std::cout << result.report;
    writeParams(o.output, result.model, cleanup);
    return 0;
}

// Each subcommand: its options, defined on the program's command line when it
// is made (they bind to its members, so it stays where it is made), and its
// work once the command line is parsed.

// A parameter file's first line given with --title: a usage error when it
// cannot be one.
void checkTitle(const std::string& title) {
    try {
        if (!title.empty()) checkParameterFileTitle(title);
    } catch (const Error& e) {
        throw usageError(std::string("--title: ") + e.what());
    }
}

class ObservedCommand {
  public:
    explicit ObservedCommand(CLI::App& app) {
        command_ = app.add_subcommand(
            "observed", "fit the daily model to an observed record by maximum likelihood");
        command_
            ->add_option("record", input_,
                         "observed daily rainfall: a date and a value per line (comma, semicolon "
                         "or tab between them; more columns allowed) or a series file")
            ->required();
        command_
            ->add_option("-o,--output", output_,
                         "parameter file to write; NAME.toml: a station file (code NAME) and its "
                         "parameter file NAME.txt beside it")
            ->required();
        command_->add_option("--threshold", fit_.threshold, "wet-day threshold, mm")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        reading_.add(*command_, "--format", "");
        command_->add_flag("--drop-flagged", fit_.dropFlagged,
                           "fit without the months and temperatures that quality control flags "
                           "(see qc); the report says how many were dropped");
        command_->add_flag("--plain-ml", plain_,
                           "unconstrained maximum likelihood (do not hold the expected monthly "
                           "total at the observed one)");
        command_->add_option("--title", title_, "first line of the parameter file");
        nameOption_ = command_->add_option(
            "--name", stationName_,
            "with -o NAME.toml: the station's name (default: the record's file name)");
        command_->add_flag("--no-classes", noClasses_,
                           "with -o NAME.toml: leave the class table out (annual totals are not "
                           "checked)");
        command_->add_flag("--validate", validate_,
                           "generate a fixed-seed sample of the fitted model and write "
                           "OUTPUT-validation.html: the record against it, statistic by "
                           "statistic");
        command_->add_option("--validate-years", validateYears_, "years of the --validate sample")
            ->capture_default_str()
            ->check(CLI::Range(2L, 1000000L));
        latitudeOption_ =
            command_
                ->add_option("--latitude", latitude_,
                             "the station's latitude, degrees north (south negative); with a "
                             "record that has maximum and minimum temperature (columns tmax, "
                             "tmin and their usual names) the station gets temperature and "
                             "radiation beside the rain (radiation from a column srad, or "
                             "estimated from the temperature range)")
                ->check(CLI::Range(-90.0, 90.0));
        longitudeOption_ =
            command_->add_option("--longitude", longitude_, "degrees east (west negative)")
                ->check(CLI::Range(-180.0, 360.0));
        elevationOption_ = command_->add_option("--elevation", elevation_, "metres above sea level")
                               ->check(CLI::Range(-500.0, 9000.0));
        // --model's choices as its help lists them: auto, the model of a
        // station file (markov), then the other models.
        const std::string stationFileModel = modelName(MarkovModel{});
        std::vector<std::string> modelChoices = {model_, stationFileModel};
        for (const std::string& name : modelNames())
            if (name != stationFileModel) modelChoices.push_back(name);
        command_
            ->add_option("--model", model_,
                         "daily model: markov (a station file) or classic (a parameter file); "
                         "auto: markov for an output ending in .toml")
            ->capture_default_str()
            ->check(CLI::IsMember(modelChoices));
    }
    ObservedCommand(const ObservedCommand&) = delete;
    ObservedCommand& operator=(const ObservedCommand&) = delete;

    bool parsed() const { return command_->parsed(); }

    int run(InterruptCleanup& cleanup, Diagnostics& diagnostics) {
        checkTitle(title_);
        const ObservedOutput out = observedOutput(output_, *nameOption_, stationName_, noClasses_);
        const bool toml = !out.station.empty();
        // auto: the markov model for a station file, the classic one else.
        fit_.model = modelFromName(model_).value_or(toml ? DailyModel(MarkovModel{})
                                                         : DailyModel(ClassicModel{}));
        if (std::holds_alternative<MarkovModel>(fit_.model) && !toml)
            throw usageError("--model markov writes a station file: give -o NAME.toml");
        if (std::holds_alternative<ClassicModel>(fit_.model)) {
            fit_.plainMl = plain_;
            fit_.title = title_;
        }
        // CLI11's range lets a not-a-number through (no comparison holds).
        for (const auto& [option, value] :
             {std::pair{latitudeOption_, latitude_}, std::pair{longitudeOption_, longitude_},
              std::pair{elevationOption_, elevation_}})
            if (option->count() > 0 && std::isnan(value))
                throw usageError(option->get_name() + " must be a number, not nan (see --help)");
        if (latitudeOption_->count() > 0) fit_.latitude = latitude_;
        if (longitudeOption_->count() > 0) fit_.longitude = longitude_;
        if (elevationOption_->count() > 0) fit_.elevation = elevation_;
        if (!toml && latitudeOption_->count() > 0)
            throw usageError("--latitude goes into a station file: give -o NAME.toml");
        return runObserved(input_, out, fit_, reading_.options(), validate_ ? validateYears_ : 0,
                           cleanup, diagnostics);
    }

  private:
    CLI::App* command_ = nullptr;
    std::string input_, output_, title_, stationName_;
    std::string model_ = "auto";
    FitOptions fit_;
    RecordCommandLine reading_;
    bool plain_ = false, noClasses_ = false, validate_ = false;
    long validateYears_ = 2000;
    double latitude_ = 0.0, longitude_ = 0.0, elevation_ = 0.0;
    CLI::Option* nameOption_ = nullptr;
    CLI::Option* latitudeOption_ = nullptr;
    CLI::Option* longitudeOption_ = nullptr;
    CLI::Option* elevationOption_ = nullptr;
};

class QualityCommand {
  public:
    explicit QualityCommand(CLI::App& app) {
        command_ = app.add_subcommand(
            "qc",
            "quality control of an observed record: months whose dry days are coded missing, "
            "wet spells and repeated values far beyond the record's own, accumulations after "
            "missing days, outliers, negative values, dates out of order or repeated; each flag "
            "with its dates and evidence, as every fit's report starts with. Exit status 0 when "
            "the record was read, flags or none; 2 when it cannot be read.");
        command_->add_option("record", input_, "observed daily rainfall, as observed reads it")
            ->required();
        reading_.add(*command_, "--format", "");
        command_->add_option("--threshold", threshold_, "wet-day threshold, mm")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
    }
    QualityCommand(const QualityCommand&) = delete;
    QualityCommand& operator=(const QualityCommand&) = delete;

    bool parsed() const { return command_->parsed(); }
    int run(Diagnostics& diagnostics) const {
        return runQuality(input_, reading_.options(), threshold_, diagnostics);
    }

  private:
    CLI::App* command_ = nullptr;
    std::string input_;
    RecordCommandLine reading_;
    double threshold_ = 0.1;
};

class ScenarioCommand {
  public:
    explicit ScenarioCommand(CLI::App& app) {
        command_ = app.add_subcommand(
            "scenario",
            "a markov station changed by the targets of a scenario file (wetter or drier days, "
            "longer dry spells, heavier amounts), solved, verified on a simulation of its own "
            "and written as a new station file");
        command_->add_option("station", r_.station, "the station file (markov model) to change")
            ->required();
        command_->add_option("scenario", r_.scenario, "the scenario file (TOML)");
        command_->add_option("--grid", r_.grid,
                             "a grid of scenarios (CSV: a column name, and columns of changes "
                             "named as in a scenario file): one station file per line, "
                             "NAME.toml in the folder -o");
        command_
            ->add_option("-o,--output", r_.output,
                         "the changed station file NAME.toml (with --grid: a folder)")
            ->required();
        command_->add_option("--name", r_.name, "the changed station's name");
        command_->add_option("--years", r_.years, "simulated years to solve on, and to verify on")
            ->capture_default_str()
            ->check(CLI::Range(200L, 1000000L));
        command_
            ->add_option("--seed", r_.seed,
                         "seed of the solving sample (the verifying one: seed + 1)")
            ->capture_default_str();
    }
    ScenarioCommand(const ScenarioCommand&) = delete;
    ScenarioCommand& operator=(const ScenarioCommand&) = delete;

    bool parsed() const { return command_->parsed(); }
    int run(InterruptCleanup& cleanup, Diagnostics& diagnostics) const {
        return runScenario(r_, cleanup, diagnostics);
    }

  private:
    CLI::App* command_ = nullptr;
    ScenarioRequest r_;
};

class DeltaCommand {
  public:
    explicit DeltaCommand(CLI::App& app) {
        command_ = app.add_subcommand(
            "delta",
            "a markov station changed by the change between two records of the same place (a "
            "climate model's historical and future runs at the station's grid cell): the markov "
            "model fitted to each, and the change of each statistic applied to the station as "
            "a scenario");
        command_->add_option("historical", r_.historical, "the historical record")->required();
        command_->add_option("future", r_.future, "the future record")->required();
        command_->add_option("station", r_.station, "the station file (markov model) to change")
            ->required();
        command_->add_option("-o,--output", r_.output, "the changed station file NAME.toml")
            ->required();
        command_->add_option("--name", r_.name, "the changed station's name");
        command_->add_option("--threshold", r_.threshold, "wet-day threshold of the records, mm")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        command_
            ->add_option("--years", r_.years,
                         "simulated years of each fit, of each solving round and of the "
                         "verification")
            ->capture_default_str()
            ->check(CLI::Range(200L, 1000000L));
        command_->add_option("--seed", r_.seed, "seed of the simulations")->capture_default_str();
        reading_.add(*command_, "--format", "");
    }
    DeltaCommand(const DeltaCommand&) = delete;
    DeltaCommand& operator=(const DeltaCommand&) = delete;

    bool parsed() const { return command_->parsed(); }
    int run(InterruptCleanup& cleanup, Diagnostics& diagnostics) const {
        return runDelta(r_, reading_.options(), cleanup, diagnostics);
    }

  private:
    CLI::App* command_ = nullptr;
    DeltaRequest r_;
    RecordCommandLine reading_;
};

class TargetCommand {
  public:
    explicit TargetCommand(CLI::App& app) {
        command_ = app.add_subcommand(
            "target", "derive parameters from monthly normals and a target class table");
        command_
            ->add_option("normals", t_.normals,
                         "normals file: twelve lines 'month total wetDays' ('#' comments)")
            ->required();
        command_->add_option("-o,--output", t_.output, "parameter file to write")->required();
        command_
            ->add_option("--station", t_.station,
                         "catalogue entry whose class table and scale factor to use (1-17; 0: "
                         "the fallback)")
            ->check(CLI::Range(0, 17));
        command_->add_option("--table", t_.table,
                             "ten class shares, comma-separated (<100 ... <1000)");
        command_
            ->add_option("--cv", t_.cv,
                         "coefficient of variation of annual totals to aim at, for a station "
                         "that checks no annual distribution")
            ->check(CLI::PositiveNumber);
        command_
            ->add_option("--scale", t_.scale, "scale factor ra (default: the station's, else 1)")
            ->check(CLI::PositiveNumber);
        command_
            ->add_option("--mean", t_.mean,
                         "mean annual total to aim at, mm (default: the table's, else the "
                         "normals' sum)")
            ->check(CLI::PositiveNumber);
        command_->add_option("--threshold", t_.threshold, "wet-day threshold of the normals, mm")
            ->capture_default_str()
            ->check(CLI::PositiveNumber);
        command_->add_option("--years", t_.years, "unconditioned years to simulate for the report")
            ->capture_default_str()
            ->check(CLI::Range(100000L, 100000000L));
        command_->add_option("--seed", t_.seed, "seed of the simulation")->capture_default_str();
        command_->add_flag("!--no-measure", t_.measure,
                           "skip measuring candidates per accepted year of 30- and 1000-year "
                           "series");
        command_->add_option("--title", t_.title, "first line of the parameter file");
    }
    TargetCommand(const TargetCommand&) = delete;
    TargetCommand& operator=(const TargetCommand&) = delete;

    int run(InterruptCleanup& cleanup) const {
        checkTitle(t_.title);
        return runTarget(t_, cleanup);
    }

  private:
    CLI::App* command_ = nullptr;
    TargetOptions t_;
};

int fitMain(int argc, char** argv, Diagnostics& diagnostics) {
    // An interrupted run leaves no temporary file behind; the handlers are in
    // place before any file exists.
    InterruptCleanup cleanup("rainseries-fit");
    installInterruptCleanup(cleanup);
    CLI::App app{
        "rainseries-fit: monthly parameter files for rainseries, from observed daily "
        "rainfall or from monthly normals and a target class table"};
    app.require_subcommand(1);
    // In the order --help lists them.
    ObservedCommand observed(app);
    QualityCommand qc(app);
    ScenarioCommand scenario(app);
    DeltaCommand delta(app);
    TargetCommand target(app);
    if (!parseCommandLine(app, argc, argv)) return 0;
    if (scenario.parsed()) return scenario.run(cleanup, diagnostics);
    if (delta.parsed()) return delta.run(cleanup, diagnostics);
    if (qc.parsed()) return qc.run(diagnostics);
    if (observed.parsed()) return observed.run(cleanup, diagnostics);
    return target.run(cleanup);
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-fit", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::fitMain(argc, argv, d);
    });
}
