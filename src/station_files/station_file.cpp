/*
 * Turns a station file's TOML text into a StationFile, or throws a StationFileError naming the
 * line and key at fault. Reader checks the key names first, then the station's own values, then
 * the model: a classic model ends up with the path of its parameter file, a markov model with its
 * numbers read from the text. Reader::fail throws, so reading stops at the first problem it
 * reports; an odd sum of class shares just warns. parseStationText takes its text from the caller,
 * while readStationFile loads the file and also checks that the parameter file exists.
 */
#include "station_files/station_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>
#include <toml++/toml.h>

#include "core/files.h"
#include "core/text.h"
#include "generation/daily_model.h"
#include "generation/markov_limits.h"
#include "station_files/station_weather.h"

namespace rainseries {

namespace {

// Leaves out the line when it is 0 and the key when it is empty, so the same function serves
// faults with no place in the text, such as a missing key or an unreadable file.
std::string errorMessage(const std::filesystem::path& file, int line, const std::string& key,
                         const std::string& reason) {
    std::string text = "station file " + rainseries::quoted(file.string(), 200);
    if (line > 0) text += ", line " + std::to_string(line);
    if (!key.empty()) text += ", key " + rainseries::quoted(key);
    return text + ": " + reason;
}

// Text from outside made printable: bytes outside printable ASCII as \xNN.
std::string printable(std::string_view text) {
    const std::string q = rainseries::quoted(text, 400);
    return q.substr(1, q.size() - 2);
}

// The models' names as a station file's messages list them: "classic" and
// "markov".
std::string modelList() {
    const std::vector<std::string> names = modelNames();
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += '"' + names[i] + '"';
    }
    return text;
}

// Reads one station file. It keeps references to the path and the warnings sink, so both must
// outlive it, and section_ is the one member that changes while reading.
class Reader {
  public:
    Reader(const std::filesystem::path& file, Diagnostics& warnings)
        : file_(file), warnings_(warnings) {}

