// Series checked against a scenario: what they reach against what the station
// changed by the scenario should.
#include <string>
#include <vector>

#include "checking/check_input.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "rainseries/error.h"
#include "rainseries/scenario.h"
#include "scenarios/scenario_report.h"
#include "scenarios/scenario_statistics.h"
#include "scenarios/scenario_verification.h"

namespace rainseries {

ScenarioResult checkScenario(const CheckSeries& series, const Station& base,
                             const Scenario& scenario, const ScenarioOptions& options) {
    // Refused with the reason in the problem, which the programs show after the
    // scenario file's name.
    const auto refuse = [](const std::string& reason) {
        Problem why;
        why.reason = reason;
        return Error(ErrorKind::invalid, reason, why);
    };
    if (scenario.transient)
        throw refuse(
            "the series of a transient scenario change from year to year, which this check "
            "(made for a climate that stays) cannot judge: check series of the same scenario "
            "without transient, the climate of the ramp's last year");
    if (const auto* markov = std::get_if<MarkovModel>(&base.model); markov && markov->transientEnd)
        throw refuse("station " + base.code +
                     " is transient (it has a [transient_end]): a scenario changes a station "
                     "whose climate stays; give the station the transient one was made from");
    // Which months hold their dry spells, and whether the scenario can be met at all.
    const ScenarioResult solved = applyScenario(base, scenario, options);

    CheckInput input;
    input.station = base;
    input.stationOrigin = StationOrigin::stationFile;
    readCheckSeries(series, input);
    std::vector<float> days;
    for (const std::vector<float>& file : input.files) days.insert(days.end(), file.begin(), file.end());
    if (days.empty()) throw Error(ErrorKind::invalid, "no series given");
    const std::size_t years = days.size() / kDaysPerYear;

    const std::vector<float> sample = candidateYears(base.model, base.scale, options.years, options.seed + 1);
    const auto baseYears = static_cast<std::size_t>(options.years);
    ScenarioResult result;
    result.station = solved.station;
    result.drySpellsFollow = solved.drySpellsFollow;
    const double threshold =
        std::get<MarkovModel>(base.model).threshold * static_cast<double>(base.scale);
    scenarioRows(scenarioStatistics(sample.data(), baseYears),
                 scenarioStandardErrors(sample.data(), baseYears),
                 scenarioStatistics(days.data(), years), scenarioStandardErrors(days.data(), years),
                 scenario, threshold, result);
    const std::string method =
        std::to_string(input.files.size()) + " series, " +
        std::to_string(years) + " years in all, against " + std::to_string(options.years) +
        " years of the station (seed " + std::to_string(options.seed + 1) +
        "): target = the station's value x the change; spread = the standard error of reached "
        "- target (by 40 blocks of the series' years); met within 2 % or 3 spreads\n";
    result.report = scenarioReportText(base, scenario, method, result);
    return result;
}

}  // namespace rainseries
