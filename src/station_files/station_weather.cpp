/*
 * Reads the weather part of a parsed station file: the coordinates, and the [temperature] and
 * [radiation] tables, which must come together or not at all. readStationWeather sets the order of
 * the work and leaves the lookups and most checks to a WeatherReader, which throws
 * StationFileError at the first fault. Coordinates go straight into the station, since the
 * latitude is needed to accept the tables. Everything else gathers in a local WeatherModel, handed
 * over only when all checks have passed, so a fault leaves the station's earlier weather
 * untouched.
 */
#include "station_files/station_weather.h"

#include <cmath>
#include <span>

#include "core/calendar.h"
#include "core/text.h"
#include "station_files/station_file.h"
#include "station_files/station_weather_text.h"
#include "weather/harmonics.h"
#include "weather/weather_generator.h"

namespace rainseries {

namespace {

// Lines count from 1. A node that did not come from parsing gives 0, which StationFileError takes
// to mean the whole file.
int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// The largest value a matrix of the residuals' steps or anomalies may hold.
constexpr double kLargestStep = 5.0;

// What a weather list's course through the year may reach: temperatures
// within those measured on Earth (means, -90 to 60 C), their SDs and the
// shifts that wet days next to a day bring within 25 and 30 C in size;
// radiation as
// shares of the clear-sky radiation, every list within -2 and 2.
struct CourseRange {
    // `what` is set into courseWithin's message directly before " lie from", which is why the
    // texts are plural and end in a comma.
    double low, high;
    const char* what;
};
// `part` is the key without its tmax_ or tmin_ prefix; with the prefix left on, a mean would match
// neither test and be held to the range of the shifts. For radiation the part makes no difference.
CourseRange courseRange(bool radiation, const std::string_view part) {
    if (radiation) return {-2.0, 2.0, "radiation's values, shares of the clear-sky radiation,"};
    if (part.starts_with("mean_")) return {-90.0, 60.0, "the mean temperatures, C,"};
    if (part.starts_with("sd_"))
        return {-25.0, 25.0, "the temperatures' SDs, C (a course below 0 is taken as 0),"};
    return {-30.0, 30.0, "the shifts of the temperature that wet days bring, C,"};
}

// Looks up, checks and converts the values of one station file. It keeps references to the table
// and the path, so both must outlive it. The helpers change nothing but the array they are given
// to fill.
class WeatherReader {
  public:
    WeatherReader(const toml::table& table, const std::filesystem::path& file)
        : table_(table), file_(file) {}

    // Being noreturn, it lets callers use a pointer or an optional right after the test that would
    // have failed, with no else branch.
    [[noreturn]] void fail(int line, const std::string& key, const std::string& reason) const {
        throw StationFileError(file_, line, key, reason);
    }

    // An absent coordinate is no fault and gives nullopt. Both ends of the range are allowed.
    std::optional<double> coordinate(const PlaceRange& range) const {
        const toml::node* node = table_.get(range.key);
        if (node == nullptr) return std::nullopt;
        const std::string what = "must be a number from " + formatGeneral(range.low, 6) + " to " +
                                 formatGeneral(range.high, 6);
        const std::optional<double> v = number(*node);
        // The range test is negated as a whole so that nan, which TOML can express, fails it. A
        // value that is not a number gets the message without the "not ..." part, as there is no
        // number to show.
        if (!v || !(*v >= range.low && *v <= range.high))
            fail(lineOf(*node), range.key, v ? what + ", not " + numberInMessage(*v) : what);
        return v;
    }

    // Returns the table under `name`, or null when the file has none. Its keys are checked before
    // any value is read, so a misspelt key is reported as unknown, with a suggestion if one is
    // near, and not as a missing list.
    const toml::table* section(const char* name, std::span<const std::string_view> keys) const {
        const toml::node* node = table_.get(name);
        if (node == nullptr) return nullptr;
        const toml::table* t = node->as_table();
        if (t == nullptr) fail(lineOf(*node), name, std::string("must be a [") + name + "] table");
        for (const auto& [key, value] : *t) {
            bool known = false;
            for (const std::string_view k : keys) known = known || key.str() == k;
            if (known) continue;
            // The namespace is spelt out because argument-dependent lookup on a std::string_view
            // could also find std::quoted.
            std::string reason =
                "unknown key " + rainseries::quoted(key.str()) + " in [" + name + "]";
            const std::string_view near = nearestWord(key.str(), keys);
            if (!near.empty()) reason.append("; did you mean '").append(near).append("'?");
            // Points at the line of the key itself, not of its value. The key argument stays
            // empty, since the reason already names the key and its table.
            fail(static_cast<int>(key.source().begin.line), {}, reason);
        }
        return t;
    }

