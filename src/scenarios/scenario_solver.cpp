// A scenario applied to a markov station: the targets resolved per month, the
// chances of rain and the amounts solved, corrected by simulation on common
// random numbers, and verified on a second sample.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"
#include "fitting/amount_fit.h"
#include "fitting/record_fit.h"
#include "fitting/record_station.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "generation/markov_limits.h"
#include "rainseries/error.h"
#include "rainseries/scenario.h"
#include "scenarios/amount_shape.h"
#include "scenarios/scenario_report.h"
#include "scenarios/scenario_statistics.h"
#include "scenarios/scenario_targets.h"
#include "scenarios/scenario_verification.h"

namespace rainseries {

namespace {

// Rounds of correction by simulation. A change of one day's state moves every
// later draw of the stream, so each round sees, in effect, a fresh sample and
// its sampling noise: the first rounds correct in full, the later ones too,
// and the levers of the later rounds are averaged (Polyak-Ruppert), so that
// the noise of single rounds averages out instead of being followed.
constexpr int kSettlingRounds = 8;
constexpr int kAveragedRounds = 10;

double odds(double share) { return share / (1.0 - share); }

[[noreturn]] void refuse(const std::string& reason, const std::string& key = {}) {
    Problem why;
    why.key = key;
    why.reason = reason;
    throw Error(ErrorKind::invalid, "the scenario cannot be met: " + reason, why);
}

// The levers of one month: multipliers of the chances after a dry day and of
// 1 - the chances after a wet one, the amounts' spread and variate mean.
struct MonthLevers {
    double afterDry = 1.0;
    double notAfterWet = 1.0;
    double spread = 0.0;
    double variateMean = 0.0;
};

class Solver {
  public:
    Solver(const Station& base, const Scenario& scenario, const ScenarioOptions& options)
        : base_(base), model_(std::get<MarkovModel>(base.model)), scenario_(scenario),
          options_(options), targets_(monthTargets(scenario)), shapes_(amountStart(model_, scenario)) {}

    ScenarioResult run() {
        if (changesNothing()) return unchanged();
        const auto years = static_cast<std::size_t>(options_.years);
        const std::vector<float> solveBase = simulate(model_, options_.seed);
        const ScenarioStatistics before = scenarioStatistics(solveBase.data(), years);
        aims_ = aimsFrom(before);
        start(before);
        MarkovModel changed = build();
        struct LeverSums {
            double logAfterDry = 0.0, logNotAfterWet = 0.0, spread = 0.0, logVariateMean = 0.0;
        };
        std::array<LeverSums, kMonths> sum{};
        double yearCvSum = 0.0;
        int averaged = 0;
        for (int round = 0; round < kSettlingRounds + kAveragedRounds; ++round) {
            if (options_.observer != nullptr && options_.observer->stopRequested())
                throw Error(ErrorKind::stopped, "the scenario was asked to stop");
            const std::vector<float> sample = simulate(changed, options_.seed);
            const auto held = drySpellHeld_;
            correct(scenarioStatistics(sample.data(), years));
            changed = build();
            if (held != drySpellHeld_) averaged = 0;  // levers of another kind: start again
            if (round < kSettlingRounds) continue;
            if (averaged == 0) {
                sum = {};
                yearCvSum = 0.0;
            }
            ++averaged;
            for (std::size_t m = 0; m < kMonths; ++m) {
                sum[m].logAfterDry += std::log(levers_[m].afterDry);
                sum[m].logNotAfterWet += std::log(levers_[m].notAfterWet);
                sum[m].spread += levers_[m].spread;
                sum[m].logVariateMean += std::log(levers_[m].variateMean);
            }
            yearCvSum += yearCv_;
        }
        if (averaged > 0) {
            const double n = averaged;
            for (std::size_t m = 0; m < kMonths; ++m) {
                levers_[m].afterDry = std::exp(sum[m].logAfterDry / n);
                levers_[m].notAfterWet = std::exp(sum[m].logNotAfterWet / n);
                levers_[m].spread = sum[m].spread / n;
                levers_[m].variateMean = std::exp(sum[m].logVariateMean / n);
            }
            yearCv_ = yearCvSum / n;
            changed = build();
        }
        // Verification: the station and the changed one on a sample of their own.
        const std::uint64_t verifySeed = options_.seed + 1;
        const std::vector<float> verifyBase = simulate(model_, verifySeed);
        const std::vector<float> verifyChanged = simulate(changed, verifySeed);
        ScenarioResult result;
        result.station = changedStation(changed, verifyChanged);
        if (scenario_.transient) result.station = rampStation(result.station, changed);
        for (std::size_t m = 0; m < kMonths; ++m)
            if (!drySpellHeld_[m]) result.drySpellsFollow.push_back(static_cast<int>(m));
        scenarioRows(scenarioStatistics(verifyBase.data(), years),
                     scenarioStandardErrors(verifyBase.data(), years),
                     scenarioStatistics(verifyChanged.data(), years),
                     scenarioStandardErrors(verifyChanged.data(), years), scenario_, threshold(),
                     result);
        result.report = scenarioReportText(base_, scenario_, scenarioMethodText(options_), result);
        return result;
    }

