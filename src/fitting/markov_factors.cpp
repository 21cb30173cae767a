#include "fitting/markov_factors.h"

#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <nlopt.hpp>
#include <numeric>

#include "core/text.h"
#include "fitting/amount_fit.h"
#include "core/calendar.h"
#include "generation/markov_model.h"
#include "core/random.h"
#include "rainseries/error.h"

namespace rainseries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- The record's targets ------------------------------------------------------

struct YearSummary {
    double wet = 0.0;
    double total = 0.0;
    std::array<double, 12> monthWet{};
    bool followsPrevious = false;  // the complete year before is the calendar year before
};

std::array<double, kTargets> targetValues(const std::vector<YearSummary>& years) {
    std::array<double, kTargets> v{};
    const std::size_t n = years.size();
    if (n < 2) return v;
    double wetSum = 0.0, totalSum = 0.0;
    for (const YearSummary& y : years) {
        wetSum += y.wet;
        totalSum += y.total;
    }
    const double nn = static_cast<double>(n);
    const double wetMean = wetSum / nn, totalMean = totalSum / nn;
    double wetSq = 0.0, totalSq = 0.0;
    for (const YearSummary& y : years) {
        wetSq += (y.wet - wetMean) * (y.wet - wetMean);
        totalSq += (y.total - totalMean) * (y.total - totalMean);
    }
    v[kTargetWetDaysSd] = std::sqrt(wetSq / (nn - 1.0));
    v[kTargetTotalCv] = totalMean > 0.0 ? std::sqrt(totalSq / (nn - 1.0)) / totalMean : 0.0;
    // Wet days per month standardised per calendar month, products of
    // consecutive months averaged (as dailyStatistics measures it).
    std::array<double, 12> mean{}, sd{};
    for (std::size_t m = 0; m < 12; ++m) {
        double s = 0.0, ss = 0.0;
        for (const YearSummary& y : years) s += y.monthWet[m];
        mean[m] = s / nn;
        for (const YearSummary& y : years) ss += (y.monthWet[m] - mean[m]) * (y.monthWet[m] - mean[m]);
        sd[m] = std::sqrt(ss / (nn - 1.0));
    }
    double products = 0.0;
    long pairs = 0;
    for (const YearSummary& y : years)
        for (std::size_t m = 0; m + 1 < 12; ++m) {
            if (!(sd[m] > 0.0 && sd[m + 1] > 0.0)) continue;
            products += (y.monthWet[m] - mean[m]) / sd[m] * ((y.monthWet[m + 1] - mean[m + 1]) / sd[m + 1]);
            ++pairs;
        }
    v[kTargetMonthCorrelation] = pairs > 0 ? products / static_cast<double>(pairs) : 0.0;
    double dispersion = 0.0;
    int months = 0;
    for (std::size_t m = 0; m < 12; ++m) {
        if (!(mean[m] > 0.0)) continue;
        dispersion += sd[m] * sd[m] / mean[m];
        ++months;
    }
    v[kTargetMonthDispersion] = months > 0 ? dispersion / months : 0.0;
    double lagged = 0.0;
    long lagPairs = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (years[i].followsPrevious) {
            lagged += (years[i - 1].total - totalMean) * (years[i].total - totalMean);
            ++lagPairs;
        }
    if (lagPairs >= 2 && totalSq > 0.0)
        v[kTargetTotalLag1] = (lagged / static_cast<double>(lagPairs)) / (totalSq / nn);
    return v;
}

// ---- The chain of a month given its factors -------------------------------------

// What the days of a month contribute given the factors: the stationary wet
// share, the variance of the wet-day count per day (asymptotic), the sum over
// lags k of k times the lag-k covariance (the count of a month of n days has
// variance n varianceRate - 2 lagSum, two months in a row covariance lagSum),
// the dry share and P(wet | dry).
struct ChainMoments {
    double wet = 0.0;
    double varianceRate = 0.0;
    double lagSum = 0.0;
    double dry = 1.0;
    double wetAfterDry = 0.0;
};

