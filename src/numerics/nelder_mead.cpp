#include "numerics/nelder_mead.h"

#include <cmath>
#include <exception>
#include <limits>

#include <nlopt.hpp>

namespace rainseries {

namespace {

// The best point the objective was asked for: NLopt's search may end in an
// exception (round-off, the evaluation limit) after which its own answer is
// not defined, while every point it tried is.
struct Search {
    const std::function<double(const std::vector<double>&)>* f = nullptr;
    SimplexResult best{{}, std::numeric_limits<double>::infinity(), 0};
    int evaluations = 0;
};

double objective(const std::vector<double>& x, std::vector<double>& /*gradient*/, void* data) {
    auto& search = *static_cast<Search*>(data);
    ++search.evaluations;
    double v = (*search.f)(x);
    if (std::isnan(v)) v = HUGE_VAL;
    if (v < search.best.value || search.best.x.empty()) {
        search.best.x = x;
        search.best.value = v;
    }
    return v;
}

SimplexResult simplexRun(const std::function<double(const std::vector<double>&)>& f,
                         const std::vector<double>& start, const std::vector<double>& step,
                         double tolerance, int maxEvaluations) {
    Search search;
    search.f = &f;
    nlopt::opt opt(nlopt::LN_NELDERMEAD, static_cast<unsigned>(start.size()));
    opt.set_min_objective(objective, &search);
    opt.set_initial_step(step);
    opt.set_ftol_abs(tolerance);
    opt.set_xtol_abs(tolerance);
    opt.set_maxeval(maxEvaluations);
    std::vector<double> x = start;
    double value = 0.0;
    try {
        opt.optimize(x, value);
    } catch (const std::exception&) {
        // Round-off or an objective that is infinite everywhere it looked: the
        // best point seen is the answer.
    }
    search.best.evaluations = search.evaluations;
    if (search.best.x.empty()) search.best.x = start;
    return search.best;
}

}  // namespace

SimplexResult minimizeSimplex(const std::function<double(const std::vector<double>&)>& f,
                              const std::vector<double>& start, const std::vector<double>& step,
                              double tolerance, int maxEvaluations) {
    SimplexResult result = simplexRun(f, start, step, tolerance, maxEvaluations);
    int total = result.evaluations;
    for (int restart = 0; restart < 8 && total < maxEvaluations; ++restart) {
        SimplexResult again = simplexRun(f, result.x, step, tolerance, maxEvaluations - total);
        total += again.evaluations;
        const bool improved = again.value < result.value - tolerance;
        if (again.value < result.value) result = again;
        if (!improved) break;
    }
    result.evaluations = total;
    return result;
}

}  // namespace rainseries
