#include "checking/observed_report_text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/text.h"

namespace rainseries {

namespace {

std::string value(double v) {
    if (std::isnan(v)) return "-";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return formatGeneral(v, 4);
}

// Right-aligned columns, the first left-aligned.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& r : rows)
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (width.size() <= i) width.push_back(0);
            width[i] = std::max(width[i], r[i].size());
        }
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i > 0) line += "  ";
            const std::size_t pad = width[i] - r[i].size();
            if (i == 0) {
                line += r[i];
                line.append(pad, ' ');
            } else {
                line.append(pad, ' ');
                line += r[i];
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.append(line).append("\n");
    }
    return out;
}

// A row's cells after its name: observed, generated mean, 5%, 95%, z, verdict.
std::vector<std::string> rowLine(std::string name, const ObservedRow& r) {
    return {std::move(name),
            value(r.observed),
            value(r.mean),
            value(r.low),
            value(r.high),
            std::isnan(r.z) ? "-" : value(std::round(r.z * 100.0) / 100.0 + 0.0),
            observedVerdictText(r.verdict)};
}

std::vector<std::string> headerLine() {
    return {"statistic", "observed", "generated", "5%", "95%", "z", "verdict"};
}

// The closing lines: the OFF and weak rows of `statistics` rows.
std::string closingLines(const std::string& what, std::size_t statistics,
                         const std::vector<std::string>& off, const std::vector<std::string>& weak) {
    std::string out;
    if (off.empty() && weak.empty()) {
        out += what + ": all " + std::to_string(statistics) + " statistics ok\n";
    } else {
        out += what + ": " + std::to_string(off.size()) + " OFF, " + std::to_string(weak.size()) +
               " weak of " + std::to_string(statistics) + " statistics\n";
        for (const auto& n : off) out += "  OFF: " + n + "\n";
        for (const auto& n : weak) out += "  weak: " + n + "\n";
    }
    return out;
}

const char* groupTitle(ObservedGroup g) {
    switch (g) {
        case ObservedGroup::monthly:
            return "Monthly";
        case ObservedGroup::annual:
            return "Annual totals";
        case ObservedGroup::spells:
            return "Spells (days)";
        case ObservedGroup::persistence:
            return "Persistence";
        case ObservedGroup::extremes:
            return "Extremes";
    }
    return "";
}

}  // namespace

const char* observedVerdictText(ObservedVerdict v) {
    switch (v) {
        case ObservedVerdict::ok:
            return "ok";
        case ObservedVerdict::weak:
            return "weak";
        case ObservedVerdict::off:
            return "OFF";
        case ObservedVerdict::none:
            return "-";
    }
    return "-";
}

std::string observedReportText(const ObservedComparison& c, std::string_view recordName) {
    std::string out = "\nObserved against generated\n";
    out += "record: " + std::string(recordName) + ", " + std::to_string(c.recordYears) +
           " years (" + std::to_string(c.completeYears) + " complete), " +
           std::to_string(c.missingDays) + " missing days\n";
    if (!c.dropped.empty()) out += "dropped from the record: " + c.dropped + "\n";
    out += "generated: " + std::to_string(c.generatedYears) + " years in " +
           std::to_string(c.blocks) + " blocks of " + std::to_string(c.recordYears) +
           " years, each with the record's missing days";
    if (c.unusedYears > 0)
        out += "; the last " + std::to_string(c.unusedYears) + " years (a partial block) unused";
    out += "\n";
    out += "wet day: at least " + formatGeneral(c.threshold, 4) + " mm; season: " +
           seasonLabel(c.seasonStart) + " (the record's wettest four months)\n";
    out += "verdict: z = (observed - mean over blocks) / SD over blocks; ok |z| < 2, weak "
           "2 to 3, OFF from 3\n";
    if (c.blocks < kObservedFewBlocks)
        out += "warning: only " + std::to_string(c.blocks) +
               " blocks: the spread over blocks is poorly known; generate at least " +
               std::to_string(kObservedFewBlocks * c.recordYears) + " years\n";
    const auto& info = observedStatistics();
    for (ObservedGroup g : {ObservedGroup::monthly, ObservedGroup::annual, ObservedGroup::spells,
                            ObservedGroup::persistence, ObservedGroup::extremes}) {
        std::vector<std::vector<std::string>> rows;
        rows.push_back(headerLine());
        bool marked = false;
        for (std::size_t i = 0; i < kObsStatistics; ++i) {
            if (info[i].group != g) continue;
            const ObservedRow& r = c.rows[i];
            std::string name = info[i].name;
            if (!info[i].unit.empty()) name.append(" (").append(info[i].unit).append(")");
            if (info[i].byConstruction) {
                name += " *";
                marked = true;
            }
            rows.push_back(rowLine(std::move(name), r));
        }
        out.append("\n").append(groupTitle(g)).append("\n").append(table(rows));
        if (marked)
            out += "* held by construction when the parameters were fitted to this record: "
                   "not evidence of a good model\n";
    }
    out += "\n";
    out += closingLines("observed", kObsStatistics, c.offList, c.weakList);
    return out;
}

std::string observedWeatherText(const ObservedWeather& w, std::string_view source) {
    std::string out = "\nTemperature and radiation: observed against generated\n";
    out += "generated: " + std::string(source) + "; the rain's blocks, each with the record's "
           "missing days of each variable\n";
    for (const std::string& note : w.notes) out += note + "\n";
    for (const char* group : {"temperature", "radiation"}) {
        std::vector<std::vector<std::string>> rows;
        rows.push_back(headerLine());
        for (const ObservedWeatherRow& r : w.rows) {
            if (r.group != group) continue;
            std::string name = r.name;
            if (!r.unit.empty()) name.append(" (").append(r.unit).append(")");
            rows.push_back(rowLine(std::move(name), r.row));
        }
        if (rows.size() == 1) continue;
        out.append("\n")
            .append(std::string_view(group) == "radiation" ? "Radiation" : "Temperature")
            .append("\n")
            .append(table(rows));
    }
    out += "\n";
    out += closingLines("temperature and radiation", w.rows.size(), w.offList, w.weakList);
    return out;
}

}  // namespace rainseries