ChainMoments firstOrder(double a, double b) {
    ChainMoments c;
    c.wetAfterDry = a;
    const double d = 1.0 - b + a;
    if (!(d > 1e-12) || !(a > 0.0)) return c;
    c.wet = a / d;
    c.dry = 1.0 - c.wet;
    const double lambda = std::min(b - a, 1.0 - 1e-9);
    const double pq = c.wet * c.dry;
    c.varianceRate = pq * (1.0 + lambda) / (1.0 - lambda);
    c.lagSum = pq * lambda / ((1.0 - lambda) * (1.0 - lambda));
    return c;
}

// A second-order chain, w[s] the chance that the next day is wet after the
// day (s & 1) and the day before it (s >> 1). In closed form, on the chain of
// the pairs (b, c) of the day before and the day: the chance of a wet day
// after a dry (c = 0) or a wet (c = 1) one, over the days before it, is v_c =
// w_c / (1 - w_(c+2) + w_c); the wet share q = v_0 / (1 - v_1 + v_0); the pair
// (b, c) has the share q_b v_b (c wet) or q_b (1 - v_b). The Poisson equation
// (I - P) h = r of a right side r with zero mean has, up to a constant, h(0,0)
// = 0, h(0,1) = -r(0,0) / w_0, h(1,0) = r(1,0) + w_2 h(0,1), h(1,1) = h(1,0) +
// r(1,1) / (1 - w_3); with g its solution for the centred indicator f of a wet
// day, the variance rate is sum pi f (2 g - f) and the lag sum sum pi f (h - g)
// with h the solution for g centred.
ChainMoments secondOrder(const std::array<double, 4>& w) {
    ChainMoments c;
    const double d0 = 1.0 - w[2] + w[0], d1 = 1.0 - w[3] + w[1];
    if (!(w[0] > 1e-12) || !(w[3] < 1.0 - 1e-12) || !(d0 > 1e-12) || !(d1 > 1e-12)) {
        // A chain that stays dry, or wet, once there: no spread to speak of.
        c.wetAfterDry = w[0];
        if (!(w[3] < 1.0 - 1e-12) && w[0] > 1e-12) {
            c.wet = 1.0;
            c.dry = 0.0;
        }
        return c;
    }
    const double v0 = w[0] / d0, v1 = w[1] / d1;
    const double q1 = v0 / (1.0 - v1 + v0), q0 = 1.0 - q1;
    c.wet = q1;
    c.dry = q0;
    c.wetAfterDry = v0;
    if (!(q1 > 0.0) || !(q0 > 0.0)) return c;
    const std::array<double, 4> pi = {q0 * (1.0 - v0), q0 * v0, q1 * (1.0 - v1), q1 * v1};
    const std::array<double, 4> f = {-q1, q0, -q1, q0};  // by s = c + 2 b: the day c
    // Index by s = c + 2 b: (b, c) = (0, 0), (0, 1), (1, 0), (1, 1) are s = 0, 1, 2, 3.
    const auto solve = [&w](const std::array<double, 4>& r) {
        std::array<double, 4> h{};
        h[1] = -r[0] / w[0];
        h[2] = r[2] + w[2] * h[1];
        h[3] = h[2] + r[3] / (1.0 - w[3]);
        return h;
    };
    const std::array<double, 4> g = solve(f);
    double gMean = 0.0;
    for (std::size_t s = 0; s < 4; ++s) gMean += pi[s] * g[s];
    std::array<double, 4> centred;
    for (std::size_t s = 0; s < 4; ++s) centred[s] = g[s] - gMean;
    const std::array<double, 4> h = solve(centred);
    double rate = 0.0, lag = 0.0;
    for (std::size_t s = 0; s < 4; ++s) {
        rate += pi[s] * f[s] * (2.0 * g[s] - f[s]);
        lag += pi[s] * f[s] * (h[s] - g[s]);
    }
    c.varianceRate = rate;
    c.lagSum = lag;
    return c;
}

// The mean and second moment of a month's variate: the family's, its tail
// above tailFrom replaced by the generalized Pareto excess.
struct VariateMoments {
    double mean = 0.0;
    double second = 0.0;
};

