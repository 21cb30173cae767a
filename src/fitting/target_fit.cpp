#include "fitting/target_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fitting/annual_distribution.h"
#include "fitting/month_params.h"
#include "fitting/quota_measurement.h"
#include "core/calendar.h"
#include "numerics/nelder_mead.h"

namespace rainseries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Search ranges of the two spread knobs.
constexpr double kSpreadMax = 2.5;
constexpr double kCapFactorMin = 1.5;
constexpr double kCapFactorMax = 60.0;
constexpr double kWetFactorMin = 0.25;
// Long-run candidates per accepted year above which the wet days are let fall.
constexpr double kWideningLimit = 20.0;

// What the search minimises for `target`, given the computed class shares and
// coefficient of variation of a candidate parameter set.
double targetObjective(const DeriveTarget& target, const ClassShares& shares, double cv) {
    if (!target.hasTable) {
        const double r = std::log(cv / target.cv);
        return std::isfinite(r) ? r * r : kInf;
    }
    double divergence = 0.0, worst = 0.0;
    for (int c = 0; c < kClassCount; ++c) {
        const double t = target.table.shares[static_cast<std::size_t>(c)];
        if (!(t > 0.0)) continue;
        const double p = std::max(shares[static_cast<std::size_t>(c)], 1e-300);
        divergence += t * std::log(t / p);
        worst = std::max(worst, std::log(t / p));
    }
    return divergence + worst;
}

}  // namespace

ClassTable quotaTable(const DeriveTarget& target) {
    return target.hasTable ? target.table : ClassTable::noCheck();
}

bool deriveParams(const DeriveTarget& target, DeriveResult& result, std::string& problem) {
    result = DeriveResult{};
    double normalsSum = 0.0;
    for (const MonthNormal& n : target.normals) normalsSum += n.total;
    if (!(normalsSum > 0.0)) {
        problem = "the normals have no rain";
        return false;
    }
    if (target.hasTable) {
        double shareSum = 0.0;
        for (const float v : target.table.shares) {
            if (!(v >= 0.0f && v <= 1.0f)) {
                problem = "class shares must lie between 0 and 1";
                return false;
            }
            shareSum += static_cast<double>(v);
        }
        if (std::fabs(shareSum - 1.0) > 0.02) {
            problem = "class shares add up to " + std::to_string(shareSum) + ", not 1";
            return false;
        }
    } else if (!(target.cv > 0.0)) {
        problem = "no class table and no coefficient of variation to aim at";
        return false;
    }
    if (!(target.scale > 0.0) || !(target.threshold > 0.0)) {
        problem = "the scale factor and the wet-day threshold must be positive";
        return false;
    }
    const double wanted = target.mean > 0.0 ? target.mean
                          : target.hasTable ? target.table.mean()
                                            : normalsSum;
    result.level = wanted / normalsSum;
    for (int m = 0; m < 12; ++m) {
        const MonthNormal& n = target.normals[m];
        result.monthlyTotals[static_cast<std::size_t>(m)] = result.level * n.total;
        if (n.wetDays > 0.0 && !(result.level * n.total / n.wetDays > target.threshold)) {
            problem = std::string(kMonthNames[m]) + ": mean amount per wet day (" +
                      std::to_string(result.level * n.total / n.wetDays) +
                      " mm) is not above the wet-day threshold";
            return false;
        }
    }

    const auto evaluate = [&](double spread, double capFactor, double wetFactor,
                              MonthlyParams& p, double& mean, double& cv, ClassShares& shares) {
        if (!monthParamsFor(target, result.level, spread, capFactor, wetFactor, p)) return kInf;
        shares = annualDistribution(p, target.scale, mean, cv);
        return targetObjective(target, shares, cv);
    };
    const double logCapMin = std::log(kCapFactorMin), logCapMax = std::log(kCapFactorMax);
    const double logWetMin = std::log(kWetFactorMin);
    // x = (spread, log bound factor[, log wet-day factor]); outside the box the
    // nearest point inside is evaluated, plus a penalty for the distance.
    const auto objective = [&](const std::vector<double>& x) {
        const double spread = std::clamp(x[0], 0.0, kSpreadMax);
        const double logCap = std::clamp(x[1], logCapMin, logCapMax);
        const double logWet = x.size() > 2 ? std::clamp(x[2], logWetMin, 0.0) : 0.0;
        double outside = std::fabs(spread - x[0]) + std::fabs(logCap - x[1]);
        if (x.size() > 2) outside += std::fabs(logWet - x[2]);
        MonthlyParams p{};
        double mean = 0.0, cv = 0.0;
        ClassShares shares;
        return evaluate(spread, std::exp(logCap), std::exp(logWet), p, mean, cv, shares) +
               10.0 * outside;
    };
    const auto search = [&](const std::vector<double>& wetGrid, std::vector<double>& best) {
        double bestValue = kInf;
        for (const double wet : wetGrid) {
            for (int i = 0; i <= 10; ++i) {
                for (int j = 0; j <= 10; ++j) {
                    std::vector<double> x = {kSpreadMax * i / 10.0,
                                             logCapMin + (logCapMax - logCapMin) * j / 10.0};
                    if (wetGrid.size() > 1) x.push_back(std::log(wet));
                    const double v = objective(x);
                    if (v < bestValue) bestValue = v, best = x;
                }
            }
        }
        if (best.empty()) return;
        std::vector<double> step = {0.1, 0.15};
        if (best.size() > 2) step.push_back(0.1);
        const SimplexResult refined = minimizeSimplex(objective, best, step, 1e-6, 300);
        if (refined.value < bestValue) best = refined.x;
    };
    const auto adopt = [&](const std::vector<double>& x) {
        result.spread = std::clamp(x[0], 0.0, kSpreadMax);
        result.capFactor = std::exp(std::clamp(x[1], logCapMin, logCapMax));
        result.wetFactor = x.size() > 2 ? std::exp(std::clamp(x[2], logWetMin, 0.0)) : 1.0;
        evaluate(result.spread, result.capFactor, result.wetFactor, result.params,
                 result.predictedMean, result.predictedCv, result.predicted);
    };
    std::vector<double> best;
    search({1.0}, best);
    if (best.empty()) {
        problem = "no rate spread and bound give every month its wet days (pWet would exceed 1)";
        return false;
    }
    adopt(best);
    if (target.hasTable && longRunCandidates(target.table, result.predicted) > kWideningLimit) {
        // Spread and bound alone leave a class of the table (nearly) out of
        // reach: let the number of wet days fall as well.
        std::vector<double> wider;
        search({0.8, 0.65, 0.5, 0.4, 0.32, 0.25}, wider);
        if (!wider.empty()) {
            DeriveResult first = result;
            adopt(wider);
            if (longRunCandidates(target.table, result.predicted) >=
                longRunCandidates(target.table, first.predicted))
                result = first;
        }
    }
    return true;
}

}  // namespace rainseries
