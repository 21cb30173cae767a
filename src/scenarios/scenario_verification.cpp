#include "scenarios/scenario_verification.h"

#include <algorithm>
#include <cmath>

#include "scenarios/scenario_targets.h"

namespace rainseries {

namespace {

// A target is met within this share of it, or within this many standard
// errors of the difference, whichever is wider.
constexpr double kMetShare = 0.02;
constexpr double kMetErrors = 3.0;

}  // namespace

void scenarioRows(const ScenarioStatistics& before, const ScenarioStatistics& beforeSe,
                  const ScenarioStatistics& after, const ScenarioStatistics& afterSe,
                  const Scenario& scenario, double threshold, ScenarioResult& result) {
    const std::array<MonthTargets, kMonths> targets = monthTargets(scenario);
    const auto follows = [&](std::size_t m) {
        return std::find(result.drySpellsFollow.begin(), result.drySpellsFollow.end(),
                         static_cast<int>(m)) != result.drySpellsFollow.end();
    };
    const auto row = [&](const char* name, int month, double base, double baseSe,
                         double target, double reached, double reachedSe, bool targeted) {
        const double scaledSe = base != 0.0 ? baseSe * std::fabs(target / base) : 0.0;
        const double se = std::sqrt(2.0 * scaledSe * scaledSe + reachedSe * reachedSe);
        ScenarioRow r{name, month, base, target, reached, se, targeted && std::isfinite(se), true};
        if (r.targeted && std::isfinite(target) && std::isfinite(reached)) {
            const double room = std::max(kMetShare * std::fabs(target), kMetErrors * se);
            r.met = std::fabs(reached - target) <= room;
        }
        if (!r.met) result.met = false;
        result.rows.push_back(r);
    };
    for (std::size_t m = 0; m < kMonths; ++m) {
        const MonthTargets& t = targets[m];
        const int month = static_cast<int>(m);
        const bool wet = before.wetShare[m] > 0.0;
        row("wet-day share", month, before.wetShare[m], beforeSe.wetShare[m],
            before.wetShare[m] * t.wetShare, after.wetShare[m], afterSe.wetShare[m], wet);
        row("mean dry spell", month, before.drySpell[m], beforeSe.drySpell[m],
            before.drySpell[m] * t.drySpell, after.drySpell[m], afterSe.drySpell[m],
            wet && !follows(m));
        row("wet-day mean", month, before.wetMean[m], beforeSe.wetMean[m],
            before.wetMean[m] * t.wetMean, after.wetMean[m], afterSe.wetMean[m], wet);
        const double p99 = t.p99FollowsMean
                               ? threshold + (before.p99[m] - threshold) / (before.wetMean[m] - threshold) *
                                                   (before.wetMean[m] * t.wetMean - threshold)
                               : before.p99[m] * t.p99;
        row("wet-day p99", month, before.p99[m], beforeSe.p99[m], p99, after.p99[m],
            afterSe.p99[m], !t.p99FollowsMean && std::isfinite(before.p99[m]));
        row("monthly total", month, before.total[m], beforeSe.total[m],
            before.total[m] * t.wetShare * t.wetMean, after.total[m], afterSe.total[m],
            scenario.total.given);
    }
    double total = 0.0;
    for (std::size_t m = 0; m < kMonths; ++m)
        total += before.total[m] * targets[m].wetShare * targets[m].wetMean;
    row("annual total", -1, before.annualMean, beforeSe.annualMean, total, after.annualMean,
        afterSe.annualMean, scenario.total.given);
    row("CV of annual totals", -1, before.annualCv, beforeSe.annualCv,
        before.annualCv * yearCvFactor(scenario), after.annualCv, afterSe.annualCv,
        scenario.yearCvGiven);
}

}  // namespace rainseries