VariateMoments variateMoments(const MarkovMonth& month, const MarkovModel& p) {
    const AmountBody body(month, p.family);
    VariateMoments v;
    if (p.tail != AmountTail::generalizedPareto) {
        v.mean = body.partialMoment(1, kInf);
        v.second = body.partialMoment(2, kInf);
        return v;
    }
    const double u = month.tailFrom, s = month.tailScale, xi = p.tailShape;
    const double share = body.upperTail(u);
    const double ey = s / (1.0 - xi);
    const double ey2 = xi < 0.5 ? 2.0 * s * s / ((1.0 - xi) * (1.0 - 2.0 * xi)) : kInf;
    v.mean = body.partialMoment(1, u) + share * (u + ey);
    v.second = body.partialMoment(2, u) + share * (u * u + 2.0 * u * ey + ey2);
    return v;
}

double normalQuantile(double u) { return -std::sqrt(2.0) * boost::math::erfc_inv(2.0 * u); }

}  // namespace

double FactorTargets::se(std::size_t i) const { return std::sqrt(std::max(covariance[i][i], 0.0)); }

FactorTargets factorTargets(const DailyRecord& record, double threshold, std::uint64_t seed) {
    FactorTargets t;
    std::vector<YearSummary> years;
    int lastLabel = 0;
    bool haveLast = false;
    for (std::size_t y = 0; y < record.yearCount(); ++y) {
        YearSummary s;
        bool complete = true;
        for (int k = 0; k < kDaysPerYear && complete; ++k) {
            const double v = record.at(y, k);
            if (std::isnan(v)) {
                complete = false;
                break;
            }
            s.total += v;
            if (v >= threshold) {
                s.wet += 1.0;
                s.monthWet[static_cast<std::size_t>(kMonthOfDay[static_cast<std::size_t>(k)])] += 1.0;
            }
        }
        if (!complete) {
            haveLast = false;
            continue;
        }
        s.followsPrevious = haveLast && record.yearLabels[y] == lastLabel + 1;
        lastLabel = record.yearLabels[y];
        haveLast = true;
        years.push_back(s);
    }
    t.years = static_cast<int>(years.size());
    for (std::size_t i = 1; i < years.size(); ++i) t.lagPairs += years[i].followsPrevious ? 1 : 0;
    t.value = targetValues(years);
    if (years.size() < 2) return t;
    // Moving-block bootstrap: blocks of up to five years in a row, pairs of
    // years counted only within a block.
    const std::size_t n = years.size();
    const std::size_t block = std::min<std::size_t>(5, n);
    RandomStream st(seed);
    constexpr int kResamples = 200;
    std::vector<std::array<double, kTargets>> draws;
    std::vector<YearSummary> sample;
    for (int b = 0; b < kResamples; ++b) {
        sample.clear();
        while (sample.size() < n) {
            const auto start = static_cast<std::size_t>(uniform30(st) * static_cast<double>(n - block + 1));
            for (std::size_t i = 0; i < block && sample.size() < n; ++i) {
                YearSummary y = years[std::min(start + i, n - 1)];
                y.followsPrevious = i > 0 && y.followsPrevious;
                sample.push_back(y);
            }
        }
        draws.push_back(targetValues(sample));
    }
    std::array<double, kTargets> mean{};
    for (const auto& d : draws)
        for (std::size_t i = 0; i < kTargets; ++i) mean[i] += d[i] / kResamples;
    for (const auto& d : draws)
        for (std::size_t i = 0; i < kTargets; ++i)
            for (std::size_t j = 0; j < kTargets; ++j)
                t.covariance[i][j] += (d[i] - mean[i]) * (d[j] - mean[j]) / (kResamples - 1);
    return t;
}

FactorDraws::FactorDraws(std::size_t years, std::uint64_t seed)
    : years_(std::max<std::size_t>(years, 2)), yearUniform_(years_), yearNormal_(years_),
      monthNormal_(years_) {
    // A Latin hypercube: each of the thirteen scores takes every stratum
    // (i + 1/2) / years once, the strata shuffled per score.
    RandomStream st(seed);
    std::vector<std::size_t> order(years_);
    for (int d = 0; d < 13; ++d) {
        std::iota(order.begin(), order.end(), std::size_t{0});
        for (std::size_t i = years_ - 1; i > 0; --i) {
            const auto j = static_cast<std::size_t>(uniform30(st) * static_cast<double>(i + 1));
            std::swap(order[i], order[std::min(j, i)]);
        }
        for (std::size_t t = 0; t < years_; ++t) {
            const double u = (static_cast<double>(order[t]) + 0.5) / static_cast<double>(years_);
            if (d == 0) {
                yearUniform_[t] = u;
                yearNormal_[t] = normalQuantile(u);
            } else {
                monthNormal_[t][static_cast<std::size_t>(d - 1)] = normalQuantile(u);
            }
        }
    }
}

