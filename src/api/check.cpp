// The front door's check: series against their model and against a record,
// rows as data, and the text and pictures.
#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "checking/check.h"
#include "checking/check_input.h"
#include "checking/observed_comparison.h"
#include "checking/observed_pictures.h"
#include "checking/observed_report_text.h"
#include "checking/observed_statistics.h"
#include "checking/observed_weather.h"
#include "checking/report_pictures.h"
#include "checking/report_text.h"
#include "checking/spells.h"
#include "core/files.h"
#include "core/text.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "generation/stations.h"
#include "rainseries/rainseries.h"

namespace rainseries {

// What the renderers need of a check: its input, results and text.
struct CheckDetails {
    CheckInput input;
    bool model = false;
    CheckResult result;
    bool observed = false;
    ObservedComparison comparison;
    std::optional<ObservedWeather> weather;  // with a weather model and a record's columns
    std::string observedName;
    std::string text;
};

namespace {

const char* verdictName(Verdict v) {
    switch (v) {
        case Verdict::ok:
            return "ok";
        case Verdict::off:
            return "OFF";
        case Verdict::untested:
            break;
    }
    return "-";
}

const char* groupName(ObservedGroup g) {
    switch (g) {
        case ObservedGroup::monthly:
            return "monthly";
        case ObservedGroup::annual:
            return "annual";
        case ObservedGroup::spells:
            return "spells";
        case ObservedGroup::persistence:
            return "persistence";
        case ObservedGroup::extremes:
            return "extremes";
    }
    return "";
}

CheckRow modelRow(const std::string& group, const std::string& name, const Statistic& s) {
    CheckRow row;
    row.group = group;
    row.name = name;
    row.generated = s.generated;
    row.expected = s.expected;
    row.p = s.p;
    row.test = s.isTest;
    row.bound = s.isBound;
    row.verdict = verdictName(s.verdict);
    row.why = s.why;
    return row;
}

// The rows of the model part, in the report's order, named as its verdict
// lines name them.
void addModelRows(const CheckResult& r, std::vector<CheckRow>& rows) {
    const struct {
        const char* group;
        const std::array<Statistic, 12>* stats;
    } monthly[] = {{"wet-day share", &r.wetShare},
                   {"mean wet-day amount", &r.meanWet},
                   {"mean monthly total", &r.meanTotal},
                   {"largest daily value", &r.largest}};
    for (const auto& g : monthly)
        for (std::size_t m = 0; m < 12; ++m) {
            CheckRow row = modelRow(g.group, std::string(g.group) + " " + kMonthNames[m],
                                    (*g.stats)[m]);
            row.month = static_cast<int>(m) + 1;
            rows.push_back(std::move(row));
        }
    rows.push_back(modelRow("annual", "mean annual total", r.annualMean));
    rows.push_back(modelRow("annual", "standard deviation of annual totals", r.annualSd));
    rows.push_back(modelRow("annual", "coefficient of variation", r.annualCv));
    rows.push_back(modelRow("annual", "smallest annual total", r.annualMin));
    rows.push_back(modelRow("annual", "largest annual total", r.annualMax));
    for (std::size_t c = 0; c < kClassCount; ++c)
        rows.push_back(modelRow("annual class", "annual class " + classLabel(static_cast<int>(c)),
                                r.classCheck[c]));
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            const SpellStats& st = r.spells[kind][s];
            const std::string what =
                std::string(kind == 0 ? "wet" : "dry") + " spells " + kSeasonNames[s];
            CheckRow mean = modelRow("spells", what + " mean length", st.meanLength);
            CheckRow longest = modelRow("spells", what + " longest", st.longest);
            for (CheckRow* row : {&mean, &longest}) {
                row->spells = st.spells;
                row->season = kSeasonNames[s];
            }
            if (st.longest.isTest) longest.range = std::make_pair(st.longestLow, st.longestHigh);
            rows.push_back(std::move(mean));
            rows.push_back(std::move(longest));
        }
}

CheckRow observedCheckRow(std::string group, std::string name, std::string unit,
                          const ObservedRow& o) {
    CheckRow row;
    row.observedPart = true;
    row.group = std::move(group);
    row.name = std::move(name);
    row.unit = std::move(unit);
    row.observed = o.observed;
    row.generated = o.mean;
    row.sd = o.sd;
    row.low = o.low;
    row.high = o.high;
    row.z = o.z;
    row.blocks = o.blocks;
    row.verdict = observedVerdictText(o.verdict);
    return row;
}


void addObservedRows(const ObservedComparison& c, std::vector<CheckRow>& rows) {
    const auto& info = observedStatistics();
    for (std::size_t i = 0; i < kObsStatistics; ++i) {
        CheckRow row = observedCheckRow(groupName(info[i].group), info[i].name, info[i].unit, c.rows[i]);
        row.heldByFit = info[i].byConstruction;
        rows.push_back(std::move(row));
    }
}

void addObservedWeatherRows(const ObservedWeather& w, std::vector<CheckRow>& rows) {
    for (const ObservedWeatherRow& r : w.rows) {
        CheckRow row = observedCheckRow(r.group, r.name, r.unit, r.row);
        row.month = r.month + 1;
        rows.push_back(std::move(row));
    }
}

// The temperature and radiation rows when `station` has a weather model and
// the record a column of them (else none), and what the report says of the
// weather they compare: the series' weather made again from the run's seed and
// each series' index. Without a seed or an index: no rows, and a note.
std::optional<ObservedWeather> observedWeather(const Station& station, const DailyRecord& record,
                                               const CheckSeries& series,
                                               const CheckInput& input,
                                               const CheckOptions& options,
                                               const std::vector<float>& generated,
                                               const std::vector<long>& seriesYears,
                                               std::string& source) {
    if (!station.weather || !recordHasWeather(record)) return std::nullopt;
    const auto without = [](std::string why) {
        ObservedWeather w;
        w.notes.push_back("no temperature and radiation rows: " + std::move(why));
        return w;
    };
    source = "the series' weather";
    if (!options.seed)
        return without("the station has a weather model, but the seed of the run that made "
                       "the series is not given (--seed), so their weather cannot be made again");
    std::vector<int> indices;
    for (std::size_t f = 0; f < input.fileNames.size(); ++f) {
        if (f >= series.files.size()) {
            indices.push_back(series.firstIndex + static_cast<int>(f - series.files.size()));
            continue;
        }
        const std::optional<int> index = seriesIndexOfName(input.fileNames[f]);
        if (!index)
            return without("series file " + quoted(input.fileNames[f], 200) +
                           " does not carry its series index in its name "
                           "(<code>_<index>_rain.txt), so its weather cannot be made again");
        indices.push_back(*index);
    }
    source = "the series' weather made again from seed " + std::to_string(*options.seed) +
             " and each series' index";
    const WeatherDays weather = generatedWeather(station, input.files, indices, *options.seed);
    return compareWeatherWithObserved(record, generated, weather, options.threshold, seriesYears);
}

// How the report names the parameters when the caller does not.
std::string defaultModelName(const Station& station, const CheckOptions& options) {
    struct Name {
        const CheckOptions& options;
        std::string operator()(const ClassicModel& m) const {
            return m.paramsFile.empty() ? options.stationFile : m.paramsFile.string();
        }
        std::string operator()(const MarkovModel& /*model*/) const {
            return "the markov model of station file " + quoted(options.stationFile, 200);
        }
    };
    return std::visit(Name{options}, station.model);
}

}  // namespace

