#include "numerics/nelder_mead.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rainseries {

namespace {

SimplexResult simplexRun(const std::function<double(const std::vector<double>&)>& f,
                         const std::vector<double>& start, const std::vector<double>& step,
                         double tolerance, int maxEvaluations) {
    const std::size_t n = start.size();
    std::vector<std::vector<double>> pts(n + 1, start);
    std::vector<double> val(n + 1);
    int evals = 0;
    const auto eval = [&](const std::vector<double>& x) {
        ++evals;
        const double v = f(x);
        return std::isnan(v) ? HUGE_VAL : v;
    };
    for (std::size_t i = 0; i < n; ++i) pts[i + 1][i] += step[i];
    for (std::size_t i = 0; i <= n; ++i) val[i] = eval(pts[i]);
    std::vector<std::size_t> order(n + 1);
    const auto combine = [n](const std::vector<double>& c, const std::vector<double>& w, double t) {
        std::vector<double> r(n);
        for (std::size_t j = 0; j < n; ++j) r[j] = c[j] + t * (w[j] - c[j]);
        return r;
    };
    while (evals < maxEvaluations) {
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return val[a] < val[b]; });
        const std::size_t best = order.front(), worst = order.back(), second = order[n - 1];
        double spread = 0.0;
        for (std::size_t i = 0; i <= n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                spread = std::max(spread, std::fabs(pts[i][j] - pts[best][j]));
        }
        if (std::fabs(val[worst] - val[best]) < tolerance && spread < tolerance) break;
        std::vector<double> centre(n, 0.0);
        for (std::size_t i = 0; i <= n; ++i) {
            if (i == worst) continue;
            for (std::size_t j = 0; j < n; ++j) centre[j] += pts[i][j] / static_cast<double>(n);
        }
        const std::vector<double> reflected = combine(centre, pts[worst], -1.0);
        const double fr = eval(reflected);
        if (fr < val[best]) {
            const std::vector<double> expanded = combine(centre, pts[worst], -2.0);
            const double fe = eval(expanded);
            if (fe < fr) {
                pts[worst] = expanded;
                val[worst] = fe;
            } else {
                pts[worst] = reflected;
                val[worst] = fr;
            }
        } else if (fr < val[second]) {
            pts[worst] = reflected;
            val[worst] = fr;
        } else {
            const bool outside = fr < val[worst];
            const std::vector<double> contracted =
                combine(centre, outside ? reflected : pts[worst], 0.5);
            const double fc = eval(contracted);
            if (fc < (outside ? fr : val[worst])) {
                pts[worst] = contracted;
                val[worst] = fc;
            } else {
                for (std::size_t i = 0; i <= n; ++i) {
                    if (i == best) continue;
                    pts[i] = combine(pts[best], pts[i], 0.5);
                    val[i] = eval(pts[i]);
                }
            }
        }
    }
    const auto best =
        static_cast<std::size_t>(std::min_element(val.begin(), val.end()) - val.begin());
    return {pts[best], val[best], evals};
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
