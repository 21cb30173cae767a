// Years of the model sorted by annual class: the reference for series whose
// years were selected by class. Sums and cross products per class of the
// quantities of YearStatistics that the check's tests need.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "checking/year_statistics.h"
#include "rainseries/station.h"
#include "generation/markov_model.h"
#include "formats/parameter_file.h"

namespace rainseries {

// The reference years' own stream and their number of candidate years.
constexpr std::uint64_t kReferenceSeed = 20240917;
constexpr long kReferenceMin = 20000;
constexpr long kReferenceMax = 400000;

// The years sorted by annual class, and one more bin: 0 ... 9 the ten classes,
// 10 the years of 1000 mm or more (which the capped rule rejects and the
// stratified rule without a class table takes).
constexpr std::size_t kReferenceBins = 11;
constexpr std::size_t kAboveClasses = 10;
using BinCounts = std::array<long, kReferenceBins>;

struct ReferenceYears {
    long candidates = 0;  // years generated, in a class or not
    BinCounts years{};    // years per bin
    std::array<std::array<double, kQ>, kReferenceBins> sum{};  // per bin, sum of each quantity
    // Pairs of quantities whose cross products are summed, and those sums per bin.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::array<std::vector<double>, kReferenceBins> cross;
    // Whether the pooled statistics take the years of 1000 mm or more too (a
    // station that takes every year) or the ten classes only.
    bool poolsAbove = false;

    // Mean of quantity i over the years of class c (c must have years).
    double mean(std::size_t c, std::size_t i) const;
    // Sample covariance of quantities i and j over the years of class c (the pair
    // must be in `pairs` and c must have two years or more).
    double cov(std::size_t c, std::size_t i, std::size_t j) const;
    // Mean of quantity i over the years of every class together, those of
    // 1000 mm or more too when poolsAbove (there must be one).
    double pooledMean(std::size_t i) const;
    // Sample variance of quantity i over the same years (the pair (i, i) must
    // be in `pairs` and there must be two years or more).
    double pooledVariance(std::size_t i) const;
};

// Simulates model years with the generator (a stream of its own, seed
// kReferenceSeed) until every bin has ten times its count in `used` of years,
// at least kReferenceMin and at most kReferenceMax candidate years; the pooled
// statistics take the bin of 1000 mm or more when `poolsAbove`. The same
// arguments give the same years. `stop` (may be empty) is asked every 10,000
// years; a yes throws Error (stopped).
ReferenceYears simulateReferenceYears(const MonthlyParams& months, float scale,
                                      const BinCounts& used, bool poolsAbove = false,
                                      const std::function<bool()>& stop = {});

// The same for the years of the markov model with `params` (generateMarkovYear),
// the years following one another as in a series.
ReferenceYears simulateReferenceYears(const MarkovModel& params, float scale,
                                      const BinCounts& used, bool poolsAbove = false,
                                      const std::function<bool()>& stop = {});

// Expectation and variance of a sum over the series' years of quantity i, or of
// (i - R j) with R the expected ratio of the sums of i and j, for years with the
// class counts `counts`. The variance adds the reference's own sampling error.
struct WeightedReference {
    double expected = 0;  // expected sum of i (a ratio: R)
    double var = 0;       // variance of the sum of i (a ratio: of i - R j)
    std::string why;      // not empty when the reference cannot say
};

// The expectation of quantity i (of the ratio of i to j when j < kQ) for years
// with bin counts `counts`. Returns `why` set, naming the class and its
// reference years, when a class the series uses has fewer than two of them.
WeightedReference weightedReference(const ReferenceYears& ref, const BinCounts& counts,
                                    std::size_t i, std::size_t j = kQ);

}  // namespace rainseries