    // The list under `key`; left as it is when `optional` and the key is
    // absent.
    template <std::size_t N>
    void list(const toml::table& t, const char* section, const std::string& key,
              std::array<double, N>& out, bool optional = false) const {
        // Messages name the key with its table, for example temperature.tmax_mean_dry.
        const std::string name = std::string(section) + "." + key;
        const toml::node* node = t.get(key);
        if (node == nullptr && optional) return;
        // A missing key has no line of its own, so the message gives the table's.
        if (node == nullptr) fail(lineOf(t), name, "is missing");
        const toml::array* values = node->as_array();
        if (values == nullptr || values->size() != N)
            fail(lineOf(*node), name, "must be a list of " + std::to_string(N) + " numbers");
        // TOML has inf and nan as floats, hence the test for finite values besides the one for
        // type. Positions in messages count from 1. A fault midway leaves `out` partly filled,
        // which does no harm as long as the caller drops it on the exception.
        for (std::size_t i = 0; i < N; ++i) {
            const std::optional<double> v = number((*values)[i]);
            if (!v || !std::isfinite(*v))
                fail(lineOf((*values)[i]), name,
                     "value " + std::to_string(i + 1) + " must be a finite number");
            out[i] = *v;
        }
    }

    // Twelve lists of nine numbers under `key` of [temperature]: a matrix
    // per month.
    void matrices(const toml::table& t, const std::string& key,
                  std::array<WeatherMatrix, kMonths>& out) const {
        // Unlike list, this has no optional form: a caller whose key may be absent has to look for
        // it first.
        const std::string name = "temperature." + key;
        const toml::node* node = t.get(key);
        if (node == nullptr) fail(lineOf(t), name, "is missing");
        const toml::array* months = node->as_array();
        if (months == nullptr || months->size() != out.size())
            fail(lineOf(*node), name, "must be twelve lists of nine numbers, one per month");
        for (std::size_t m = 0; m < out.size(); ++m) {
            const toml::array* values = (*months)[m].as_array();
            if (values == nullptr || values->size() != out[m].size())
                fail(lineOf((*months)[m]), name,
                     std::string(kMonthNames[m]) + " must be a list of nine numbers");
            // The nine numbers keep their order in the file. Exactly 5 or -5 still passes.
            for (std::size_t i = 0; i < out[m].size(); ++i) {
                const std::optional<double> v = number((*values)[i]);
                if (!v || !std::isfinite(*v))
                    fail(lineOf((*values)[i]), name,
                         std::string(kMonthNames[m]) + "'s value " + std::to_string(i + 1) +
                             " must be a finite number");
                // The residuals' steps and anomalies relate standardised
                // residuals: fitted ones stay near 1 (De Bilt's largest 1.03).
                if (std::fabs(*v) > kLargestStep)
                    fail(lineOf((*values)[i]), name,
                         std::string(kMonthNames[m]) + "'s value " + std::to_string(i + 1) +
                             " is " + numberInMessage(*v) +
                             ": the values relate standardised "
                             "residuals and lie from -5 to 5");
                out[m][i] = *v;
            }
        }
    }

    // Refuses the course of `h` (read from `key` of `section`) where it
    // leaves low ... high on some day of the year: `what` says what the
    // values are.
    void courseWithin(const toml::table& t, const char* section, const std::string& key,
                      const Harmonics& h, double low, double high, const char* what) const {
        // Tests the course on each of 365 days and not the list itself, because harmonics that are
        // each small can add up to a value outside the range. Days count from 0 here and from 1 in
        // the message: a fault at day 200 is reported as day 201.
        for (int day = 0; day < 365; ++day) {
            const double v = harmonicValue(h, day);
            // Written as the condition to go on, so a nan fails it and is refused.
            if (v >= low && v <= high) continue;
            // An optional list that is absent is checked too, with the values the model started
            // with; there is then no node, and the table's line has to serve.
            const toml::node* node = t.get(key);
            fail(node != nullptr ? lineOf(*node) : lineOf(t), std::string(section) + "." + key,
                 "its course through the year reaches " + numberInMessage(v) + " on day " +
                     std::to_string(day + 1) + ": " + what + " lie from " + numberInMessage(low) +
                     " to " + numberInMessage(high));
        }
    }