    StationFile read(std::string_view text) {
        toml::table table;
        try {
            table = toml::parse(text, file_.string());
        } catch (const toml::parse_error& e) {
            fail(lineOf(e.source()), {}, "not a TOML file: " + printable(e.description()));
        }
        // Unknown keys are looked for before required ones, so a misspelt `code` is answered with
        // the unknown key and, if one is close, a suggestion, not with "is missing".
        for (const auto& [key, node] : table) {
            bool known = false;
            for (const std::string_view k : kStationFileKeys) known = known || key.str() == k;
            if (known) continue;
            std::string reason = "unknown key " + rainseries::quoted(key.str());
            const std::string_view near = nearestWord(key.str(), kStationFileKeys);
            if (!near.empty()) {
                reason.append("; did you mean '").append(near).append("'?");
            } else {
                reason += "; the keys are";
                for (const std::string_view k : kStationFileKeys) reason.append(" ").append(k);
            }
            fail(lineOf(key.source()), {}, reason);
        }

        StationFile result;
        Station& station = result.station;
        station.number = 0;
        station.code = requiredString(table, "code");
        if (!isStationCode(station.code))
            fail(lineOf(table.get("code")->source()), "code",
                 "the code must be 1 to 32 letters, digits, '-' or '_', not " +
                     rainseries::quoted(station.code));
        station.name = requiredString(table, "name");
        if (station.name.empty()) fail(lineOf(table.get("name")->source()), "name", "is empty");
        station.scale = readScale(table);
        station.classes = readClasses(table);
        station.quota = readQuota(table);
        if (table.contains("source")) station.source = requiredString(table, "source");
        readStationWeather(table, file_, station);
        // Without a model key: the classic model.
        DailyModel kind = ClassicModel{};
        if (const toml::node* model = table.get("model")) {
            // Tested before requiredString so that a [model] table gets advice on where to put the
            // parameters instead of "must be a string in quotes".
            if (model->is_table())
                fail(lineOf(model->source()), "model",
                     "a [model] table is not known to this version; write model = \"markov\" "
                     "and its parameters in a [markov] table");
            const std::string name = requiredString(table, "model");
            const std::optional<DailyModel> named = modelFromName(name);
            if (!named)
                fail(lineOf(model->source()), "model",
                     "unknown model " + rainseries::quoted(name) + "; the models are " +
                         modelList());
            kind = *named;
        }
        // Fetched before the branch because both sides need it: model "markov" demands the table,
        // and the classic model refuses one, so parameters that would have no effect are reported.
        const toml::node* markov = table.get("markov");
        if (std::holds_alternative<MarkovModel>(kind)) {
            if (markov == nullptr) fail(0, "markov", "is missing: model \"markov\" needs a [markov] table");
            if (!markov->is_table())
                fail(lineOf(markov->source()), "markov", "must be a [markov] table");
            station.model = readMarkov(*markov->as_table());
            // unreachableLimit answers with a reason, empty when there is none. `limit` may be
            // left out of the table, so the line falls back to 0, which errorMessage omits.
            const std::string unreachable = unreachableLimit(std::get<MarkovModel>(station.model));
            if (!unreachable.empty()) {
                const toml::node* limit = markov->as_table()->get("limit");
                fail(limit != nullptr ? lineOf(limit->source()) : 0, "markov.limit", unreachable);
            }
            const toml::node* end = table.get("transient_end");
            // The last year is stored in the station before whyNotRunnable looks at it, so the
            // check is given the complete model. When it objects, the blame goes to transient_end
            // if there is one, otherwise to year_rho, which may itself be absent.
            if (end != nullptr) readTransientEnd(*markov->as_table(), *end, station);
            const std::string why = whyNotRunnable(station);
            if (!why.empty()) {
                const toml::node* rho = markov->as_table()->get("year_rho");
                if (end != nullptr)
                    fail(lineOf(end->source()), "transient_end", why);
                fail(rho != nullptr ? lineOf(rho->source()) : 0, "markov.year_rho", why);
            }
            if (const toml::node* params = table.get("params"))
                fail(lineOf(params->source()), "params",
                     "model \"markov\" takes its parameters from the [markov] table, not a "
                     "parameter file");
            return result;
        }
        if (markov != nullptr)
            fail(lineOf(markov->source()), "markov",
                 "a [markov] table needs model = \"markov\"");
        if (const toml::node* end = table.get("transient_end"))
            fail(lineOf(end->source()), "transient_end",
                 "a [transient_end] table needs model = \"markov\"");
        const std::string params = requiredString(table, "params");
        // Kept in the result because parsing does not check that the file exists; readStationFile
        // does so later and then needs the line for its message.
        result.paramsLine = lineOf(table.get("params")->source());
        if (params.empty()) fail(result.paramsLine, "params", "is empty");
        // A relative path stays within the station file's folder; a file
        // elsewhere is named by its absolute path.
        const std::filesystem::path relative = std::filesystem::path(params).lexically_normal();
        // Normalizing works on the text of the path, without touching the disk: "a/../b.par"
        // becomes "b.par" and passes, "a/../../b.par" becomes "../b.par" and is refused. Looking
        // at the first component is therefore enough.
        if (relative.is_relative() && !relative.empty() && *relative.begin() == "..")
            fail(result.paramsLine, "params",
                 rainseries::quoted(params, 200) +
                     " leaves the station file's folder: name a file in that folder or below "
                     "it, or give an absolute path");
        // operator/ drops the left side when `params` is absolute, so this one expression covers
        // both a file beside the station file and one named by its full path.
        station.model = ClassicModel{{}, file_.parent_path() / params, {}, {}};
        return result;
    }

    [[noreturn]] void fail(int line, const std::string& key, const std::string& reason) const {
        throw StationFileError(file_, line, key, reason);
    }

  private:
    // The table whose keys are read, as messages name it.
    mutable std::string section_ = "markov";

    // toml++ counts lines from 1 and gives 0 to nodes that did not come from parsed text, which
    // matches the meaning of 0 in errorMessage and is what readTransientEnd tests for.
    static int lineOf(const toml::source_region& region) {
        return static_cast<int>(region.begin.line);
    }