  private:
    // Values per month the solving aims at, from the station's own sample.
    struct Aims {
        std::array<double, kMonths> wetShare{}, drySpell{}, wetMean{}, tailRatio{};
        double annualCv = 0.0;
    };

    std::vector<float> simulate(const MarkovModel& model, std::uint64_t seed) const {
        return candidateYears(model, base_.scale, options_.years, seed);
    }

    // Whether the scenario asks no change at all (every change 0 %).
    bool changesNothing() const {
        for (const ScenarioChange* c : {&scenario_.wetDays, &scenario_.wetDayMean, &scenario_.drySpell,
                                        &scenario_.p99, &scenario_.total})
            for (const double p : c->percent)
                if (c->given && p != 0.0) return false;
        return !(scenario_.yearCvGiven && scenario_.yearCvPercent != 0.0);
    }

    // A scenario of no change: the station itself (its parameters, class
    // table, name and source; the code and name the options give), verified
    // as any other.
    ScenarioResult unchanged() const {
        const std::uint64_t verifySeed = options_.seed + 1;
        const auto years = static_cast<std::size_t>(options_.years);
        const std::vector<float> sample = simulate(model_, verifySeed);
        const ScenarioStatistics stats = scenarioStatistics(sample.data(), years);
        const ScenarioStatistics se = scenarioStandardErrors(sample.data(), years);
        ScenarioResult result;
        result.station = base_;
        if (!options_.code.empty()) result.station.code = options_.code;
        if (!options_.name.empty()) result.station.name = options_.name;
        scenarioRows(stats, se, stats, se, scenario_, threshold(), result);
        result.report = scenarioReportText(base_, scenario_, scenarioMethodText(options_), result);
        return result;
    }

    // Whether month m's amounts change shape: only for a named change of the
    // 99th percentile (otherwise the shape is kept and the percentile follows
    // the mean), in a month that has one to aim at.
    bool reshapes(std::size_t m) const {
        return !targets_[m].p99FollowsMean && std::isfinite(aims_.tailRatio[m]);
    }

    // The amounts a scenario starts from: the station's, and for a named
    // change of the 99th percentile of a station without a heavy tail an
    // exponential tail (generalized Pareto of shape 0) above each month's 95th
    // percentile, with the body's mean excess there as its scale: nearly the
    // same amounts, whose tail can then grow or shrink without bound.
    static MarkovModel amountStart(const MarkovModel& model, const Scenario& scenario) {
        MarkovModel start = model;
        if (!scenario.p99.given || model.tail == AmountTail::generalizedPareto) return start;
        // A 99th percentile that moves as the mean amount does keeps the shape.
        const std::array<MonthTargets, kMonths> targets = monthTargets(scenario);
        bool reshaped = false;
        for (const MonthTargets& t : targets) reshaped = reshaped || t.p99 != t.wetMean;
        if (!reshaped) return start;
        start.tail = AmountTail::generalizedPareto;
        start.tailShape = 0.0;
        for (MarkovMonth& month : start.months) {
            const AmountBody body(month, model.family);
            month.tailFrom = body.upperQuantile(0.05);
            month.tailScale = body.meanExcess(month.tailFrom);
        }
        return start;
    }

    double threshold() const { return model_.threshold * static_cast<double>(base_.scale); }

    // The 99th percentile over the mean, both as amounts above the threshold.
    double tailRatio(double p99, double mean) const {
        return (p99 - threshold()) / (mean - threshold());
    }

