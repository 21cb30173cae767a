#include "fitting/markov_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "core/text.h"
#include "generation/calendar.h"

namespace rainseries {

namespace {

// Digamma and trigamma: the recurrence up to 6, then the asymptotic series.
double digamma(double x) {
    double r = 0.0;
    while (x < 6.0) {
        r -= 1.0 / x;
        x += 1.0;
    }
    const double f = 1.0 / (x * x);
    return r + std::log(x) - 0.5 / x -
           f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f * (1.0 / 240 - f / 132))));
}

double trigamma(double x) {
    double r = 0.0;
    while (x < 6.0) {
        r += 1.0 / (x * x);
        x += 1.0;
    }
    const double f = 1.0 / (x * x);
    return r + 1.0 / x + f / 2.0 +
           f / x * (1.0 / 6 - f * (1.0 / 30 - f * (1.0 / 42 - f / 30)));
}

double gammaLogLikelihood(const std::vector<double>& x, double shape, double scale) {
    double ll = 0.0;
    const double c = -std::lgamma(shape) - shape * std::log(scale);
    for (const double v : x) ll += c + (shape - 1.0) * std::log(v) - v / scale;
    return ll;
}

double mixtureLogLikelihood(const std::vector<double>& x, double w, double m1, double m2) {
    double ll = 0.0;
    for (const double v : x) ll += std::log(w / m1 * std::exp(-v / m1) + (1.0 - w) / m2 * std::exp(-v / m2));
    return ll;
}

double mean(const std::vector<double>& x) {
    double s = 0.0;
    for (const double v : x) s += v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

std::string num(double v, int digits = 4) { return formatGeneral(v, digits); }

}  // namespace

GammaFit fitGamma(const std::vector<double>& x) {
    GammaFit g;
    const double m = mean(x);
    g.scale = m;
    double logMean = 0.0;
    for (const double v : x) logMean += std::log(v);
    logMean /= static_cast<double>(std::max<std::size_t>(x.size(), 1));
    const double s = std::log(m) - logMean;
    if (x.size() >= 2 && s > 1e-12) {
        double k = (3.0 - s + std::sqrt((s - 3.0) * (s - 3.0) + 24.0 * s)) / (12.0 * s);
        for (int i = 0; i < 100; ++i) {
            const double f = std::log(k) - digamma(k) - s;
            const double d = 1.0 / k - trigamma(k);
            double next = k - f / d;
            if (!(next > 0.0)) next = k / 2.0;
            const bool done = std::fabs(next - k) <= 1e-12 * k;
            k = next;
            if (done) break;
        }
        g.shape = k;
        g.scale = m / k;
    }
    g.logLikelihood = x.empty() ? 0.0 : gammaLogLikelihood(x, g.shape, g.scale);
    return g;
}

MixtureFit fitMixture(const std::vector<double>& x) {
    MixtureFit f;
    const double m = mean(x);
    f.mean1 = f.mean2 = m;
    if (x.size() < 2) {
        f.logLikelihood = x.empty() ? 0.0 : mixtureLogLikelihood(x, 1.0, m, m);
        return f;
    }
    double w = 0.5, m1 = 0.5 * m, m2 = 2.0 * m;
    double last = mixtureLogLikelihood(x, w, m1, m2);
    for (int step = 0; step < 2000; ++step) {
        double sw = 0.0, s1 = 0.0, s2 = 0.0;
        for (const double v : x) {
            const double a = w / m1 * std::exp(-v / m1);
            const double b = (1.0 - w) / m2 * std::exp(-v / m2);
            const double r = a / (a + b);
            sw += r;
            s1 += r * v;
            s2 += (1.0 - r) * v;
        }
        const double n = static_cast<double>(x.size());
        if (sw <= 0.0 || sw >= n) break;
        w = sw / n;
        m1 = s1 / sw;
        m2 = s2 / (n - sw);
        const double ll = mixtureLogLikelihood(x, w, m1, m2);
        const bool done = ll - last <= 1e-10 * std::fabs(last);
        last = ll;
        if (done) break;
    }
    if (m1 > m2) {
        std::swap(m1, m2);
        w = 1.0 - w;
    }
    f.weight = w;
    f.mean1 = m1;
    f.mean2 = m2;
    f.logLikelihood = last;
    return f;
}

std::vector<double> simulateMarkov(const MarkovModel& params, std::size_t years,
                                   std::uint64_t seed) {
    RandomStream st;
    st.seed(seed);
    std::vector<double> values(years * kDaysPerYear);
    float row[kDaysPerYear];
    for (std::size_t y = 0; y < years; ++y) {
        generateMarkovYear(params, 1.0f, row, st);
        for (int k = 0; k < kDaysPerYear; ++k)
            values[y * kDaysPerYear + static_cast<std::size_t>(k)] = row[k];
    }
    return values;
}