    std::string requiredString(const toml::table& table, const char* key) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) fail(0, key, "is missing");
        const std::optional<std::string> value = node->value_exact<std::string>();
        if (!value) fail(lineOf(node->source()), key, "must be a string in quotes");
        if (value->find('\0') != std::string::npos)
            fail(lineOf(node->source()), key,
                 "holds a NUL character (\\u0000), which no name or path may hold");
        return *value;
    }

    // A number: a TOML integer or floating-point value. Fails with `what`.
    double number(const toml::node& node, const std::string& key, const std::string& what) const {
        if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
        if (const auto* f = node.as_floating_point()) return f->get();
        fail(lineOf(node.source()), key, what);
    }

    // Twelve numbers from `low` to `high` under `key` of the [markov] table.
    void monthly(const toml::table& table, const char* key, double low, double high,
                 double (&out)[12]) const {
        const std::string name = section_ + "." + key;
        const toml::node* node = table.get(key);
        if (node == nullptr) fail(0, name, "is missing");
        const toml::array* list = node->as_array();
        if (list == nullptr || list->size() != 12)
            fail(lineOf(node->source()), name, "must be a list of twelve numbers, one per month");
        for (std::size_t m = 0; m < 12; ++m) {
            const toml::node& item = (*list)[m];
            const std::string what = std::string(kMonthNames[m]) + " must be a number from " +
                                     numberInMessage(low) + " to " + numberInMessage(high);
            const double v = number(item, name, what);
            // Written as a negated "inside the range" because TOML allows nan: comparisons with it
            // are false, so this form refuses it, where v < low || v > high would let it pass.
            if (!(v >= low && v <= high))
                fail(lineOf(item.source()), name, what + ", not " + numberInMessage(v));
            out[m] = v;
        }
    }

    // A NaN fallback marks the key as required, as for year_cv and tail_shape; another fallback is
    // returned as it is, without the range check.
    double single(const toml::table& table, const char* key, double low, double high,
                  double fallback) const {
        const std::string name = section_ + "." + key;
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            if (std::isnan(fallback)) fail(0, name, "is missing");
            return fallback;
        }
        const std::string what =
            "must be a number from " + numberInMessage(low) + " to " + numberInMessage(high);
        const double v = number(*node, name, what);
        if (!(v >= low && v <= high))
            fail(lineOf(node->source()), name, what + ", not " + numberInMessage(v));
        return v;
    }

    // A whole number from `low` to `high` under `key` of the [markov] table, or
    // `fallback` when the key is not there.
    int wholeNumber(const toml::table& table, const char* key, int low, int high,
                    int fallback) const {
        const std::string name = section_ + "." + key;
        const toml::node* node = table.get(key);
        if (node == nullptr) return fallback;
        const std::string what =
            "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        const auto* i = node->as_integer();
        if (i == nullptr) fail(lineOf(node->source()), name, what);
        // Compared as TOML's 64-bit integer, before the cast: 4294967297 cut to 32 bits would be 1
        // and pass as a valid order.
        if (i->get() < low || i->get() > high)
            fail(lineOf(node->source()), name, what + ", not " + std::to_string(i->get()));
        return static_cast<int>(i->get());
    }

    // Fails on `key` when it is in the table although `why` makes it unused.
    void unused(const toml::table& table, const char* key, const std::string& why) const {
        if (const toml::node* node = table.get(key))
            fail(lineOf(node->source()), section_ + "." + key, why);
    }

    // Runs on the [markov] table and again on the copy merged with [transient_end]; section_ tells
    // which one the messages name. Family, tail and order are read early because they decide which
    // of the later keys are read or refused.
    MarkovModel readMarkov(const toml::table& table) const {
        static constexpr std::string_view kKeys[] = {
            "family",        "tail",          "threshold",     "order",         "year_cv",
            "year_rho",      "month_sd",      "month_rho",     "p_wet_dry",     "p_wet_wet",
            "p_wet_dry_dry", "p_wet_dry_wet", "p_wet_wet_dry", "p_wet_wet_wet", "shape",
            "scale",         "weight",        "mean1",         "mean2",         "tail_shape",
            "tail_from",     "tail_scale",    "limit"};
        for (const auto& [key, node] : table) {
            bool known = false;
            for (const std::string_view k : kKeys) known = known || key.str() == k;
            if (known) continue;
            std::string reason = "unknown key " + rainseries::quoted(key.str()) + " in [" + section_ + "]";
            const std::string_view near = nearestWord(key.str(), kKeys);
            if (!near.empty()) reason.append("; did you mean '").append(near).append("'?");
            fail(lineOf(key.source()), {}, reason);
        }
        MarkovModel p;
        const toml::node* familyNode = table.get("family");
        if (familyNode == nullptr) fail(0, "markov.family", "is missing");
        const std::optional<std::string> family = familyNode->value_exact<std::string>();
        if (!family || (*family != "gamma" && *family != "mixture"))
            fail(lineOf(familyNode->source()), "markov.family",
                 "must be \"gamma\" or \"mixture\"");
        p.family = *family == "gamma" ? AmountFamily::gamma : AmountFamily::mixture;
        if (const toml::node* tailNode = table.get("tail")) {
            const std::optional<std::string> tail = tailNode->value_exact<std::string>();
            if (!tail || (*tail != "gpd" && *tail != "none"))
                fail(lineOf(tailNode->source()), "markov.tail",
                     "must be \"gpd\" (a generalized Pareto tail) or \"none\"");
            if (*tail == "gpd") p.tail = AmountTail::generalizedPareto;
        }
        const double inf = std::numeric_limits<double>::infinity();
        const double big = std::numeric_limits<double>::max();
        p.threshold = single(table, "threshold", 0.0, big, 0.1);
        p.order = wholeNumber(table, "order", 1, 2, 1);
        p.yearCv = single(table, "year_cv", 0.0, 3.0, std::nan(""));
        p.yearRho = single(table, "year_rho", 0.0, 0.99, 0.0);
        p.monthSd = single(table, "month_sd", 0.0, 3.0, 0.0);
        p.monthRho = single(table, "month_rho", 0.0, 0.99, 0.0);
        // Plain arrays gather the lists until the loop below spreads them over the months. The
        // second-order lists and `limit` are used there even when their keys are absent, so they
        // must start at 0; c is filled and read for a mixture alone.
        double pd[12], pw[12], a[12], b[12], c[12], limit[12] = {};
        double dd[12] = {}, dw[12] = {}, wd[12] = {}, ww[12] = {};
        double from[12] = {}, spread[12] = {};
        monthly(table, "p_wet_dry", 0.0, 1.0, pd);
        monthly(table, "p_wet_wet", 0.0, 1.0, pw);
        static constexpr const char* kSecondOrder[] = {"p_wet_dry_dry", "p_wet_dry_wet",
                                                       "p_wet_wet_dry", "p_wet_wet_wet"};
        if (p.order == 2) {
            monthly(table, "p_wet_dry_dry", 0.0, 1.0, dd);
            monthly(table, "p_wet_dry_wet", 0.0, 1.0, dw);
            monthly(table, "p_wet_wet_dry", 0.0, 1.0, wd);
            monthly(table, "p_wet_wet_wet", 0.0, 1.0, ww);
        } else {
            for (const char* key : kSecondOrder)
                unused(table, key, "is for a second-order chain: add order = 2, or remove it");
        }
        // a and b change meaning with the family: shape and scale for gamma, weight and mean1 for
        // a mixture, which also fills c. The loop that fills p.months has to make the same
        // distinction.
        if (p.family == AmountFamily::gamma) {
            monthly(table, "shape", 1e-3, 1e3, a);
            monthly(table, "scale", 1e-6, 1e6, b);
        } else {
            monthly(table, "weight", 0.0, 1.0, a);
            monthly(table, "mean1", 1e-6, 1e6, b);
            monthly(table, "mean2", 1e-6, 1e6, c);
        }
        if (p.tail == AmountTail::generalizedPareto) {
            p.tailShape = single(table, "tail_shape", -1.0, 0.99, std::nan(""));
            monthly(table, "tail_from", 0.0, 1e6, from);
            monthly(table, "tail_scale", 1e-6, 1e6, spread);
        } else {
            for (const char* key : {"tail_shape", "tail_from", "tail_scale"})
                unused(table, key, "is for a generalized Pareto tail: add tail = \"gpd\", or remove it");
        }
        // Without the key the limits stay 0, which stands for none; a 0 inside the list frees a
        // single month in the same way.
        if (table.contains("limit")) monthly(table, "limit", 0.0, inf, limit);
        for (int m = 0; m < 12; ++m) {
            MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
            x.pWetDry = static_cast<float>(pd[m]);
            x.pWetWet = static_cast<float>(pw[m]);
            x.pWetDryDry = static_cast<float>(dd[m]);
            x.pWetDryWet = static_cast<float>(dw[m]);
            x.pWetWetDry = static_cast<float>(wd[m]);
            x.pWetWetWet = static_cast<float>(ww[m]);
            if (p.family == AmountFamily::gamma) {
                x.shape = a[m];
                x.scale = b[m];
            } else {
                x.weight = a[m];
                x.mean1 = b[m];
                x.mean2 = c[m];
            }
            if (p.tail == AmountTail::generalizedPareto) {
                x.tailFrom = from[m];
                x.tailScale = spread[m];
            }
            // With the default threshold 0.1, a limit of 0 skips the test, 0.1 is refused and 0.2
            // passes. A positive limit can come from the list alone, so table.get("limit") is not
            // null here.
            if (limit[m] > 0.0 && !(limit[m] > p.threshold))
                fail(lineOf(table.get("limit")->source()), section_ + ".limit",
                     std::string(kMonthNames[m]) + "'s limit " + numberInMessage(limit[m]) +
                         " must be above the threshold " + numberInMessage(p.threshold) +
                         " (or 0: none)");
            x.limit = limit[m];
        }
        return p;
    }

    // The [transient_end] table: the months and year_cv of a series' last
    // year, the [markov] table's month lists and year_cv under the same names
    // (what it leaves out stays as [markov] has it).
    void readTransientEnd(const toml::table& markov, const toml::node& node,
                          Station& station) const {
        // family, tail, tail_shape, order, threshold and the other [markov] keys not named here
        // cannot change in the last year; they reach it from [markov] through the merge.
        static constexpr std::string_view kEndKeys[] = {
            "year_cv",       "p_wet_dry",     "p_wet_wet",  "p_wet_dry_dry", "p_wet_dry_wet",
            "p_wet_wet_dry", "p_wet_wet_wet", "shape",      "scale",         "weight",
            "mean1",         "mean2",         "tail_from",  "tail_scale",    "limit"};
        const toml::table* end = node.as_table();
        if (end == nullptr) fail(lineOf(node.source()), "transient_end", "must be a table");
        // Starting from a copy of [markov] and overwriting it key by key lets readMarkov check the
        // last year by the same rules. A list is replaced whole: to change one month, all twelve
        // values are given.
        toml::table merged = markov;
        for (const auto& [key, value] : *end) {
            bool known = false;
            for (const std::string_view k : kEndKeys) known = known || key.str() == k;
            if (!known) {
                std::string reason =
                    "unknown key " + rainseries::quoted(key.str()) + " in [transient_end]";
                const std::string_view near = nearestWord(key.str(), kEndKeys);
                if (!near.empty()) reason.append("; did you mean '").append(near).append("'?");
                fail(lineOf(key.source()), {}, reason);
            }
            merged.insert_or_assign(key, value);
        }
        // From here messages say "transient_end."; section_ must be back at "markov" on both ways
        // out, since it is a member and outlasts this call.
        section_ = "transient_end";
        MarkovModel last;
        try {
            last = readMarkov(merged);
        } catch (const StationFileError& e) {
            // The copies in `merged` lost their lines: the key's own line, or
            // the table's.
            section_ = "markov";
            if (e.line() != 0) throw;
            const std::string prefix = "transient_end.";
            const toml::node* at =
                e.key().rfind(prefix, 0) == 0 ? end->get(e.key().substr(prefix.size())) : nullptr;
            fail(lineOf(at != nullptr ? at->source() : node.source()), e.key(), e.reason());
        }
        section_ = "markov";
        const std::string unreachable = unreachableLimit(last);
        if (!unreachable.empty()) fail(lineOf(node.source()), "transient_end.limit", unreachable);
        // Just the months and year_cv are carried over; the rest of `last` repeats what [markov]
        // gave. read() must have stored the MarkovModel by now, or std::get throws.
        auto& model = std::get<MarkovModel>(station.model);
        model.transientEnd = MarkovModel::TransientEnd{last.months, last.yearCv};
    }

    QuotaRule readQuota(const toml::table& table) const {
        const toml::node* node = table.get("quota");
        if (node == nullptr) return QuotaRule::capped;
        const std::optional<std::string> rule = node->value_exact<std::string>();
        if (!rule || (*rule != "capped" && *rule != "stratified"))
            fail(lineOf(node->source()), "quota",
                 "must be \"capped\" (a class takes years while below its share) or "
                 "\"stratified\" (each class's count drawn so that its expectation is its share)");
        return *rule == "stratified" ? QuotaRule::stratified : QuotaRule::capped;
    }

    float readScale(const toml::table& table) const {
        const toml::node* node = table.get("scale");
        if (node == nullptr) return 1.0f;
        const std::string what = "the scale factor must be a finite number above 0";
        const double value = number(*node, "scale", what);
        const auto scale = static_cast<float>(value);
        // Tested after narrowing to float, since that is what gets stored: 1e-50 is above 0 as a
        // double but becomes 0 as a float and is refused, with the message showing the double.
        if (!(std::isfinite(scale) && scale > 0.0f))
            fail(lineOf(node->source()), "scale", what + ", not " + numberInMessage(value));
        return scale;
    }

    ClassTable readClasses(const toml::table& table) const {
        const toml::node* node = table.get("classes");
        if (node == nullptr) return ClassTable::noCheck();
        const int line = lineOf(node->source());
        const toml::array* list = node->as_array();
        if (list == nullptr)
            fail(line, "classes", "must be a list of ten shares in [ ], one per 100-mm class");
        if (list->size() != 10)
            fail(line, "classes",
                 "must be a list of ten shares, one per 100-mm class, not " +
                     std::to_string(list->size()));
        ClassTable classes;
        for (std::size_t c = 0; c < kClassCount; ++c) {
            const toml::node& item = (*list)[c];
            const std::string what = "share " + std::to_string(c + 1) + " (" +
                                     classLabel(static_cast<int>(c)) +
                                     ") must be a number from 0 to 1";
            const double share = number(item, "classes", what);
            if (!(share >= 0.0 && share <= 1.0))
                fail(lineOf(item.source()), "classes", what + ", not " + numberInMessage(share));
            classes.shares[c] = static_cast<float>(share);
        }
        const double sum = classes.sum();
        // A wrong sum is tolerated with a warning, unlike a share outside 0 to 1: ten shares of
        // 0.1 pass quietly, ten of 0.09 sum to 0.9 and are reported. A table that checks nothing
        // is exempt.
        if (!classes.checksNothing() && (sum < 0.98 || sum > 1.02))
            warnings_.warning(errorMessage(
                file_, line, "classes",
                "the shares sum to " + formatGeneral(sum, 4) +
                    ", not 1 (0.98 to 1.02): the class quotas may not fill, or may close "
                    "before the series does"));
        return classes;
    }

    const std::filesystem::path& file_;
    Diagnostics& warnings_;
};

}  // namespace

