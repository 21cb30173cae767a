// The front door's fitting: records read, stations fitted to them and to
// monthly normals, candidate years sampled.
#include <cmath>
#include <new>
#include <system_error>
#include <variant>

#include "api/parameters.h"
#include "core/files.h"
#include "core/text.h"
#include "fitting/fit_output.h"
#include "fitting/markov_fit.h"
#include "fitting/normals.h"
#include "fitting/quota_measurement.h"
#include "fitting/record_fit.h"
#include "fitting/record_station.h"
#include "fitting/simulated_years.h"
#include "fitting/target_fit.h"
#include "fitting/target_fit_report.h"
#include "fitting/weather_report.h"
#include "generation/classic_model.h"
#include "generation/daily_model.h"
#include "generation/markov_model.h"
#include "rainseries/rainseries.h"
#include "records/record.h"
#include "station_files/station_file.h"
#include "station_files/station_weather_text.h"
#include "weather/weather_fit.h"

namespace rainseries {

namespace {

Error unreadable(const std::filesystem::path& path, const std::string& message) {
    std::error_code ignored;
    Problem why;
    why.file = path.string();
    why.reason = message;
    return {std::filesystem::exists(path, ignored) ? ErrorKind::unreadable : ErrorKind::notFound,
            message, why};
}

// The station of a fit: code, name, source and, when asked for and one can
// be made, the record's class table.
Station fittedStation(const DailyRecord& record, const AnnualStats& annual,
                      const FitOptions& options, FitResult& result) {
    std::string why;
    Station station = recordStation(record, annual, options.code,
                                    fittedStationName(options.name, options.recordFile),
                                    options.classes, why);
    result.noClassTable = why;
    return station;
}

// One fit per model.
struct Fit {
    const DailyRecord& record;
    const FitOptions& options;

    FitResult operator()(const ClassicModel& /*model*/) const {
        FitResult result;
        ClassicFitOptions classic;
        classic.threshold = options.threshold;
        classic.keepMean = !options.plainMl;
        RecordFit fit;
        std::string why;
        if (!fitRecord(record, classic, fit, why)) throw failure(why);
        const std::string name = options.recordFile.filename().string();
        result.report = fitReport(record, fit, classic, name);
        result.warnings = fit.warnings;
        ClassicModel model;
        model.title = options.title.empty()
                          ? fittedParamsTitle(record, name, options.threshold)
                          : options.title;
        MonthlyParams months{};
        for (int m = 0; m < kMonths; ++m) {
            model.monthlyTotals[static_cast<std::size_t>(m)] = fit.months[m].meanTotal;
            months[static_cast<std::size_t>(m)] = fit.months[m].params;
        }
        model.months = months;
        result.station = fittedStation(record, fit.annual, options, result);
        result.station.model = std::move(model);
        return result;
    }

    FitResult operator()(const MarkovModel& /*model*/) const {
        FitResult result;
        MarkovFitOptions markov;
        markov.threshold = options.threshold;
        if (RunObserver* observer = options.observer)
            markov.stop = [observer] { return observer->stopRequested(); };
        MarkovFit fit;
        std::string why;
        if (!fitMarkov(record, markov, fit, why)) throw failure(why);
        result.report = markovFitReport(fit);
        result.warnings = fit.warnings;
        result.station = fittedStation(record, annualStats(record), options, result);
        result.station.model = fit.params;
        // Years that follow one another take no class table (whyNotRunnable).
        if (!whyNotRunnable(result.station).empty()) {
            result.station.classes = ClassTable::noCheck();
            result.noClassTable =
                "the fitted year_rho (" + formatGeneral(fit.params.yearRho, 3) +
                ") makes dry and wet years follow one another, so a series keeps its years in "
                "order, which a class table's accept loop would break";
        }
        // The stratified rule: a class table of a fit takes its years without
        // bias, and without one every year is taken (1000 mm or more too).
        result.station.quota = QuotaRule::stratified;
        return result;
    }