bool fitMarkov(const DailyRecord& record, const MarkovFitOptions& options, MarkovFit& fit,
               std::string& problem) {
    fit = MarkovFit{};
    const double t = options.threshold;
    fit.observed = dailyStatistics(record.values, record.yearCount(), t);
    if (fit.observed.completeYears < 2) {
        problem = "the record has fewer than two complete years";
        return false;
    }
    // Transition counts and the amounts above the threshold, by month.
    long wetAfter[12][2] = {}, pairs[12][2] = {};
    std::vector<double> amounts[12], pooled;
    const double floor = 1e-3;  // an amount at the threshold counts as this much above it
    int previous = -1;
    for (std::size_t y = 0; y < record.yearCount(); ++y) {
        for (int k = 0; k < kDaysPerYear; ++k) {
            const double v = record.at(y, k);
            if (y > 0 && k == 0 && record.yearLabels[y] != record.yearLabels[y - 1] + 1)
                previous = -1;
            if (std::isnan(v)) {
                previous = -1;
                continue;
            }
            const int m = kMonthOfDay[static_cast<std::size_t>(k)];
            const int state = v >= t ? 1 : 0;
            if (previous >= 0) {
                ++pairs[m][previous];
                wetAfter[m][previous] += state;
            }
            previous = state;
            if (state == 1) {
                const double x = std::max(v - t, floor);
                amounts[m].push_back(x);
                pooled.push_back(x);
            }
        }
    }
    if (pooled.size() < 20) {
        problem = "the record has fewer than 20 wet days";
        return false;
    }
    MarkovModel& p = fit.params;
    p.threshold = t;
    const GammaFit pooledGamma = fitGamma(pooled);
    const MixtureFit pooledMixture = fitMixture(pooled);
    MarkovMonth gammaMonths[12], mixtureMonths[12];
    for (int m = 0; m < 12; ++m) {
        MarkovMonthFit& mf = fit.months[m];
        const std::vector<double>& x = amounts[m];
        mf.wetDays = static_cast<long>(x.size());
        mf.pairsAfterDry = pairs[m][0];
        mf.pairsAfterWet = pairs[m][1];
        MarkovMonth month;
        month.pWetDry = pairs[m][0] > 0 ? static_cast<float>(static_cast<double>(wetAfter[m][0]) /
                                                             static_cast<double>(pairs[m][0]))
                                        : 0.0f;
        month.pWetWet = pairs[m][1] > 0 ? static_cast<float>(static_cast<double>(wetAfter[m][1]) /
                                                             static_cast<double>(pairs[m][1]))
                                        : 0.0f;
        MarkovMonth g = month, h = month;
        mf.ownAmounts = static_cast<int>(x.size()) >= options.minWet;
        const double own = x.empty() ? mean(pooled) : mean(x);
        mf.meanAmount = x.empty() ? 0.0 : own + t;
        mf.largest = x.empty() ? 0.0 : *std::max_element(x.begin(), x.end()) + t;
        if (mf.ownAmounts) {
            const GammaFit gf = fitGamma(x);
            const MixtureFit xf = fitMixture(x);
            g.shape = gf.shape;
            g.scale = gf.scale;
            h.weight = xf.weight;
            h.mean1 = xf.mean1;
            h.mean2 = xf.mean2;
        } else {
            // The pooled shape, the month's own mean and largest value.
            g.shape = pooledGamma.shape;
            g.scale = own / pooledGamma.shape;
            const double pooledMean = pooledMixture.weight * pooledMixture.mean1 +
                                      (1.0 - pooledMixture.weight) * pooledMixture.mean2;
            const double ratio = own / pooledMean;
            h.weight = pooledMixture.weight;
            h.mean1 = pooledMixture.mean1 * ratio;
            h.mean2 = pooledMixture.mean2 * ratio;
            if (!x.empty()) g.limit = h.limit = mf.largest;
        }
        if (!x.empty()) {
            fit.gammaLogLikelihood += gammaLogLikelihood(x, g.shape, g.scale);
            fit.mixtureLogLikelihood += mixtureLogLikelihood(x, h.weight, h.mean1, h.mean2);
        }
        gammaMonths[m] = g;
        mixtureMonths[m] = h;
    }
    p.family = fit.mixtureLogLikelihood > fit.gammaLogLikelihood ? AmountFamily::mixture
                                                                  : AmountFamily::gamma;
    for (int m = 0; m < 12; ++m)
        p.months[static_cast<std::size_t>(m)] =
            p.family == AmountFamily::gamma ? gammaMonths[m] : mixtureMonths[m];

    // The year factor's CV and the month factor, by simulation on a fixed seed:
    // the grid values that bring the SD of wet days per year, the CV of annual
    // totals and the month-to-month correlation of wet days nearest the
    // record's, one parameter at a time, three rounds.
    const auto years = static_cast<std::size_t>(std::max(options.simulatedYears, 2));
    const auto miss = [&](const MarkovModel& q) {
        const DailyStatistics s = dailyStatistics(simulateMarkov(q, years, options.seed), years, t);
        const double a = s.wetDaysSd / fit.observed.wetDaysSd - 1.0;
        const double b = s.totalCv / fit.observed.totalCv - 1.0;
        const double c = s.monthWetCorrelation - fit.observed.monthWetCorrelation;
        return a * a + b * b + c * c;
    };
    // Grid values i / perUnit, i = 0 ... steps (written as the short decimals they are).
    const auto searchGrid = [&](double MarkovModel::*field, double perUnit, int steps) {
        double best = std::numeric_limits<double>::infinity();
        double bestValue = p.*field;
        for (int i = 0; i <= steps; ++i) {
            p.*field = i / perUnit;
            const double m = miss(p);
            if (m < best) {
                best = m;
                bestValue = p.*field;
            }
        }
        p.*field = bestValue;
    };
    for (int round = 0; round < 3; ++round) {
        searchGrid(&MarkovModel::yearCv, 100.0, 100);
        searchGrid(&MarkovModel::monthSd, 20.0, 20);
        if (p.monthSd > 0.0) searchGrid(&MarkovModel::monthRho, 10.0, 9);
    }
    if (p.monthSd == 0.0) p.monthRho = 0.0;
    // A month factor makes wet-after-dry days rarer on the whole than the
    // counts' ratio, as dry days gather in the months whose factor is low: the
    // chances after a dry day are raised by the ratio of the record's P(wet |
    // dry) to the simulated one.
    if (p.monthSd > 0.0) {
        const DailyStatistics s = dailyStatistics(simulateMarkov(p, years, options.seed), years, t);
        const double ratio = s.pWetDry > 0.0 ? fit.observed.pWetDry / s.pWetDry : 1.0;
        for (MarkovMonth& month : p.months)
            month.pWetDry = static_cast<float>(std::fmin(1.0, ratio * month.pWetDry));
    }
    fit.simulated = dailyStatistics(simulateMarkov(p, years, options.seed), years, t);
    return true;
}