// Builds the readable message and, beside it, a Problem with the separate parts; readTransientEnd
// relies on line, key and reason staying apart when it throws again with a better line.
StationFileError::StationFileError(const std::filesystem::path& file, int line,
                                   const std::string& key, const std::string& reason,
                                   ErrorKind kind)
    : Error(kind, errorMessage(file, line, key, reason),
            Problem{file.string(), line, 0, key, reason}),
      file_(file) {}

// `file` serves the messages and is the base for a relative `params`, so it has to be the real
// path even when the text comes from elsewhere. A fresh Reader per call starts with section_ at
// "markov".
StationFile parseStationText(std::string_view text, const std::filesystem::path& file,
                             Diagnostics& warnings) {
    return Reader(file, warnings).read(text);
}

StationFile readStationFile(const std::filesystem::path& file, Diagnostics& warnings) {
    std::string text;
    std::string reason;
    if (!readWholeFile(file, text, reason, kMaxSmallFileBytes)) {
        std::error_code ignored;
        // The kind of error is settled after the failure: a file that exists but could not be read
        // is unreadable, otherwise notFound. The error_code overload keeps exists() from throwing
        // a different exception; if the lookup itself fails, the answer is false and the kind
        // notFound.
        throw StationFileError(file, 0, {}, "cannot be read: " + reason,
                               std::filesystem::exists(file, ignored) ? ErrorKind::unreadable
                                                                      : ErrorKind::notFound);
    }
    StationFile result = parseStationText(text, file, warnings);
    std::error_code ec;
    const std::filesystem::path params = parameterFile(result.station.model);
    // An empty path means there is no parameter file to look for. A directory or a path that
    // cannot be examined counts as absent, as is_regular_file returns false for both, and the line
    // saved while parsing tells where the name stands.
    if (!params.empty() && !std::filesystem::is_regular_file(params, ec))
        throw StationFileError(file, result.paramsLine, "params",
                               "the parameter file " + rainseries::quoted(params.string(), 200) +
                                   " is not there");
    return result;
}

}  // namespace rainseries
