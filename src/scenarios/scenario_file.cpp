// The scenario file (TOML): its name, its [change] targets and its [options].
#include <cmath>
#include <string>
#include <system_error>
#include <toml++/toml.h>

#include "core/files.h"
#include "core/text.h"
#include "core/calendar.h"
#include "rainseries/error.h"
#include "rainseries/scenario.h"

namespace rainseries {

namespace {

constexpr std::string_view kTopKeys[] = {"name", "change", "options"};
constexpr std::string_view kChangeKeys[] = {"wet_days", "wet_day_mean", "dry_spell",
                                            "p99",      "year_cv",      "total"};
constexpr std::string_view kOptionKeys[] = {"classes", "transient"};

class Reader {
  public:
    explicit Reader(const std::filesystem::path& file) : file_(file) {}

    Scenario read(std::string_view text) const {
        toml::table table;
        try {
            table = toml::parse(text, file_.string());
        } catch (const toml::parse_error& e) {
            fail(lineOf(e.source()), {}, "not a TOML file: " + rainseries::quoted(e.description(), 400));
        }
        onlyKnown(table, "", kTopKeys);
        Scenario scenario;
        if (const toml::node* name = table.get("name")) scenario.name = stringAt(*name, "name");
        if (const toml::node* change = table.get("change")) {
            const toml::table* changes = change->as_table();
            if (changes == nullptr) fail(lineOf(change->source()), "change", "must be a [change] table");
            onlyKnown(*changes, "change.", kChangeKeys);
            scenario.wetDays = percent(*changes, "wet_days");
            scenario.wetDayMean = percent(*changes, "wet_day_mean");
            scenario.drySpell = percent(*changes, "dry_spell");
            scenario.p99 = percent(*changes, "p99");
            scenario.total = percent(*changes, "total");
            if (const toml::node* cv = changes->get("year_cv")) {
                if (cv->is_array())
                    fail(lineOf(cv->source()), "change.year_cv",
                         "is one number for the year (the CV of annual totals), not a list");
                scenario.yearCvGiven = true;
                scenario.yearCvPercent = number(*cv, "change.year_cv");
            }
            if (scenario.total.given && scenario.wetDays.given && scenario.wetDayMean.given)
                fail(lineOf(changes->get("total")->source()), "change.total",
                     "the total is the wet-day share times the mean wet-day amount: give it with "
                     "at most one of wet_days and wet_day_mean");
        }
        if (const toml::node* options = table.get("options")) {
            const toml::table* list = options->as_table();
            if (list == nullptr) fail(lineOf(options->source()), "options", "must be an [options] table");
            onlyKnown(*list, "options.", kOptionKeys);
            if (const toml::node* classes = list->get("classes")) {
                const std::string rule = stringAt(*classes, "options.classes");
                if (rule == "shift")
                    scenario.classes = ScenarioClasses::shift;
                else if (rule == "drop")
                    scenario.classes = ScenarioClasses::drop;
                else
                    fail(lineOf(classes->source()), "options.classes",
                         "unknown rule " + rainseries::quoted(rule) + "; the rules are \"shift\" and \"drop\"");
            }
            if (const toml::node* transient = list->get("transient")) {
                const std::optional<bool> ramp = transient->value_exact<bool>();
                if (!ramp) fail(lineOf(transient->source()), "options.transient", "must be true or false");
                scenario.transient = *ramp;
            }
        }
        return scenario;
    }

  private:
    [[noreturn]] void fail(int line, const std::string& key, const std::string& reason) const {
        std::string text = "scenario file " + rainseries::quoted(file_.string(), 200);
        if (line > 0) text += ", line " + std::to_string(line);
        if (!key.empty()) text += ", key " + rainseries::quoted(key);
        throw Error(ErrorKind::invalid, text + ": " + reason,
                    Problem{file_.string(), line, 0, key, reason});
    }

    static int lineOf(const toml::source_region& region) {
        return static_cast<int>(region.begin.line);
    }

    template <std::size_t N>
    void onlyKnown(const toml::table& table, const std::string& prefix,
                   const std::string_view (&keys)[N]) const {
        for (const auto& [key, node] : table) {
            bool known = false;
            for (const std::string_view k : keys) known = known || key.str() == k;
            if (known) continue;
            std::string reason = "unknown key " + rainseries::quoted(key.str());
            const std::string_view near = nearestWord(key.str(), keys);
            if (!near.empty()) {
                reason.append("; did you mean '").append(near).append("'?");
            } else {
                reason += "; the keys here are";
                for (const std::string_view k : keys) reason.append(" ").append(k);
            }
            fail(lineOf(key.source()), prefix + std::string(key.str()), reason);
        }
    }

    std::string stringAt(const toml::node& node, const std::string& key) const {
        const std::optional<std::string> value = node.value_exact<std::string>();
        if (!value) fail(lineOf(node.source()), key, "must be a string in quotes");
        if (value->find('\0') != std::string::npos)
            fail(lineOf(node.source()), key, "holds a NUL character (\\u0000)");
        return *value;
    }

    // A change in percent: a number above -100 (-100 % would remove the statistic).
    double number(const toml::node& node, const std::string& key) const {
        double v = std::nan("");
        if (const auto* i = node.as_integer()) v = static_cast<double>(i->get());
        if (const auto* f = node.as_floating_point()) v = f->get();
        if (!node.is_integer() && !node.is_floating_point())
            fail(lineOf(node.source()), key, "must be a number (a change in percent)");
        if (!(v > -100.0 && v <= 1000.0))
            fail(lineOf(node.source()), key,
                 "must be a change in percent above -100 and at most 1000, not " +
                     numberInMessage(v));
        return v;
    }

    ScenarioChange percent(const toml::table& table, const char* name) const {
        ScenarioChange change;
        const toml::node* node = table.get(name);
        if (node == nullptr) return change;
        const std::string key = std::string("change.") + name;
        change.given = true;
        if (const toml::array* list = node->as_array()) {
            if (list->size() != kMonths)
                fail(lineOf(node->source()), key,
                     "must be one number for every month or a list of twelve, one per month, "
                     "not " + std::to_string(list->size()));
            for (std::size_t m = 0; m < kMonths; ++m)
                change.percent[m] = number((*list)[m], key + " (" + kMonthNames[m] + ")");
        } else {
            change.percent.fill(number(*node, key));
        }
        return change;
    }

    std::filesystem::path file_;
};

}  // namespace

Scenario parseScenarioText(std::string_view text, const std::filesystem::path& file) {
    return Reader(file).read(text);
}

Scenario loadScenario(const std::filesystem::path& path) {
    std::string text, reason;
    if (!readWholeFile(path, text, reason, kMaxSmallFileBytes)) {
        std::error_code ignored;
        Problem why{path.string(), 0, 0, {}, "cannot be read: " + reason};
        throw Error(std::filesystem::exists(path, ignored) ? ErrorKind::unreadable : ErrorKind::notFound,
                    "scenario file " + rainseries::quoted(path.string(), 200) + ": cannot be read: " + reason, why);
    }
    return parseScenarioText(text, path);
}

}  // namespace rainseries