    Error failure(const std::string& why) const {
        Problem problem;
        problem.file = options.recordFile.string();
        problem.reason = why;
        return {ErrorKind::failed,
                options.recordFile.empty() ? why : options.recordFile.string() + ": " + why,
                problem};
    }
};

}  // namespace

DailyRecord readRecord(const std::filesystem::path& path, const RecordOptions& options,
                       Diagnostics* warnings) {
    DailyRecord record;
    std::string problem;
    std::vector<std::string> said;
    RecordRead read = RecordRead::ok;
    try {
        read = readRecordFile(path, options, record, problem, said);
    } catch (const std::bad_alloc&) {
        std::error_code ignored;
        const std::uintmax_t bytes = std::filesystem::file_size(path, ignored);
        throw Error(ErrorKind::noMemory, path.string() +
                                             ": out of memory reading the record: its " +
                                             decimalSize(static_cast<double>(bytes)) +
                                             " of days, values and notes could not be held");
    }
    switch (read) {
        case RecordRead::ok:
            break;
        case RecordRead::notRead:
            throw unreadable(path, problem);
        case RecordRead::malformed: {
            Problem why;
            why.file = path.string();
            why.reason = problem;
            throw Error(ErrorKind::invalid, problem, why);
        }
    }
    if (warnings != nullptr)
        for (const std::string& w : said) warnings->warning(w);
    return record;
}

DailyRecord readRecord(const std::filesystem::path& path, RecordFormat format) {
    RecordOptions options;
    options.format = format;
    return readRecord(path, options);
}

namespace {

// The station's place, and with a latitude the weather beside the rain where
// the record has temperatures; the report says what was done.
void addWeather(const DailyRecord& record, const FitOptions& options, FitResult& result) {
    Station& station = result.station;
    station.latitude = options.latitude;
    station.longitude = options.longitude;
    station.elevation = options.elevation;
    const bool temperatures = !record.tmax.empty() && !record.tmin.empty();
    if (!options.latitude) {
        if (temperatures)
            result.report +=
                "\nthe record has maximum and minimum temperature: give the station's latitude "
                "(--latitude) to fit temperature and radiation beside the rain\n";
        return;
    }
    if (!temperatures) {
        if (!record.tmax.empty() || !record.tmin.empty() || !record.srad.empty())
            result.report += "\nno temperature and radiation beside the rain: the record needs "
                             "both maximum and minimum temperature\n";
        return;
    }
    // A record whose weather cannot be fitted (too few days with temperature,
    // a column of one value) still gives its rain: the weather is left out,
    // and the warnings and the report say why.
    WeatherFitResult fitted;
    try {
        fitted = fitWeather(record, options.threshold, *options.latitude,
                            options.elevation.value_or(0.0));
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::invalid) throw;
        const std::string why = std::string(
                                    "temperature and radiation left out, the station has "
                                    "the rain alone: ") +
                                e.what();
        result.warnings.push_back(why);
        result.report += "\n" + why + "\n";
        return;
    }
    station.weather = fitted.model;
    result.report += weatherFitText(
        fitted, weatherComparison(record, station, options.threshold, kWeatherComparisonSeed));
}

}  // namespace