FactorStatistics FactorDraws::statistics(const MarkovModel& model) const {
    const MarkovModel& p = model;
    FactorStatistics out;
    // The year factor of each draw, as the generator draws it: gamma by its
    // quantile without correlation, else lognormal with an AR(1) log.
    std::vector<double> factor(years_, 1.0);
    if (p.yearCv > 0.0) {
        const double v = p.yearCv * p.yearCv;
        if (p.yearRho > 0.0) {
            const double s = std::sqrt(std::log1p(v));
            const double keep = std::sqrt(1.0 - p.yearRho * p.yearRho);
            double u = 0.0;
            for (std::size_t t = 0; t < years_; ++t) {
                u = t == 0 ? yearNormal_[t] : p.yearRho * u + keep * yearNormal_[t];
                factor[t] = std::exp(s * u - 0.5 * s * s);
            }
        } else if (v > 1e-4) {
            for (std::size_t t = 0; t < years_; ++t)
                factor[t] = v * boost::math::gamma_p_inv(1.0 / v, yearUniform_[t]);
        } else {
            // A shape above 10,000, where the inversion slows down: the
            // Wilson-Hilferty cube of a normal, exact to about v / 100.
            for (std::size_t t = 0; t < years_; ++t) {
                const double c = 1.0 - v / 9.0 + yearNormal_[t] * std::sqrt(v) / 3.0;
                factor[t] = c * c * c;
            }
        }
    }
    std::array<VariateMoments, 12> variate;
    for (std::size_t m = 0; m < 12; ++m) variate[m] = variateMoments(p.months[m], p);
    const double keepMonth = std::sqrt(1.0 - p.monthRho * p.monthRho);
    const double n = static_cast<double>(years_);
    // Sums over the draws.
    std::array<double, 12> aSum{}, aSq{}, vSum{}, faSum{}, afterDryNum{}, dryDays{};
    std::array<double, 11> aCross{}, cSum{};
    double gSum = 0.0, gSq = 0.0, hSum = 0.0, nSum = 0.0, nSq = 0.0, nVarSum = 0.0, lagCross = 0.0;
    double gPrevious = 0.0;
    for (std::size_t t = 0; t < years_; ++t) {
        const double f = factor[t];
        std::array<ChainMoments, 12> chain;
        double u = 0.0;
        for (std::size_t m = 0; m < 12; ++m) {
            double g = 1.0;
            if (p.monthSd > 0.0) {
                u = m == 0 ? monthNormal_[t][m] : p.monthRho * u + keepMonth * monthNormal_[t][m];
                g = std::exp(p.monthSd * u - 0.5 * p.monthSd * p.monthSd);
            }
            const MarkovMonth& x = p.months[m];
            const double raise = f * g;
            if (p.order == 2) {
                chain[m] = secondOrder({std::fmin(1.0, raise * x.pWetDryDry), x.pWetWetDry,
                                        std::fmin(1.0, raise * x.pWetDryWet), x.pWetWetWet});
            } else {
                chain[m] = firstOrder(std::fmin(1.0, raise * x.pWetDry), x.pWetWet);
            }
        }
        std::array<double, 12> a{}, v{}, amount{};
        double wet = 0.0, wetVar = 0.0, g = 0.0, h = 0.0;
        for (std::size_t m = 0; m < 12; ++m) {
            const double days = kMonthLength[m];
            a[m] = days * chain[m].wet;
            v[m] = std::max(0.0, days * chain[m].varianceRate - 2.0 * chain[m].lagSum);
            amount[m] = p.threshold + f * variate[m].mean;
            const double amountVar =
                f * f * std::max(0.0, variate[m].second - variate[m].mean * variate[m].mean);
            wet += a[m];
            wetVar += v[m];
            g += a[m] * amount[m];
            h += a[m] * amountVar + v[m] * amount[m] * amount[m];
            aSum[m] += a[m];
            aSq[m] += a[m] * a[m];
            vSum[m] += v[m];
            faSum[m] += f * a[m];
            afterDryNum[m] += days * chain[m].dry * chain[m].wetAfterDry;
            dryDays[m] += days * chain[m].dry;
        }
        for (std::size_t m = 0; m + 1 < 12; ++m) {
            const double c = 0.5 * (chain[m].lagSum + chain[m + 1].lagSum);
            wetVar += 2.0 * c;
            h += 2.0 * c * amount[m] * amount[m + 1];
            aCross[m] += a[m] * a[m + 1];
            cSum[m] += c;
        }
        gSum += g;
        gSq += g * g;
        hSum += h;
        nSum += wet;
        nSq += wet * wet;
        nVarSum += wetVar;
        if (t > 0) lagCross += gPrevious * g;
        gPrevious = g;
    }
    const double gMean = gSum / n;
    const double totalVar = hSum / n + (gSq / n - gMean * gMean);
    const double wetMean = nSum / n;
    const double wetVar = nVarSum / n + (nSq / n - wetMean * wetMean);
    out.wetDaysMean = wetMean;
    out.totalMean = gMean;
    out.value[kTargetWetDaysSd] = std::sqrt(std::max(wetVar, 0.0));
    out.value[kTargetTotalCv] = gMean > 0.0 ? std::sqrt(std::max(totalVar, 0.0)) / gMean : 0.0;
    double correlation = 0.0;
    int pairs = 0;
    for (std::size_t m = 0; m + 1 < 12; ++m) {
        const double ma = aSum[m] / n, mb = aSum[m + 1] / n;
        const double va = vSum[m] / n + aSq[m] / n - ma * ma;
        const double vb = vSum[m + 1] / n + aSq[m + 1] / n - mb * mb;
        if (!(va > 0.0 && vb > 0.0)) continue;
        correlation += (aCross[m] / n - ma * mb + cSum[m] / n) / std::sqrt(va * vb);
        ++pairs;
    }
    out.value[kTargetMonthCorrelation] = pairs > 0 ? correlation / pairs : 0.0;
    double dispersion = 0.0;
    int months = 0;
    for (std::size_t m = 0; m < 12; ++m) {
        const double ma = aSum[m] / n;
        if (!(ma > 0.0)) continue;
        dispersion += (vSum[m] / n + aSq[m] / n - ma * ma) / ma;
        ++months;
    }
    out.value[kTargetMonthDispersion] = months > 0 ? dispersion / months : 0.0;
    // Lag-1 correlation of the totals: the expected totals of consecutive draws.
    // gSum etc. cover all draws; the lagged sum covers n - 1 pairs.
    if (totalVar > 0.0) out.value[kTargetTotalLag1] = (lagCross / (n - 1.0) - gMean * gMean) / totalVar;
    for (std::size_t m = 0; m < 12; ++m) {
        out.wetAfterDry[m] = dryDays[m] > 0.0 ? afterDryNum[m] / dryDays[m] : 0.0;
        out.wetYearFactor[m] = aSum[m] > 0.0 ? faSum[m] / aSum[m] : 1.0;
    }
    return out;
}

