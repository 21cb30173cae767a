// Derivative-free minimisation: the Nelder-Mead simplex search.
#pragma once

#include <functional>
#include <vector>

namespace rainseries {

struct SimplexResult {
    std::vector<double> x;  // best point found
    double value = 0.0;     // objective there
    int evaluations = 0;    // objective evaluations used
};

// Minimises `f` from `start` with the Nelder-Mead simplex method (reflection
// 1, expansion 2, contraction 1/2, shrink 1/2), the first simplex spanned by
// `start` and `start` + step[i] along each axis. Stops when the objective
// values of the simplex differ by less than `tolerance` (absolute) and its
// points by less than `tolerance` in every coordinate, or after
// `maxEvaluations`; then restarts once from the best point with the first
// steps, and again as long as a restart improves the value by more than
// `tolerance`. Deterministic: the same arguments give the same result bit for
// bit. `f` may return +infinity for points it rejects. Never fails.
SimplexResult minimizeSimplex(const std::function<double(const std::vector<double>&)>& f,
                              const std::vector<double>& start, const std::vector<double>& step,
                              double tolerance = 1e-10, int maxEvaluations = 4000);

}  // namespace rainseries