    Aims aimsFrom(const ScenarioStatistics& s) const {
        Aims a;
        for (std::size_t m = 0; m < kMonths; ++m) {
            const MonthTargets& t = targets_[m];
            a.wetShare[m] = s.wetShare[m] * t.wetShare;
            a.drySpell[m] = s.drySpell[m] * t.drySpell;
            a.wetMean[m] = s.wetMean[m] * t.wetMean;
            const double p99 = s.p99[m] * t.p99;
            a.tailRatio[m] = t.p99FollowsMean ? tailRatio(s.p99[m], s.wetMean[m])
                                              : tailRatio(p99, a.wetMean[m]);
            const std::string month = kMonthNames[m];
            if (!(a.wetShare[m] < 1.0))
                refuse(month + ": the wet-day share would be " + formatGeneral(a.wetShare[m], 3) +
                           " (the station's " + formatGeneral(s.wetShare[m], 3) +
                           "), and a share cannot reach 1",
                       "change.wet_days");
            if (!(a.wetMean[m] > threshold()) && s.wetMean[m] > 0.0)
                refuse(month + ": the mean wet-day amount would be " +
                           formatGeneral(a.wetMean[m], 3) + " mm, not above the wet-day threshold " +
                           formatGeneral(threshold(), 3) + " mm",
                       "change.wet_day_mean");
            if (!t.p99FollowsMean && std::isfinite(a.tailRatio[m]) && !(a.tailRatio[m] > 1.0))
                refuse(month + ": the 99th percentile of wet days (" + formatGeneral(p99, 3) +
                           " mm) would not be above their mean (" + formatGeneral(a.wetMean[m], 3) +
                           " mm)",
                       "change.p99");
        }
        a.annualCv = s.annualCv * yearCvFactor(scenario_);
        return a;
    }

    // The closed form of a first-order chain for every month: the dry spell
    // ends with chance P(wet | dry), so it scales as 1 / the spell; the odds of
    // a wet day are P(wet | dry) / (1 - P(wet | wet)).
    void start(const ScenarioStatistics& s) {
        yearCv_ = model_.yearCv;
        for (std::size_t m = 0; m < kMonths; ++m) {
            MonthLevers& l = levers_[m];
            const std::string month = kMonthNames[m];
            double wetOddsChange = 1.0;
            if (s.wetShare[m] > 0.0) {
                wetOddsChange = odds(aims_.wetShare[m]) / odds(s.wetShare[m]);
                l.afterDry = 1.0 / targets_[m].drySpell;
                l.notAfterWet = l.afterDry / wetOddsChange;
            }
            l.variateMean = amountSummary(shapes_.months[m], shapes_).mean;
            if (s.wetMean[m] > threshold())
                l.variateMean *= (aims_.wetMean[m] - threshold()) / (s.wetMean[m] - threshold());
            if (reshapes(m) && std::isfinite(s.p99[m])) {
                const AmountSummary now = amountSummary(shapes_.months[m], shapes_);
                const double wanted =
                    now.p99 / now.mean * aims_.tailRatio[m] / tailRatio(s.p99[m], s.wetMean[m]);
                std::string why;
                if (!spreadForRatio(shapes_.months[m], shapes_, wanted, l.spread, why))
                    refuse(std::string(month).append(": ").append(why), "change.p99");
            }
            keepChancesPossible(m, wetOddsChange);
        }
    }

    // Why month m's chances under its levers leave [0, 1]; empty when they do not.
    std::string chancesProblem(std::size_t m) const {
        const MarkovMonth& x = model_.months[m];
        const MonthLevers& l = levers_[m];
        const std::string month = kMonthNames[m];
        std::string problem;
        const auto check = [&](float p, double factor, const char* what) {
            const double v = static_cast<double>(p) * factor;
            if (problem.empty() && !(v <= 1.0))
                problem = month + ": " + what + " would be " + formatGeneral(v, 3) +
                          " (the station's " + formatGeneral(static_cast<double>(p), 3) +
                          "), above 1";
        };
        const auto checkWet = [&](float p, double factor, const char* what) {
            const double v = 1.0 - (1.0 - static_cast<double>(p)) * factor;
            if (problem.empty() && !(v >= 0.0))
                problem = month + ": " + what + " would be " + formatGeneral(v, 3) +
                          " (the station's " + formatGeneral(static_cast<double>(p), 3) +
                          "), below 0: the dry spells asked for leave too few wet days";
        };
        if (model_.order == 2) {
            check(x.pWetDryDry, l.afterDry, "P(wet | dry, dry)");
            check(x.pWetDryWet, l.afterDry, "P(wet | dry, wet)");
            checkWet(x.pWetWetDry, l.notAfterWet, "P(wet | wet, dry)");
            checkWet(x.pWetWetWet, l.notAfterWet, "P(wet | wet, wet)");
        }
        check(x.pWetDry, l.afterDry, "P(wet | dry)");
        checkWet(x.pWetWet, l.notAfterWet, "P(wet | wet)");
        return problem;
    }