CheckReport check(const CheckSeries& series, const Station& station, const CheckOptions& options) {
    const bool hasRecord = options.observed != nullptr || !options.observedFile.empty();
    if (!options.model && !hasRecord)
        throw Error(ErrorKind::invalid, "nothing to check: neither the model nor a record");
    if (options.dropFlagged && !hasRecord)
        throw Error(ErrorKind::invalid,
                    "dropFlagged describes the observed record: give observed or observedFile");
    auto details = std::make_shared<CheckDetails>();
    CheckInput& input = details->input;
    if (RunObserver* observer = options.observer)
        input.stop = [observer] { return observer->stopRequested(); };
    if (options.model) {
        input.station = station;
        input.stationOrigin = options.origin;
        input.stationFileName = options.stationFile;
        input.paramsName =
            options.modelName.empty() ? defaultModelName(station, options) : options.modelName;
    } else {
        // Only the series are needed: no parameters are read (months held).
        input.station.model = ClassicModel{MonthlyParams{}, {}, {}, {}};
    }
    readCheckSeries(series, input);
    if (input.files.empty()) throw Error(ErrorKind::invalid, "no series file given");
    if (options.model && options.warnings != nullptr) {
        Station named = input.station;
        if (input.stationOrigin == StationOrigin::none) {
            named.code.clear();
            named.scale = 1.0f;
        }
        warnAboutParameters(named, input.paramsName, *options.warnings);
    }

    CheckReport report;
    std::string weatherSource;
    std::string droppedNote;  // what was dropped from the record, for the report
    details->model = options.model;
    details->observed = hasRecord;
    details->observedName =
        options.observedName.empty() ? options.observedFile.string() : options.observedName;
    if (hasRecord) {
        std::optional<DailyRecord> read;
        if (options.observed == nullptr)
            read = readRecord(options.observedFile, options.observedReading, options.warnings);
        const DailyRecord& given = options.observed != nullptr ? *options.observed : *read;
        std::optional<DailyRecord> kept;
        if (options.dropFlagged) {
            QualityOptions quality;
            quality.threshold = options.threshold;
            const QualityReport flagged = checkRecord(given, quality);
            DroppedValues dropped;
            kept = withoutFlagged(given, flagged, &dropped);
            droppedNote = droppedText(flagged, dropped);
        }
        const DailyRecord& record = kept ? *kept : given;
        std::vector<float> generated;
        std::vector<long> seriesYears;
        for (const auto& f : input.files) {
            generated.insert(generated.end(), f.begin(), f.end());
            seriesYears.push_back(static_cast<long>(f.size() / kDaysPerYear));
        }
        std::string problem;
        if (!compareWithObserved(record, generated, options.threshold, details->comparison,
                                 problem, seriesYears)) {
            Problem why;
            why.file = details->observedName;
            why.key = "observed";
            why.reason = problem;
            throw Error(ErrorKind::invalid, "observed " + details->observedName + ": " + problem,
                        why);
        }
        details->comparison.dropped = droppedNote;
        details->weather = observedWeather(station, record, series, input, options, generated,
                                           seriesYears, weatherSource);
    }
    if (options.model) {
        details->result = runCheck(input);
        details->text = checkReportText(input, details->result);
        addModelRows(details->result, report.rows);
        CheckModelSummary part;
        const CheckResult& r = details->result;
        part.tests = r.tests;
        part.bounds = r.bounds;
        part.level = r.level;
        part.years = r.years;
        part.fileYears = r.fileYears;
        part.station = stationDescription(input, r);
        part.selected = r.selected;
        part.referenceYears = r.referenceYears;
        part.off = r.offList;
        report.off = r.offList;
        report.model = std::move(part);
    }
    if (hasRecord) {
        const ObservedComparison& c = details->comparison;
        details->text += observedReportText(c, details->observedName);
        addObservedRows(c, report.rows);
        CheckObservedSummary part;
        part.recordYears = c.recordYears;
        part.completeYears = c.completeYears;
        part.missingDays = c.missingDays;
        part.generatedYears = c.generatedYears;
        part.blocks = c.blocks;
        part.unusedYears = c.unusedYears;
        part.threshold = c.threshold;
        part.season = seasonLabel(c.seasonStart);
        part.off = c.offList;
        part.weak = c.weakList;
        if (const std::optional<ObservedWeather>& w = details->weather) {
            details->text += observedWeatherText(*w, weatherSource);
            addObservedWeatherRows(*w, report.rows);
            part.off.insert(part.off.end(), w->offList.begin(), w->offList.end());
            part.weak.insert(part.weak.end(), w->weakList.begin(), w->weakList.end());
            part.weatherRows = static_cast<long>(w->rows.size());
            part.weatherNotes = w->notes;
        }
        report.off.insert(report.off.end(), part.off.begin(), part.off.end());
        report.observed = std::move(part);
    }
    report.details = std::move(details);
    return report;
}