const char* factorParameterName(std::size_t i) {
    static constexpr const char* kNames[kFactorParameters] = {"year_cv", "month_sd", "month_rho",
                                                              "year_rho"};
    return kNames[i];
}

double factorParameterLow(std::size_t /*i*/) { return 0.0; }

double factorParameterHigh(std::size_t i) {
    static constexpr double kHigh[kFactorParameters] = {1.0, 1.5, 0.95, 0.95};
    return kHigh[i];
}

namespace {

double& factorField(MarkovModel& p, std::size_t i) {
    switch (i) {
        case kYearCv:
            return p.yearCv;
        case kMonthSd:
            return p.monthSd;
        case kMonthRho:
            return p.monthRho;
        default:
            return p.yearRho;
    }
}

// The model of `base` with the factors `theta` (of the parameters `which`),
// each month's chances after a dry day raised by `raise` and its amounts
// scaled by `scale`.
MarkovModel adjusted(const MarkovModel& base, const std::vector<std::size_t>& which,
                     const std::vector<double>& theta, const std::array<double, 12>& raise,
                     const std::array<double, 12>& scale) {
    MarkovModel p = base;
    for (std::size_t k = 0; k < which.size(); ++k) factorField(p, which[k]) = theta[k];
    for (std::size_t m = 0; m < 12; ++m) {
        MarkovMonth& x = p.months[m];
        const MarkovMonth& b = base.months[m];
        const auto up = [&](float chance) {
            return static_cast<float>(std::fmin(1.0, raise[m] * static_cast<double>(chance)));
        };
        x.pWetDry = up(b.pWetDry);
        x.pWetDryDry = up(b.pWetDryDry);
        x.pWetDryWet = up(b.pWetDryWet);
        x.scale = b.scale * scale[m];
        x.mean1 = b.mean1 * scale[m];
        x.mean2 = b.mean2 * scale[m];
        if (base.tail == AmountTail::generalizedPareto) {
            x.tailFrom = b.tailFrom * scale[m];
            x.tailScale = b.tailScale * scale[m];
        }
    }
    return p;
}

struct Objective {
    const FactorDraws& draws;
    const MarkovModel& base;
    const std::vector<std::size_t>& which;
    const std::vector<std::size_t>& targets;
    const std::array<double, kTargets>& goal;
    const std::array<double, kTargets>& weight;
    const std::array<double, 12>& raise;
    const std::array<double, 12>& scale;
    const std::function<bool()>& stop;
    mutable bool stopped = false;

