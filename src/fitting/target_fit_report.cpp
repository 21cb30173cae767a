#include "fitting/target_fit_report.h"

#include <cmath>

#include "core/text.h"
#include "core/calendar.h"

namespace rainseries {

std::string deriveReport(const DeriveTarget& target, const DeriveResult& result,
                         const SimulatedYears& simulated, long simulatedYears, std::uint64_t seed,
                         const CandidateMeasurement& measured) {
    double normalsSum = 0.0;
    for (const MonthNormal& n : target.normals) normalsSum += n.total;
    const double wanted = normalsSum * result.level;
    std::string out;
    out += "target mean annual total: " + formatFixed(wanted, 1) + " mm (normals " +
           formatFixed(normalsSum, 1) + " mm, scaled by " + formatFixed(result.level, 4) +
           "); scale factor " + formatFixed(target.scale, 4) + "; wet day: at least " +
           formatFixed(target.threshold, 2) + " mm\n";
    out += "rate spread (rateSd / rateMean): " + formatFixed(result.spread, 4) +
           "; bound factor (rainMax / mean wet-day amount): " + formatFixed(result.capFactor, 3) +
           "; wet days: " + formatFixed(result.wetFactor, 3) + " x the normals'\n";
    out += "\nclass        target  computed  simulated (" + std::to_string(simulatedYears) +
           " unconditioned years, seed " + std::to_string(seed) + ")\n";
    for (int c = 0; c < 11; ++c) {
        std::string label = c < 10 ? classLabel(c, false) : std::string(">=1000");
        label.resize(10, ' ');
        const std::string tgt =
            c == 10
                ? std::string("-")
                : (target.hasTable
                       ? formatFixed(
                             static_cast<double>(target.table.shares[static_cast<std::size_t>(c)]),
                             3)
                       : std::string("any"));
        out += label + padLeft(tgt, 8) +
               padLeft(formatFixed(result.predicted[static_cast<std::size_t>(c)], 4), 10) +
               padLeft(formatFixed(simulated.shares[static_cast<std::size_t>(c)], 4), 11) + "\n";
    }
    out += "\nmean annual total: target " + formatFixed(wanted, 1) + " mm, computed " +
           formatFixed(result.predictedMean, 1) + " mm, simulated " +
           formatFixed(simulated.mean, 1) + " mm\n";
    out += "coefficient of variation: " +
           (target.hasTable ? std::string() : "target " + formatFixed(target.cv, 3) + ", ") +
           "computed " + formatFixed(result.predictedCv, 3) + ", simulated " +
           formatFixed(simulated.cv, 3) + "\n";
    const double longRun = longRunCandidates(quotaTable(target), simulated.shares);
    out += "candidates per accepted year under the quotas: long run " +
           (std::isfinite(longRun) ? formatFixed(longRun, 2)
                                   : std::string("unbounded (a class is never reached)"));
    for (std::size_t i = 0; i < measured.perYear.size() && i < measured.lengths.size(); ++i) {
        out += "; " + std::to_string(measured.lengths[i]) + "-year series " +
               (measured.perYear[i] > 0.0 ? formatFixed(measured.perYear[i], 2)
                                          : std::string("not filled"));
    }
    out += "\n\nmonth      total mm  wet days     pWet  rateMean    rateSd   rainMax\n";
    for (int m = 0; m < 12; ++m) {
        std::string line = kMonthNames[m];
        line.resize(9, ' ');
        const MonthParams& p = result.params[static_cast<std::size_t>(m)];
        line += padLeft(formatFixed(result.monthlyTotals[static_cast<std::size_t>(m)], 1), 10) +
                padLeft(formatFixed(result.wetFactor * target.normals[m].wetDays, 1), 10) +
                padLeft(formatFixed(static_cast<double>(p.pWet), 4), 9) +
                padLeft(formatFixed(static_cast<double>(p.rateMean), 4), 10) +
                padLeft(formatFixed(static_cast<double>(p.rateSd), 4), 10) +
                padLeft(formatFixed(static_cast<double>(p.rainMax), 1), 10);
        out += line + "\n";
    }
    return out;
}

}  // namespace rainseries
