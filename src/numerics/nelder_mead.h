// Derivative-free minimisation: NLopt's Nelder-Mead simplex search, restarted
// from its best point while a restart still improves on it.
#pragma once

#include <functional>
#include <vector>

namespace rainseries {

struct SimplexResult {
    std::vector<double> x;  // best point found
    double value = 0.0;     // objective there
    int evaluations = 0;    // objective evaluations used
};

// Minimises `f` from `start` with NLopt's Nelder-Mead search, the first
// simplex spanned by `start` and `start` + step[i] along each axis. A search
// stops when an iteration changes the objective by less than `tolerance`
// (absolute) and every coordinate by less than `tolerance`, or after
// `maxEvaluations` in all; then it restarts once from the best point with the
// first steps, and again as long as a restart improves the value by more than
// `tolerance`. Deterministic: the same arguments give the same result bit for
// bit. `f` may return +infinity (or not a number) for points it rejects. Never
// fails: the best point evaluated is returned.
SimplexResult minimizeSimplex(const std::function<double(const std::vector<double>&)>& f,
                              const std::vector<double>& start, const std::vector<double>& step,
                              double tolerance = 1e-10, int maxEvaluations = 4000);

}  // namespace rainseries
