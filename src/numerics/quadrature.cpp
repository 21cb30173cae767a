#include "numerics/quadrature.h"

#include <algorithm>
#include <cmath>

namespace rainseries {

namespace {

// Nodes (from the outside in, the centre last) and weights of the 15-point
// Kronrod rule and the weights of the 7-point Gauss rule on its odd nodes.
constexpr double kXgk[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr double kWgk[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double kWg[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                           0.381830050505118944950369775488975,
                           0.417959183673469387755102040816327};

class Integrator {
  public:
    Integrator(const VectorIntegrand& f, std::size_t n, const QuadratureOptions& options)
        : f_(f), n_(n), options_(options), lo_(n), hi_(n), k_(n), g_(n) {}

    // One 15-point Kronrod estimate on [a, b] into `result` and its difference
    // to the 7-point Gauss estimate into `error`.
    void rule(double a, double b, std::vector<double>& result, std::vector<double>& error) {
        const double centre = 0.5 * (a + b);
        const double half = 0.5 * (b - a);
        std::fill(k_.begin(), k_.end(), 0.0);
        std::fill(g_.begin(), g_.end(), 0.0);
        for (int i = 0; i < 8; ++i) {
            const double dx = half * kXgk[i];
            f_(centre - dx, lo_);
            if (i == 7)
                std::fill(hi_.begin(), hi_.end(), 0.0);
            else
                f_(centre + dx, hi_);
            for (std::size_t c = 0; c < n_; ++c) {
                const double sum = i == 7 ? lo_[c] : lo_[c] + hi_[c];
                k_[c] += kWgk[i] * sum;
                if (i % 2 == 1) g_[c] += kWg[i / 2] * sum;
            }
        }
        for (std::size_t c = 0; c < n_; ++c) {
            result[c] = k_[c] * half;
            error[c] = std::fabs((k_[c] - g_[c]) * half);
        }
    }

    // Adds the integral on [a, b] to `sum`, bisecting while a part's error
    // exceeds its share of the tolerance `tol` (per component, scaled by the
    // part's width relative to `width`).
    void adaptive(double a, double b, const std::vector<double>& tol, double width, int depth,
                  QuadratureResult& sum, std::vector<double>& errorSum) {
        std::vector<double> r(n_), e(n_);
        rule(a, b, r, e);
        bool good = true;
        for (std::size_t c = 0; c < n_; ++c)
            if (e[c] > tol[c] * (b - a) / width) good = false;
        if (good || depth >= options_.maxDepth) {
            if (!good) sum.converged = false;
            for (std::size_t c = 0; c < n_; ++c) {
                sum.value[c] += r[c];
                errorSum[c] += e[c];
            }
            return;
        }
        const double mid = 0.5 * (a + b);
        adaptive(a, mid, tol, width, depth + 1, sum, errorSum);
        adaptive(mid, b, tol, width, depth + 1, sum, errorSum);
    }

  private:
    const VectorIntegrand& f_;
    std::size_t n_;
    QuadratureOptions options_;
    std::vector<double> lo_, hi_, k_, g_;
};

}  // namespace

QuadratureResult integrateGaussKronrod(const VectorIntegrand& f, std::size_t components, double a,
                                       double b, const QuadratureOptions& options) {
    QuadratureResult out;
    out.value.assign(components, 0.0);
    if (!(a < b) || components == 0) return out;
    Integrator integrator(f, components, options);
    const int panels = std::max(1, options.initialPanels);
    const double step = (b - a) / panels;
    const auto panelEnd = [&](int i) { return i + 1 == panels ? b : a + step * (i + 1); };
    // A first pass fixes the scale of each component for the tolerance.
    std::vector<double> rough(components, 0.0), r(components), e(components);
    for (int i = 0; i < panels; ++i) {
        integrator.rule(a + step * i, panelEnd(i), r, e);
        for (std::size_t c = 0; c < components; ++c) rough[c] += r[c];
    }
    std::vector<double> tol(components);
    for (std::size_t c = 0; c < components; ++c)
        tol[c] = options.relativeTolerance * std::max(std::fabs(rough[c]), 1e-300);
    std::vector<double> errorSum(components, 0.0);
    for (int i = 0; i < panels; ++i)
        integrator.adaptive(a + step * i, panelEnd(i), tol, b - a, 0, out, errorSum);
    for (const double err : errorSum) out.errorEstimate = std::max(out.errorEstimate, err);
    return out;
}

double integrateGaussKronrod(const std::function<double(double)>& f, double a, double b,
                             const QuadratureOptions& options) {
    const VectorIntegrand one = [&](double x, std::span<double> values) { values[0] = f(x); };
    return integrateGaussKronrod(one, 1, a, b, options).value[0];
}

}  // namespace rainseries