  private:
    // Accepts a TOML integer or float, so 12 and 12.0 mean the same. A string such as "12" or a
    // boolean gives nullopt.
    static std::optional<double> number(const toml::node& node) {
        if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
        if (const auto* f = node.as_floating_point()) return f->get();
        return std::nullopt;
    }

    const toml::table& table_;
    const std::filesystem::path& file_;
};

// section refuses any key that is not listed here. A new entry in kWeatherParts therefore needs
// its tmax_ and tmin_ names added here and its bare name in kRadiationKeys, or files that use it
// are rejected. Both forms of the residual matrices are listed; readStationWeather sees to it that
// a file does not mix them.
constexpr std::string_view kTemperatureKeys[] = {
    "tmax_mean_dry",      "tmax_mean_wet",      "tmax_after_wet_dry", "tmax_after_wet_wet",
    "tmax_before_wet_dry", "tmax_before_wet_wet", "tmax_sd_dry",       "tmax_sd_wet",
    "tmax_after_wet_day_dry", "tmax_after_wet_day_wet", "tmax_before_wet_day_dry",
    "tmax_before_wet_day_wet",
    "tmin_mean_dry",      "tmin_mean_wet",      "tmin_after_wet_dry", "tmin_after_wet_wet",
    "tmin_before_wet_dry", "tmin_before_wet_wet", "tmin_sd_dry",       "tmin_sd_wet",
    "tmin_after_wet_day_dry", "tmin_after_wet_day_wet", "tmin_before_wet_day_dry",
    "tmin_before_wet_day_wet",
    "residual_a",         "residual_b",
    "residual_a_dry_dry", "residual_a_dry_wet", "residual_a_wet_dry", "residual_a_wet_wet",
    "residual_b_dry_dry", "residual_b_dry_wet", "residual_b_wet_dry", "residual_b_wet_wet",
    "monthly_anomaly"};
constexpr std::string_view kRadiationKeys[] = {
    "source",         "mean_dry",       "mean_wet", "after_wet_dry", "after_wet_wet",
    "before_wet_dry", "before_wet_wet", "sd_dry",   "sd_wet",
    "after_wet_day_dry", "after_wet_day_wet", "before_wet_day_dry", "before_wet_day_wet"};

}  // namespace

// Fills the coordinates and the weather of `station` from the file's top-level `table`; `file`
// serves only for messages. Throws StationFileError on the first fault, by which time the
// coordinates may already be set.
void readStationWeather(const toml::table& table, const std::filesystem::path& file,
                        Station& station) {
    const WeatherReader r(table, file);
    station.latitude = r.coordinate(kLatitudeRange);
    station.longitude = r.coordinate(kLongitudeRange);
    station.elevation = r.coordinate(kElevationRange);
    // Both tables are looked up before the test for a missing one, so a wrong key in either is
    // reported ahead of an absent partner.
    const toml::table* temperature = r.section("temperature", kTemperatureKeys);
    const toml::table* radiation = r.section("radiation", kRadiationKeys);
    // Neither table is the plain case of a station with rain only; the coordinates read above are
    // kept.
    if (temperature == nullptr && radiation == nullptr) return;
    if (temperature == nullptr || radiation == nullptr)
        r.fail(lineOf(temperature != nullptr ? *temperature : *radiation),
               temperature != nullptr ? "temperature" : "radiation",
               "the weather beside the rain needs both a [temperature] and a [radiation] table");
    if (!station.latitude)
        r.fail(lineOf(*temperature), "temperature",
               "the weather beside the rain needs the station's latitude (latitude = degrees "
               "north, south negative): radiation is bounded by the sun's");
    // What an optional key leaves out stays as the model is initialised here.
    WeatherModel model;
    // In the order the tables are written, so that the first fault found is
    // the first in the file.
    for (const bool optional : {false, true})
        for (std::size_t v = 0; v < 2; ++v)
            for (const WeatherPart& part : kWeatherParts)
                if (part.optional == optional) {
                    // The variables are 0 for tmax, 1 for tmin and 2 for radiation. Each part's
                    // `member` is a pointer to member that selects its list within a variable, so
                    // one table of parts serves all three.
                    const std::string key = std::string(v == 0 ? "tmax_" : "tmin_") + part.key;
                    r.list(*temperature, "temperature", key, model.variables[v].*part.member,
                           optional);
                    // Takes the part's key without the prefix, the form courseRange tests for.
                    const CourseRange range = courseRange(false, part.key);
                    r.courseWithin(*temperature, "temperature", key,
                                   model.variables[v].*part.member, range.low, range.high,
                                   range.what);
                }
    // A and B for each pair of states (residual_a_dry_wet: a wet day after a
    // dry one), or one A and B for all four (files written before the pairs
    // were told apart).
    for (const auto& [key, matrices] : {std::pair{std::string("residual_a"), &model.a},
                                        std::pair{std::string("residual_b"), &model.b}}) {
        // The presence of the undivided key decides the form for this matrix; A and B are decided
        // separately, so one may be given whole and the other by pairs.
        const bool one = temperature->get(key) != nullptr;
        // The first pair's key stands for all four here. When it is present and another is not,
        // matrices reports the absent one by its full name.
        if (!one && temperature->get(key + "_" + kWeatherStatePairNames[0]) == nullptr)
            r.fail(lineOf(*temperature), "temperature." + key, "is missing");
        // In the undivided form this is filled once and copied to all four pairs. In the other
        // form each pass overwrites it completely, since matrices either sets every value or
        // throws, so nothing carries over from the pair before.
        std::array<WeatherMatrix, kMonths> month{};
        if (one) r.matrices(*temperature, key, month);
        for (std::size_t p = 0; p < kWeatherStatePairs; ++p) {
            const std::string pairKey = key + "_" + kWeatherStatePairNames[p];
            if (one) {
                // Checked for each pair, so that a single leftover pair key beside the undivided
                // one is refused rather than ignored.
                if (const toml::node* node = temperature->get(pairKey)) {
                    std::string reason = "give either ";
                    reason.append(key).append(" or the four ").append(key);
                    reason += "_<day before>_<day>, not both";
                    r.fail(lineOf(*node), "temperature." + pairKey, reason);
                }
            } else {
                r.matrices(*temperature, pairKey, month);
            }
            // The file lists months within a pair, while the model is indexed by month first and
            // then by pair.
            for (std::size_t m = 0; m < month.size(); ++m) (*matrices)[m][p] = month[m];
        }
    }
    // Monthly anomalies (none in files written before they were fitted).
    if (const toml::node* node = temperature->get("monthly_anomaly")) {
        r.matrices(*temperature, "monthly_anomaly", model.monthlyAnomaly);
        for (std::size_t m = 0; m < model.monthlyAnomaly.size(); ++m)
            for (std::size_t v = 0; v < kWeatherVariables; ++v) {
                // The limit on single entries is too wide to ensure this. A row of 0.6, 0.7, 0
                // gives 0.36 + 0.49 = 0.85 and passes; 0.8, 0.7, 0 gives 1.13 and is refused. At
                // exactly 1 the anomalies would take up the whole spread, so that is refused as
                // well.
                const double variance = anomalyShare(model.monthlyAnomaly[m], v);
                if (!(variance < 1.0))
                    r.fail(lineOf(*(*node->as_array())[m].as_array()),
                           "temperature.monthly_anomaly",
                           std::string(kMonthNames[m]) + "'s row " + std::to_string(v + 1) +
                               ": its squares (the anomalies' share of the variable's spread) "
                               "must sum to less than 1, not " +
                               numberInMessage(variance));
            }
    }
    // The same parts as for temperature, but without a prefix and in a single pass, mandatory and
    // optional lists as they come in kWeatherParts.
    for (const WeatherPart& part : kWeatherParts) {
        r.list(*radiation, "radiation", part.key, model.variables[2].*part.member, part.optional);
        const CourseRange range = courseRange(true, part.key);
        r.courseWithin(*radiation, "radiation", part.key, model.variables[2].*part.member,
                       range.low, range.high, range.what);
    }
    if (const toml::node* source = radiation->get("source")) {
        // value_exact converts nothing: a value that is not a TOML string comes back empty and is
        // refused like an unknown word. Case counts, so "Measured" is refused too.
        const std::optional<std::string> s = source->value_exact<std::string>();
        if (!s || (*s != "measured" && *s != "estimated"))
            r.fail(lineOf(*source), "radiation.source",
                   "must be \"measured\" or \"estimated\" (from the temperature range)");
        model.radiationEstimated = *s == "estimated";
    }
    // Comes last on purpose: a station has either a fully checked weather model or the one it had
    // before.
    station.weather = model;
}

}  // namespace rainseries