std::string reportText(const CheckReport& report) {
    return report.details ? report.details->text : std::string();
}

std::string reportSvg(const CheckReport& report) {
    if (!report.details) return {};
    const CheckDetails& d = *report.details;
    const ObservedWeather* weather = d.weather ? &*d.weather : nullptr;
    ObservedPictures observed;
    if (d.observed) observed = observedPictures(d.comparison, d.observedName, weather);
    if (!d.model) return observed.svg;
    return reportSvg(d.input, d.result, d.observed ? &observed : nullptr);
}

std::string reportHtml(const CheckReport& report) {
    if (!report.details) return {};
    const CheckDetails& d = *report.details;
    const ObservedWeather* weather = d.weather ? &*d.weather : nullptr;
    if (!d.model) return observedHtml(d.comparison, d.observedName, d.text, weather);
    ObservedPictures observed;
    if (d.observed) observed = observedPictures(d.comparison, d.observedName, weather);
    return reportHtml(d.input, d.result, d.text, d.observed ? &observed : nullptr);
}

void saveReport(const CheckReport& report, const std::filesystem::path& path,
                TemporaryFileHook* hook) {
    const std::string name = path.string();
    const bool html = name.ends_with(".html");
    if (!html && !name.ends_with(".svg"))
        throw Error(ErrorKind::invalid, "report '" + name + "': the name must end in .svg or .html");
    std::string reason;
    if (!writeFileAtomically(path, html ? reportHtml(report) : reportSvg(report), reason, hook)) {
        Problem why;
        why.file = name;
        why.reason = reason;
        throw Error(ErrorKind::notWritten, "report '" + name + "' not written: " + reason, why);
    }
}

std::optional<Station> catalogueStationOfSeriesNames(
    const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const std::filesystem::path& p : files) paths.push_back(p.string());
    const Station* station = catalogueStationOfSeriesNames(paths);
    if (station == nullptr) return std::nullopt;
    return *station;
}

}  // namespace rainseries
