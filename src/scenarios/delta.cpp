// A scenario from two records: the change of each statistic between the
// markov fits of a historical and a future record.
#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/calendar.h"
#include "rainseries/error.h"
#include "rainseries/fit.h"
#include "rainseries/scenario.h"
#include "scenarios/scenario_statistics.h"

namespace rainseries {

namespace {

// Changes of the 99th percentile and of the mean amount closer than this
// (percentage points) are taken as one: the 99th percentile of 20,000 fitted
// years varies by about 1 % from sample to sample.
constexpr double kSameChange = 2.0;

ScenarioStatistics fittedStatistics(const DailyRecord& record, const std::filesystem::path& file,
                                    const DeltaOptions& options) {
    FitOptions fitting;
    fitting.model = MarkovModel{};
    fitting.threshold = options.threshold;
    fitting.recordFile = file;
    fitting.classes = false;
    fitting.observer = options.observer;
    const FitResult fitted = fit(record, fitting);
    const std::vector<float> days = sampleYears(fitted.station, options.years, options.seed);
    return scenarioStatistics(days.data(), static_cast<std::size_t>(options.years));
}

// The change in percent from `before` to `after`; 0 where either cannot be
// measured (a month without wet days in a record).
double percentChange(double before, double after, const std::string& what) {
    if (!(before > 0.0) || !std::isfinite(after)) return 0.0;
    const double change = 100.0 * (after / before - 1.0);
    if (!(change > -100.0 && change <= 1000.0)) {
        Problem why;
        why.reason = what + " changes by " + formatGeneral(change, 4) +
                     " %, outside the scenario's range (above -100 %, at most 1000 %)";
        throw Error(ErrorKind::invalid, why.reason, why);
    }
    return change;
}

}  // namespace

Scenario deltaScenario(const DailyRecord& historical, const DailyRecord& future,
                       const DeltaOptions& options) {
    const ScenarioStatistics before = fittedStatistics(historical, options.historicalFile, options);
    const ScenarioStatistics after = fittedStatistics(future, options.futureFile, options);
    Scenario s;
    s.name = "delta";
    for (ScenarioChange* c : {&s.wetDays, &s.wetDayMean, &s.drySpell, &s.p99}) c->given = true;
    for (std::size_t m = 0; m < kMonths; ++m) {
        const std::string month = kMonthNames[m];
        s.wetDays.percent[m] = percentChange(before.wetShare[m], after.wetShare[m], month + ": the wet-day share");
        s.wetDayMean.percent[m] =
            percentChange(before.wetMean[m], after.wetMean[m], month + ": the mean wet-day amount");
        s.drySpell.percent[m] = percentChange(before.drySpell[m], after.drySpell[m], month + ": the mean dry spell");
        s.p99.percent[m] = percentChange(before.p99[m], after.p99[m], month + ": the wet-day 99th percentile");
        // Within the fits' sampling noise of the mean's change, the 99th
        // percentile moves with the mean: the amounts keep their shape.
        if (std::fabs(s.p99.percent[m] - s.wetDayMean.percent[m]) < kSameChange)
            s.p99.percent[m] = s.wetDayMean.percent[m];
    }
    s.yearCvGiven = true;
    s.yearCvPercent = percentChange(before.annualCv, after.annualCv, "the CV of annual totals");
    return s;
}

}  // namespace rainseries