    // Keeps month m's chances within [0, 1]. A dry spell no target names is
    // held only while it can be: else the month's wet spells are kept instead
    // and the change of wet days goes to its dry spells. Refuses the scenario
    // when even that leaves [0, 1].
    void keepChancesPossible(std::size_t m, double wetOddsChange) {
        std::string problem = chancesProblem(m);
        if (problem.empty()) return;
        if (!scenario_.drySpell.given && drySpellHeld_[m]) {
            drySpellHeld_[m] = false;
            levers_[m].notAfterWet = 1.0;
            levers_[m].afterDry = wetOddsChange;
            problem = chancesProblem(m);
            if (problem.empty()) return;
        }
        refuse(problem, "change");
    }

    MarkovModel build() const {
        MarkovModel p = shapes_;
        p.yearCv = yearCv_;
        for (std::size_t m = 0; m < kMonths; ++m) {
            const MarkovMonth& x = shapes_.months[m];
            const MonthLevers& l = levers_[m];
            MarkovMonth& y = p.months[m];
            const auto dry = [&](float v) { return static_cast<float>(static_cast<double>(v) * l.afterDry); };
            const auto wet = [&](float v) {
                return static_cast<float>(1.0 - (1.0 - static_cast<double>(v)) * l.notAfterWet);
            };
            std::string why;
            if (!reshapedMonth(x, shapes_, l.spread, l.variateMean, y, why))
                refuse(std::string(kMonthNames[m]) + ": " + why, "change");
            y.pWetDry = dry(x.pWetDry);
            y.pWetWet = wet(x.pWetWet);
            y.pWetDryDry = dry(x.pWetDryDry);
            y.pWetDryWet = dry(x.pWetDryWet);
            y.pWetWetDry = wet(x.pWetWetDry);
            y.pWetWetWet = wet(x.pWetWetWet);
            if (x.limit > 0.0) {
                const double base = amountSummary(x, shapes_).mean;
                y.limit = p.threshold + (x.limit - p.threshold) * l.variateMean / base;
            }
        }
        const std::string unreachable = unreachableLimit(p);
        if (!unreachable.empty()) refuse(unreachable, "change");
        return p;
    }

    // One correction from the changed model's statistics on a solving sample.
    void correct(const ScenarioStatistics& s) {
        const auto step = [](double& lever, double ratio) {
            if (std::isfinite(ratio) && ratio > 0.0) lever *= ratio;
        };
        for (std::size_t m = 0; m < kMonths; ++m) {
            MonthLevers& l = levers_[m];
            double wetOddsChange = 1.0;
            if (s.wetShare[m] > 0.0 && aims_.wetShare[m] > 0.0) {
                wetOddsChange = odds(aims_.wetShare[m]) / odds(s.wetShare[m]);
                if (drySpellHeld_[m]) {
                    step(l.afterDry, s.drySpell[m] / aims_.drySpell[m]);
                    step(l.notAfterWet, 1.0 / wetOddsChange);
                } else {
                    step(l.afterDry, wetOddsChange);
                }
            }
            if (s.wetMean[m] > threshold() && aims_.wetMean[m] > threshold()) {
                step(l.variateMean, (aims_.wetMean[m] - threshold()) / (s.wetMean[m] - threshold()));
            }
            const double ratio = tailRatio(s.p99[m], s.wetMean[m]);
            if (reshapes(m) && std::isfinite(ratio)) {
                MarkovMonth shaped;
                std::string why;
                if (reshapedMonth(shapes_.months[m], shapes_, l.spread, 1.0, shaped, why)) {
                    const AmountSummary now = amountSummary(shaped, shapes_);
                    const double wanted =
                        now.p99 / now.mean * aims_.tailRatio[m] / ratio;
                    if (!spreadForRatio(shapes_.months[m], shapes_, wanted, l.spread, why))
                        refuse(std::string(kMonthNames[m]) + ": " + why, "change.p99");
                }
            }
            if (drySpellHeld_[m]) {
                keepChancesPossible(m, l.afterDry / l.notAfterWet * wetOddsChange);
            } else {
                const std::string problem = chancesProblem(m);
                if (!problem.empty()) refuse(problem, "change");
            }
        }
        // The year factor, for a named change of the CV of annual totals. It
        // scales both the chance of rain after a dry day and the amounts, so a
        // year's total moves about as its square: the total's CV squared grows
        // by about 4 x the factor's. The step is a third of the miss, so that
        // it neither overshoots nor stalls where that slope is 2 to 6.
        if (std::isfinite(s.annualCv) && scenario_.yearCvGiven) {
            const double v = yearCv_ * yearCv_ +
                             (aims_.annualCv * aims_.annualCv - s.annualCv * s.annualCv) / 3.0;
            yearCv_ = std::sqrt(std::max(0.0, v));
        }
    }