    double operator()(const std::vector<double>& theta) const {
        if (stopped || (stop && stop())) {
            stopped = true;
            throw nlopt::forced_stop();
        }
        const FactorStatistics s = draws.statistics(adjusted(base, which, theta, raise, scale));
        double sum = 0.0;
        for (const std::size_t i : targets) {
            const double d = s.value[i] - goal[i];
            sum += d * d * weight[i];
        }
        return sum;
    }
};

double objectiveThunk(const std::vector<double>& x, std::vector<double>& /*grad*/, void* data) {
    return (*static_cast<const Objective*>(data))(x);
}

// BOBYQA from each start in turn; the best end point.
std::vector<double> minimise(const Objective& objective, const std::vector<std::vector<double>>& starts) {
    const std::size_t dims = objective.which.size();
    std::vector<double> low(dims), high(dims);
    for (std::size_t k = 0; k < dims; ++k) {
        low[k] = factorParameterLow(objective.which[k]);
        high[k] = factorParameterHigh(objective.which[k]);
    }
    std::vector<double> best = starts.front();
    double bestValue = kInf;
    for (const std::vector<double>& start : starts) {
        nlopt::opt opt(nlopt::LN_BOBYQA, static_cast<unsigned>(dims));
        opt.set_lower_bounds(low);
        opt.set_upper_bounds(high);
        opt.set_min_objective(objectiveThunk, const_cast<Objective*>(&objective));
        opt.set_xtol_abs(1e-7);
        opt.set_ftol_abs(1e-12);
        opt.set_maxeval(400);
        opt.set_initial_step(0.05);
        std::vector<double> x = start;
        double value = kInf;
        try {
            opt.optimize(x, value);
        } catch (const std::exception&) {
            if (objective.stopped) throw Error(ErrorKind::stopped, "the fit was asked to stop");
            // Round-off near the optimum: the last point stands.
            value = objective(x);
        }
        if (objective.stopped) throw Error(ErrorKind::stopped, "the fit was asked to stop");
        if (value < bestValue) {
            bestValue = value;
            best = x;
        }
    }
    return best;
}

}  // namespace