namespace {

FitResult fitRecord(const DailyRecord& record, const FitOptions& options) {
    FitOptions chosen = options;
    if (chosen.code.empty()) {
        const std::string stem = chosen.recordFile.stem().string();
        chosen.code = isStationCode(stem) ? stem : "station";
    }
    if (!isStationCode(chosen.code))
        throw Error(ErrorKind::invalid,
                    "a station's code must be 1 to 32 letters, digits, '-' or '_', not " +
                        rainseries::quoted(chosen.code));
    if (!(chosen.threshold > 0.0) || !std::isfinite(chosen.threshold))
        throw Error(ErrorKind::invalid,
                    "the wet-day threshold must be a positive number of mm, not " +
                        numberInMessage(chosen.threshold));
    // The station's place: what a station file takes (a not-a-number would
    // pass no comparison, and fail later for another reason).
    for (const auto& [range, value] :
         {std::pair{kLatitudeRange, chosen.latitude}, std::pair{kLongitudeRange, chosen.longitude},
          std::pair{kElevationRange, chosen.elevation}})
        if (value && !(*value >= range.low && *value <= range.high))
            throw Error(ErrorKind::invalid, std::string(range.key) + " must be a number from " +
                                                numberInMessage(range.low) + " to " +
                                                numberInMessage(range.high) + ", not " +
                                                numberInMessage(*value));
    QualityOptions quality;
    quality.threshold = chosen.threshold;
    QualityReport checked = checkRecord(record, quality);
    DroppedValues dropped;
    const DailyRecord kept =
        chosen.dropFlagged ? withoutFlagged(record, checked, &dropped) : DailyRecord{};
    FitResult result = std::visit(Fit{chosen.dropFlagged ? kept : record, chosen}, chosen.model);
    std::string head;
    if (record.layout.read)
        head += "read: " +
                (chosen.recordFile.empty() ? std::string("the record")
                                           : chosen.recordFile.filename().string()) +
                ": " + recordLayoutText(record) + "\n";
    head += qualityText(checked);
    if (chosen.dropFlagged)
        head += "dropped before the fit: " + droppedText(checked, dropped) + "\n";
    result.report.insert(0, head);
    addWeather(chosen.dropFlagged ? kept : record, chosen, result);
    result.quality = std::move(checked);
    result.droppedDays = dropped.days;
    result.droppedTemperatures = dropped.temperatures;
    return result;
}

}  // namespace

FitResult fit(const DailyRecord& record, const FitOptions& options) {
    try {
        return fitRecord(record, options);
    } catch (const std::bad_alloc&) {
        throw Error(ErrorKind::noMemory, "out of memory fitting the record of " +
                                             std::to_string(record.values.size()) +
                                             " days: the fit's days and sums could not be held");
    }
}

std::vector<float> sampleYears(const Station& station, long years, std::uint64_t seed) {
    const Station ready = withParametersLoaded(station);
    return candidateYears(ready.model, ready.scale, years, seed);
}

TargetFitResult fitTarget(const TargetFitOptions& o) {
    std::string text, reason;
    if (!readWholeFile(o.normals, text, reason, kMaxSmallFileBytes))
        throw unreadable(o.normals, o.normals.string() + ": cannot read: " + reason);
    DeriveTarget target;
    long line = 0;
    if (!parseNormals(text, target.normals, line, reason)) {
        Problem why;
        why.file = o.normals.string();
        why.line = line;
        why.reason = reason;
        throw Error(ErrorKind::invalid,
                    (line > 0 ? o.normals.string() + ":" + std::to_string(line)
                              : o.normals.string()) +
                        ": " + reason,
                    why);
    }
    const bool hasTable = o.table && !o.table->checksNothing();
    if (!hasTable && !(o.cv > 0.0))
        throw Error(ErrorKind::invalid,
                    "no class table to aim at (the station checks no annual distribution, or "
                    "neither --station nor --table was given): give --cv");
    target.scale = o.scale;
    target.hasTable = hasTable;
    if (hasTable) target.table = *o.table;
    target.cv = o.cv;
    target.mean = o.mean;
    target.threshold = o.threshold;

    DeriveResult result;
    if (!deriveParams(target, result, reason))
        throw Error(ErrorKind::failed, o.normals.string() + ": " + reason);
    const auto scale = static_cast<float>(target.scale);
    const SimulatedYears sim = simulateYears(result.params, scale, o.years, o.seed);
    const CandidateMeasurement measured =
        o.measure ? measureCandidates(result.params, scale, quotaTable(target), sim.shares, o.seed)
                  : CandidateMeasurement{};
    TargetFitResult out;
    out.report = deriveReport(target, result, sim, o.years, o.seed, measured);
    out.model.months = result.params;
    out.model.monthlyTotals = result.monthlyTotals;
    out.model.title = !o.title.empty()
                          ? o.title
                          : paramFileTitle("Derived by rainseries-fit from monthly normals (",
                                           o.normals.filename().string(),
                                           ") and a class table; not observed data");
    return out;
}

}  // namespace rainseries