std::string markovFitReport(const MarkovFit& fit) {
    const MarkovModel& p = fit.params;
    std::ostringstream out;
    out << "markov model: wet after dry and after wet by month, year and month factors, amounts above "
        << num(p.threshold) << " mm\n";
    out << "amount family: " << (p.family == AmountFamily::gamma ? "gamma" : "mixture")
        << " (log-likelihood gamma " << formatFixed(fit.gammaLogLikelihood, 1) << ", mixture "
        << formatFixed(fit.mixtureLogLikelihood, 1) << ")\n";
    out << "month  wet days  P(w|d)  P(w|w)  mean mm  largest mm  amounts\n";
    for (int m = 0; m < 12; ++m) {
        const MarkovMonthFit& f = fit.months[m];
        const MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
        out << std::string(kMonthNames[m]).substr(0, 3) << "  " << f.wetDays << "  " << num(x.pWetDry) << "  "
            << num(x.pWetWet) << "  " << num(f.meanAmount) << "  " << num(f.largest) << "  ";
        if (p.family == AmountFamily::gamma)
            out << "shape " << num(x.shape) << " scale " << num(x.scale);
        else
            out << "weight " << num(x.weight) << " means " << num(x.mean1) << " " << num(x.mean2);
        out << (f.ownAmounts ? "" : " (pooled shape)");
        if (x.limit > 0.0) out << " limit " << num(x.limit);
        out << "\n";
    }
    out << "year factor CV: " << num(p.yearCv) << "\n";
    out << "month factor: SD of its log " << num(p.monthSd) << ", correlation from month to month "
        << num(p.monthRho) << "\n";
    const DailyStatistics& o = fit.observed;
    const DailyStatistics& s = fit.simulated;
    out << "statistic  record  simulated\n";
    auto row = [&](const char* name, double a, double b) {
        out << name << "  " << num(a) << "  " << num(b) << "\n";
    };
    row("P(wet after wet)", o.pWetWet, s.pWetWet);
    row("P(wet after dry)", o.pWetDry, s.pWetDry);
    row("mean dry spell", o.meanDrySpell, s.meanDrySpell);
    row("mean wet spell", o.meanWetSpell, s.meanWetSpell);
    row("longest dry spell per year", o.longestDrySpell, s.longestDrySpell);
    row("SD of wet days per year", o.wetDaysSd, s.wetDaysSd);
    row("mean annual total", o.totalMean, s.totalMean);
    row("CV of annual totals", o.totalCv, s.totalCv);
    row("month-to-month correlation of wet days", o.monthWetCorrelation, s.monthWetCorrelation);
    row("share above wet-day P95", o.shareAboveP95, s.shareAboveP95);
    row("20-year daily maximum", o.returnLevel20, s.returnLevel20);
    return out.str();
}

}  // namespace rainseries