FactorFit fitFactors(const MarkovModel& base, const FactorTargets& targets,
                     const std::array<double, 12>& wetAfterDry, std::size_t draws,
                     std::uint64_t seed, const std::function<bool()>& stop) {
    FactorFit fit;
    const FactorDraws common(draws, seed);
    std::array<double, kTargets> goal = targets.value;
    const double years = targets.years;
    const bool lagKnown = targets.lagPairs >= 2 && years > 5.0;
    fit.lag1Target = lagKnown ? (goal[kTargetTotalLag1] + 1.0 / years) / (1.0 - 4.0 / years) : 0.0;
    goal[kTargetTotalLag1] = fit.lag1Target;
    // Each miss in units of its standard error (at least a small share of the
    // target, so that a target without spread cannot take all the weight).
    std::array<double, kTargets> weight{};
    for (std::size_t i = 0; i < kTargets; ++i) {
        const bool correlation = i == kTargetMonthCorrelation || i == kTargetTotalLag1;
        const double floor = correlation ? 0.005 : 0.01 * std::fabs(goal[i]) + 1e-6;
        const double se = std::max(targets.se(i), floor);
        weight[i] = 1.0 / (se * se);
    }
    std::array<double, 12> raise, scale;
    raise.fill(1.0);
    scale.fill(1.0);
    MarkovModel start = base;
    start.yearRho = 0.0;

    std::vector<std::size_t> which = {kYearCv, kMonthSd, kMonthRho};
    std::vector<std::size_t> used = {kTargetWetDaysSd, kTargetTotalCv, kTargetMonthCorrelation,
                                     kTargetMonthDispersion};
    std::vector<std::vector<double>> starts = {{0.1, 0.3, 0.3}, {0.25, 0.05, 0.05}, {0.05, 0.6, 0.6}};
    std::vector<double> theta;
    // Rounds of the factors, then the chances after a dry day and the amounts.
    const auto rounds = [&](const MarkovModel& model) {
        for (int round = 0; round < 3; ++round) {
            const Objective objective{common, model, which, used, goal, weight, raise, scale, stop};
            theta = minimise(objective, starts);
            starts = {theta};
            // Each month's raise by the ratio of the record's P(wet | dry) to
            // the model's, a few times over (the chance grows about in
            // proportion with the raise, bent only where it reaches 1).
            for (int step = 0; step < 8; ++step) {
                const FactorStatistics s = common.statistics(adjusted(model, which, theta, raise, scale));
                for (std::size_t m = 0; m < 12; ++m)
                    if (s.wetAfterDry[m] > 0.0 && wetAfterDry[m] > 0.0)
                        raise[m] = std::clamp(raise[m] * wetAfterDry[m] / s.wetAfterDry[m], 0.25, 4.0);
            }
            const FactorStatistics s = common.statistics(adjusted(model, which, theta, raise, scale));
            for (std::size_t m = 0; m < 12; ++m)
                scale[m] = s.wetYearFactor[m] > 0.0 ? 1.0 / s.wetYearFactor[m] : 1.0;
        }
    };
    rounds(start);
    MarkovModel model = start;
    FactorStatistics s = common.statistics(adjusted(model, which, theta, raise, scale));
    // Years in a row: only when the record's correlation is above the model's
    // without it, and there is a year factor to correlate.
    fit.fitted = {true, true, true, false};
    fit.lag1Threshold = std::sqrt(std::log(std::max(years, 2.0)) / std::max(years, 2.0));
    if (lagKnown && theta[0] > 0.0 && fit.lag1Target > fit.lag1Threshold &&
        fit.lag1Target > s.value[kTargetTotalLag1]) {
        which.push_back(kYearRho);
        used.push_back(kTargetTotalLag1);
        starts = {{theta[0], theta[1], theta[2], 0.3}, {theta[0], theta[1], theta[2], 0.7}};
        model.yearRho = 0.3;  // lognormal from here on; the value itself is the fit's
        rounds(model);
        s = common.statistics(adjusted(model, which, theta, raise, scale));
        fit.fitted[kYearRho] = true;
    }
    fit.params = adjusted(model, which, theta, raise, scale);
    if (!fit.fitted[kYearRho]) fit.params.yearRho = 0.0;
    if (fit.params.monthSd == 0.0) fit.params.monthRho = 0.0;
    fit.model = s;
    fit.wetAfterDryRaise = raise;
    fit.amountScale = scale;
    for (std::size_t k = 0; k < which.size(); ++k) fit.value[which[k]] = theta[k];

    // Standard errors by the delta method: the Jacobian J of the statistics in
    // the parameters (central differences, one-sided at a bound) carries the
    // targets' covariance S onto the parameters of the weighted least squares
    // (weights W): (J'WJ)^-1 J'W S W J (J'WJ)^-1.
    const std::size_t dims = which.size();
    const auto rows = static_cast<Eigen::Index>(used.size());
    const auto cols = static_cast<Eigen::Index>(dims);
    Eigen::MatrixXd jacobian(rows, cols);
    for (std::size_t k = 0; k < dims; ++k) {
        const double h = 1e-3;
        std::vector<double> up = theta, down = theta;
        up[k] = std::min(theta[k] + h, factorParameterHigh(which[k]));
        down[k] = std::max(theta[k] - h, factorParameterLow(which[k]));
        const FactorStatistics a = common.statistics(adjusted(model, which, up, raise, scale));
        const FactorStatistics b = common.statistics(adjusted(model, which, down, raise, scale));
        for (Eigen::Index i = 0; i < rows; ++i)
            jacobian(i, static_cast<Eigen::Index>(k)) =
                (a.value[used[static_cast<std::size_t>(i)]] - b.value[used[static_cast<std::size_t>(i)]]) /
                (up[k] - down[k]);
    }
    Eigen::MatrixXd covariance(rows, rows);
    Eigen::MatrixXd weights = Eigen::MatrixXd::Zero(rows, rows);
    for (Eigen::Index i = 0; i < rows; ++i) {
        weights(i, i) = weight[used[static_cast<std::size_t>(i)]];
        for (Eigen::Index j = 0; j < rows; ++j)
            covariance(i, j) = targets.covariance[used[static_cast<std::size_t>(i)]][used[static_cast<std::size_t>(j)]];
    }
    const Eigen::MatrixXd bread = (jacobian.transpose() * weights * jacobian)
                                      .completeOrthogonalDecomposition()
                                      .pseudoInverse();
    const Eigen::MatrixXd meat = jacobian.transpose() * weights * covariance * weights * jacobian;
    const Eigen::MatrixXd parameterCovariance = bread * meat * bread;
    for (std::size_t k = 0; k < dims; ++k) {
        const double v = parameterCovariance(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k));
        fit.se[which[k]] = v > 0.0 && std::isfinite(v) ? std::sqrt(v) : 0.0;
    }

    // Parameters on a bound of their range, and what the record says there.
    for (std::size_t k = 0; k < dims; ++k) {
        const std::size_t i = which[k];
        const double low = factorParameterLow(i), high = factorParameterHigh(i);
        const double tolerance = 1e-6 * (high - low);
        const bool atLow = theta[k] <= low + tolerance, atHigh = theta[k] >= high - tolerance;
        fit.atBound[i] = atLow || atHigh;
        if (!fit.atBound[i]) continue;
        std::string text = std::string(factorParameterName(i)) + " is " +
                           formatGeneral(theta[k], 4) + ", the " + (atLow ? "lower" : "upper") +
                           " end of its range " + formatGeneral(low, 3) + " to " +
                           formatGeneral(high, 3) + ": ";
        switch (i) {
            case kYearCv:
                text += atLow ? "the record's spread of wet days and of annual totals from year "
                                "to year is no more than the chain and the month factor give"
                              : "the record's spread of annual totals asks for more";
                break;
            case kMonthSd:
                text += atLow ? "the record's spread of wet days per year is no more than the "
                                "chain and the year factor give"
                              : "the record's spread of wet days per year asks for more";
                break;
            case kMonthRho:
                text += std::string("the record's month-to-month correlation of wet days (") +
                        formatGeneral(goal[kTargetMonthCorrelation], 3) + ") is " +
                        (atLow ? "no more than the year factor gives" : "beyond the month factor's");
                break;
            default:
                text += std::string("the record's lag-1 correlation of annual totals (") +
                        formatGeneral(targets.value[kTargetTotalLag1], 3) + ") is " +
                        (atLow ? "no more than the model gives without it"
                               : "beyond what the year factor can give");
                break;
        }
        if (atHigh) text += "; the range's end may hold the fit back";
        fit.warnings.push_back(text);
    }
    return fit;
}

}  // namespace rainseries