    Station changedStation(const MarkovModel& changed, const std::vector<float>& sample) const {
        Station s = base_;
        s.number = 0;
        s.description.clear();
        s.model = changed;
        if (!options_.code.empty()) s.code = options_.code;
        const std::string label = scenario_.name.empty() ? "scenario" : "scenario " + scenario_.name;
        s.name = options_.name.empty() ? base_.name + " (" + label + ")" : options_.name;
        s.source = label + " applied to " + (base_.source.empty() ? base_.code : base_.source);
        if (scenario_.classes == ScenarioClasses::drop || base_.classes.checksNothing()) {
            s.classes = ClassTable::noCheck();
            return s;
        }
        // The changed model's own shares, from the verifying sample.
        AnnualStats annual;
        const std::size_t years = sample.size() / kDaysPerYear;
        annual.completeYears = static_cast<int>(years);
        for (std::size_t y = 0; y < years; ++y) {
            double total = 0.0;
            for (int d = 0; d < kDaysPerYear; ++d) total += sample[y * kDaysPerYear + static_cast<std::size_t>(d)];
            ++annual.classCounts[std::min<std::size_t>(10, static_cast<std::size_t>(total / 100.0))];
        }
        std::string why;
        s.classes = recordClassTable(annual, why);
        return s;
    }

    // The changed station as a ramp: the station's model (with the tail the
    // change needs, see amountStart) in the first year, `changed` in the last;
    // every year taken, in order.
    Station rampStation(Station changedOne, const MarkovModel& changed) const {
        MarkovModel start = shapes_;
        start.transientEnd = MarkovModel::TransientEnd{changed.months, changed.yearCv};
        changedOne.model = start;
        changedOne.classes = ClassTable::noCheck();
        changedOne.quota = QuotaRule::stratified;
        return changedOne;
    }

    const Station& base_;
    const MarkovModel& model_;
    const Scenario& scenario_;
    const ScenarioOptions& options_;
    std::array<MonthTargets, kMonths> targets_;
    // The amounts the changed station starts from (model_'s, with a tail when
    // a change of the 99th percentile needs one).
    MarkovModel shapes_;
    Aims aims_;
    std::array<MonthLevers, kMonths> levers_{};
    // Per month: the dry spell is held (or changed as named); false where a
    // change of wet days had to go to the dry spells (keepChancesPossible).
    std::array<bool, kMonths> drySpellHeld_ = [] {
        std::array<bool, kMonths> all{};
        all.fill(true);
        return all;
    }();
    double yearCv_ = 0.0;
};

}  // namespace

ScenarioResult applyScenario(const Station& base, const Scenario& scenario,
                             const ScenarioOptions& options) {
    if (!std::holds_alternative<MarkovModel>(base.model))
        refuse("the station " + rainseries::quoted(base.code) +
                   " has the program's own model; a scenario changes a markov station (fit one "
                   "with rainseries-fit observed RECORD -o NAME.toml)",
               "model");
    if (options.years < 200) {
        Problem why;
        why.reason = "a scenario needs at least 200 simulated years, not " + std::to_string(options.years);
        throw Error(ErrorKind::invalid, why.reason, why);
    }
    return Solver(base, scenario, options).run();
}

}  // namespace rainseries
