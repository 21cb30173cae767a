#include "scenarios/scenario_report.h"

#include <cmath>
#include <variant>

#include "core/text.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

// The changes the scenario names, as its file writes them.
std::string changesText(const Scenario& s) {
    std::string text;
    const auto add = [&](const char* key, const ScenarioChange& c) {
        if (!c.given) return;
        bool same = true;
        for (const double p : c.percent) same = same && p == c.percent[0];
        text += std::string("  ") + key + " ";
        if (same) {
            text += formatGeneral(c.percent[0], 4) + " %\n";
            return;
        }
        for (std::size_t m = 0; m < c.percent.size(); ++m)
            text += (m == 0 ? "" : ", ") + formatGeneral(c.percent[m], 4);
        text += " % (January to December)\n";
    };
    add("wet_days", s.wetDays);
    add("wet_day_mean", s.wetDayMean);
    add("dry_spell", s.drySpell);
    add("p99", s.p99);
    add("total", s.total);
    if (s.yearCvGiven) text += "  year_cv " + formatGeneral(s.yearCvPercent, 4) + " %\n";
    if (text.empty()) text = "  none (the station as it is)\n";
    return text;
}

}  // namespace

std::string scenarioMethodText(const ScenarioOptions& options) {
    return "solved on " + std::to_string(options.years) + " simulated years a round (seed " +
           std::to_string(options.seed) + "); verified on " + std::to_string(options.years) +
           " years of the station and of the changed station (seed " +
           std::to_string(options.seed + 1) +
           "): target = the station's value x the change; spread = the standard error of "
           "reached - target; met within 2 % or 3 spreads\n";
}

std::string scenarioReportText(const Station& base, const Scenario& scenario,
                               const std::string& method, const ScenarioResult& result) {
    std::string out = "scenario " + (scenario.name.empty() ? std::string("(unnamed)") : rainseries::quoted(scenario.name, 80)) +
                      " applied to " + rainseries::quoted(base.code) + " (" + base.name + ")\n";
    out += "changes asked for:\n" + changesText(scenario);
    out += "held where not named: wet-day share, mean dry spell; the 99th percentile moves with "
           "the mean wet-day amount, the CV of annual totals with the year factor kept\n";
    out += method;
    out += "\nstatistic            month      station     target    reached     spread  verdict\n";
    for (const ScenarioRow& r : result.rows) {
        std::string line = r.statistic;
        line.resize(21, ' ');
        std::string month = r.month < 0 ? "year" : std::string(kMonthNames[r.month]).substr(0, 3);
        month.resize(7, ' ');
        line += month;
        appendGeneral(line, r.base, 4, 11);
        appendGeneral(line, r.target, 4, 11);
        appendGeneral(line, r.reached, 4, 11);
        appendGeneral(line, r.spread, 3, 11);
        line += !r.targeted ? "  -" : (r.met ? "  met" : "  MISSED");
        out += line + "\n";
    }
    const MarkovModel& m = std::get<MarkovModel>(result.station.model);
    const double yearCv = m.transientEnd ? m.transientEnd->yearCv : m.yearCv;
    out += "\nyear_cv " + formatGeneral(std::get<MarkovModel>(base.model).yearCv, 4) + " -> " +
           formatGeneral(yearCv, 4) + "; class table: " +
           (result.station.classes.checksNothing()
                ? std::string(base.classes.checksNothing() ? "none, as the station's"
                              : scenario.transient         ? "dropped (a ramp keeps its years in order)"
                              : scenario.classes == ScenarioClasses::drop
                                  ? "dropped"
                                  : "none (years of 1000 mm or more)")
                : std::string("the changed model's own shares")) +
           "\n";
    if (m.transientEnd)
        out += "transient: the station's climate in a series' first year, the one verified above "
               "in its last, each year's parameters on the straight line between\n";
    if (!result.drySpellsFollow.empty()) {
        out += "dry spells follow the change of wet days in";
        for (const int month : result.drySpellsFollow)
            out += std::string(" ") + std::string(kMonthNames[month]).substr(0, 3);
        out += " (holding them there would need a chance of rain after a wet day below 0)\n";
    }
    out += result.met ? "every target met\n" : "some targets MISSED\n";
    return out;
}

}  // namespace rainseries
