#include "scenarios/scenario_targets.h"

namespace rainseries {

double yearCvFactor(const Scenario& s) {
    return s.yearCvGiven ? 1.0 + s.yearCvPercent / 100.0 : 1.0;
}

double factorOf(const ScenarioChange& change, std::size_t m) {
    return change.given ? 1.0 + change.percent[m] / 100.0 : 1.0;
}

std::array<MonthTargets, kMonths> monthTargets(const Scenario& s) {
    std::array<MonthTargets, kMonths> t{};
    for (std::size_t m = 0; m < kMonths; ++m) {
        t[m].wetShare = factorOf(s.wetDays, m);
        t[m].drySpell = factorOf(s.drySpell, m);
        t[m].wetMean = factorOf(s.wetDayMean, m);
        if (s.total.given) {
            // The total is share x mean: the change goes where the scenario leaves room.
            const double total = factorOf(s.total, m);
            if (s.wetDays.given)
                t[m].wetMean = total / t[m].wetShare;
            else if (s.wetDayMean.given)
                t[m].wetShare = total / t[m].wetMean;
            else
                t[m].wetMean = total;
        }
        t[m].p99FollowsMean = !s.p99.given;
        t[m].p99 = s.p99.given ? factorOf(s.p99, m) : t[m].wetMean;
    }
    return t;
}

}  // namespace rainseries
