// The wet-day amounts of the markov model fitted to a record: the family of
// the body (gamma or mixture) and its tail (its own, or a generalized Pareto
// tail above a high quantile) chosen for the station by Akaike's information
// criterion: the choice is made for what the amounts predict (the extremes
// above all), where a real tail left out costs more than a needless one with
// its two parameters, which the Bayesian criterion would charge ln(wet days)
// each.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "rainseries/models.h"

namespace rainseries {

// The share of a month's variates above the splice of a generalized Pareto
// tail: the tail begins at the body's 95th percentile.
constexpr double kTailShare = 0.05;
// The range of the tail's shape: below 0.45 its variance is finite, which the
// fit of the factors needs; from -0.5 its upper end is at least twice its scale.
constexpr double kTailShapeLow = -0.5;
constexpr double kTailShapeHigh = 0.45;

// One candidate of the amounts: a body family with or without a tail.
struct AmountCandidate {
    AmountFamily family = AmountFamily::gamma;
    AmountTail tail = AmountTail::none;
    double logLikelihood = 0.0;  // over every wet day, each in its month
    int parameters = 0;          // free parameters counted by the criterion
    double aic = 0.0;            // -2 logLikelihood + 2 parameters
    // The tail (AmountTail::generalizedPareto): its shape and its scale
    // relative to the body's mean excess above the splice, both fitted to the
    // excesses of every month pooled, and their standard errors.
    double tailShape = 0.0, tailShapeSe = 0.0;
    double tailRelativeScale = 1.0, tailRelativeScaleSe = 0.0;
    bool tailShapeAtBound = false;
    long tailValues = 0;  // wet days above the splice
    std::array<MarkovMonth, 12> months{};  // the amounts' fields of each month
    std::array<MarkovMonth, 12> se{};      // their standard errors (same fields; 0: none)
};

struct MarkovAmountFit {
    std::array<long, 12> wetDays{};  // each month's wet days
    // Months pooled for a month's body: its own (0) or those within this many
    // months of it, for a month with fewer wet days than asked.
    std::array<int, 12> window{};
    long values = 0;                        // wet days in all
    // Gamma, gamma with a tail, mixture, mixture with a tail.
    std::vector<AmountCandidate> candidates;
    std::size_t chosen = 0;                 // the candidate of the smallest criterion
    const AmountCandidate& best() const { return candidates[chosen]; }
};

// Fits the amounts above the threshold of each month, `amounts[m]` (every
// value above 0): per month the gamma and the mixture by maximum likelihood,
// from the month's own values when it has at least `minWet` of them, else
// from the values of the months around it, the window widened a month each
// side until it holds `minWet` (every month at most). A tail begins in each
// month at the body's upper kTailShare quantile; the excesses above it,
// divided by the body's mean excess there, are pooled over the months and
// fitted by a generalized Pareto distribution (the shape within
// kTailShapeLow ... kTailShapeHigh). The criterion counts each month's body
// parameters (2 gamma, 3 mixture) and two for a tail. Needs at least one value.
MarkovAmountFit fitMarkovAmounts(const std::array<std::vector<double>, 12>& amounts, int minWet);

}  // namespace rainseries
