// A markov month's wet-day amounts reshaped for a scenario: their mean and the
// heaviness of their upper tail (the 99th percentile against the mean) moved
// one at a time, from the model's own formulas (no simulation).
#pragma once

#include <string>

#include "rainseries/models.h"

namespace rainseries {

// The variate's mean and 99th percentile (the amount above the threshold,
// before the year factor and any limit). Not a number where the tail has no
// mean (shape 1 or more).
struct AmountSummary {
    double mean = 0.0;
    double p99 = 0.0;
};
AmountSummary amountSummary(const MarkovMonth& month, const MarkovModel& model);

// `month` with its tail made heavier (spread > 0) or lighter (spread < 0):
// with a generalized Pareto tail its scale times e^spread; otherwise a gamma's
// shape times e^-spread, or the ratio of a mixture's means times e^spread (at
// the same weight and mean). Then every amount parameter (the tail's start
// and scale too) scaled so that the variate's mean is `mean`. Returns false
// with `why` set when the shape leaves the model's range (a gamma shape
// outside 0.02 to 1000, a mixture's means closer than equal or more than
// 10000 times apart).
bool reshapedMonth(const MarkovMonth& base, const MarkovModel& model, double spread, double mean,
                   MarkovMonth& out, std::string& why);

// The spread at which reshapedMonth gives a 99th percentile / mean ratio of
// `ratio`, searched within [-4, 4]. Returns false with `why` set when no
// spread there reaches it.
bool spreadForRatio(const MarkovMonth& base, const MarkovModel& model, double ratio,
                    double& spread, std::string& why);

}  // namespace rainseries
