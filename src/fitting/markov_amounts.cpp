#include "fitting/markov_amounts.h"

#include <algorithm>
#include <cmath>

#include "fitting/amount_fit.h"

namespace rainseries {

namespace {

// The body fields of a month: gamma or mixture.
std::vector<double MarkovMonth::*> bodyFields(AmountFamily family) {
    if (family == AmountFamily::gamma) return {&MarkovMonth::shape, &MarkovMonth::scale};
    return {&MarkovMonth::weight, &MarkovMonth::mean1, &MarkovMonth::mean2};
}

// The standard error of the splice, the body's upper kTailShare quantile:
// its derivative in each body parameter (central differences) times that
// parameter's standard error, summed in squares.
double spliceSe(const MarkovMonth& month, const MarkovMonth& se, AmountFamily family) {
    double sum = 0.0;
    for (double MarkovMonth::*field : bodyFields(family)) {
        const double value = month.*field;
        const double h = 1e-5 * std::max(std::fabs(value), 1e-3);
        MarkovMonth up = month, down = month;
        up.*field = value + h;
        down.*field = value - h;
        if (family == AmountFamily::mixture && field == &MarkovMonth::weight) {
            up.weight = std::min(up.weight, 1.0);
            down.weight = std::max(down.weight, 0.0);
        }
        const double d = (AmountBody(up, family).upperQuantile(kTailShare) -
                          AmountBody(down, family).upperQuantile(kTailShare)) /
                         (up.*field - down.*field);
        sum += d * d * (se.*field) * (se.*field);
    }
    return std::sqrt(sum);
}

}  // namespace

MarkovAmountFit fitMarkovAmounts(const std::array<std::vector<double>, 12>& amounts, int minWet) {
    MarkovAmountFit fit;
    std::array<GammaFit, 12> gamma;
    std::array<MixtureFit, 12> mixture;
    for (std::size_t m = 0; m < 12; ++m) {
        fit.wetDays[m] = static_cast<long>(amounts[m].size());
        fit.values += fit.wetDays[m];
        // The month's own values, or the window of months around it.
        std::vector<double> pooled = amounts[m];
        int radius = 0;
        while (static_cast<int>(pooled.size()) < minWet && radius < 6) {
            ++radius;
            const std::size_t before = (m + 12 - static_cast<std::size_t>(radius)) % 12;
            const std::size_t after = (m + static_cast<std::size_t>(radius)) % 12;
            pooled.insert(pooled.end(), amounts[before].begin(), amounts[before].end());
            if (after != before)
                pooled.insert(pooled.end(), amounts[after].begin(), amounts[after].end());
        }
        fit.window[m] = radius;
        gamma[m] = fitGamma(pooled);
        mixture[m] = fitMixture(pooled);
    }
    for (const AmountFamily family : {AmountFamily::gamma, AmountFamily::mixture}) {
        AmountCandidate body;
        body.family = family;
        for (std::size_t m = 0; m < 12; ++m) {
            MarkovMonth& x = body.months[m];
            MarkovMonth& e = body.se[m];
            e = MarkovMonth{};
            e.shape = e.scale = e.weight = e.mean1 = e.mean2 = e.tailScale = 0.0;
            if (family == AmountFamily::gamma) {
                x.shape = gamma[m].shape;
                x.scale = gamma[m].scale;
                e.shape = gamma[m].shapeSe;
                e.scale = gamma[m].scaleSe;
            } else {
                x.weight = mixture[m].weight;
                x.mean1 = mixture[m].mean1;
                x.mean2 = mixture[m].mean2;
                e.weight = mixture[m].weightSe;
                e.mean1 = mixture[m].mean1Se;
                e.mean2 = mixture[m].mean2Se;
            }
            if (!amounts[m].empty())
                body.logLikelihood += bodyLogLikelihood(amounts[m], x, family);
        }
        body.parameters = 12 * (family == AmountFamily::gamma ? 2 : 3);
        body.aic = -2.0 * body.logLikelihood + 2.0 * body.parameters;

        // The same body with a generalized Pareto tail above its splice.
        AmountCandidate tailed = body;
        tailed.tail = AmountTail::generalizedPareto;
        std::array<double, 12> splice{}, excessScale{};
        std::vector<double> excesses;
        for (std::size_t m = 0; m < 12; ++m) {
            const AmountBody b(body.months[m], family);
            splice[m] = b.upperQuantile(kTailShare);
            excessScale[m] = b.meanExcess(splice[m]);
            for (const double v : amounts[m])
                if (v > splice[m]) excesses.push_back((v - splice[m]) / excessScale[m]);
        }
        const ParetoFit pareto = fitPareto(excesses, kTailShapeLow, kTailShapeHigh);
        tailed.tailShape = pareto.shape;
        tailed.tailShapeSe = pareto.shapeSe;
        tailed.tailRelativeScale = pareto.scale;
        tailed.tailRelativeScaleSe = pareto.scaleSe;
        tailed.tailShapeAtBound = pareto.shapeAtBound;
        tailed.tailValues = static_cast<long>(excesses.size());
        tailed.logLikelihood = 0.0;
        for (std::size_t m = 0; m < 12; ++m) {
            MarkovMonth& x = tailed.months[m];
            x.tailFrom = splice[m];
            x.tailScale = pareto.scale * excessScale[m];
            tailed.se[m].tailScale = pareto.scaleSe * excessScale[m];
            tailed.se[m].tailFrom = spliceSe(x, body.se[m], family);
            const AmountBody b(x, family);
            const double logShare = std::log(b.upperTail(splice[m]));
            for (const double v : amounts[m])
                tailed.logLikelihood +=
                    v <= splice[m]
                        ? b.logDensity(v)
                        : logShare + paretoLogDensity(v - splice[m], x.tailScale, pareto.shape);
        }
        tailed.parameters = body.parameters + 2;
        tailed.aic = -2.0 * tailed.logLikelihood + 2.0 * tailed.parameters;
        fit.candidates.push_back(body);
        fit.candidates.push_back(tailed);
    }
    // The order of the list: gamma, gamma with a tail, mixture, mixture with a
    // tail; the first of the smallest criterion.
    for (std::size_t i = 1; i < fit.candidates.size(); ++i)
        if (fit.candidates[i].aic < fit.candidates[fit.chosen].aic) fit.chosen = i;
    return fit;
}

}  // namespace rainseries
