// Adaptive Gauss-Kronrod quadrature (7-point Gauss, 15-point Kronrod) of a
// function with one or several components on a finite interval.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace rainseries {

// A function of x with `values.size()` components: writes f(x) into `values`.
using VectorIntegrand = std::function<void(double x, std::span<double> values)>;

struct QuadratureOptions {
    // Each component's error estimate must stay below this share of the
    // component's magnitude (from a first pass over the initial panels).
    double relativeTolerance = 1e-11;
    int initialPanels = 16;  // equal panels of [a, b], each then bisected as needed
    int maxDepth = 60;       // bisections of one panel at most
};

struct QuadratureResult {
    std::vector<double> value;  // the integral of each component
    double errorEstimate = 0;   // largest component's sum of |Kronrod - Gauss| over the parts
    bool converged = true;      // false when a part reached maxDepth above its tolerance
};

// Integrates the `components` components of `f` over [a, b] (a < b, both
// finite). [a, b] is cut into options.initialPanels equal panels; a part is
// bisected while one component's Kronrod-Gauss difference exceeds its share
// (by width) of relativeTolerance times that component's first estimate.
// Returns the sums in order of x. Never throws of itself: a part that reaches
// maxDepth is accepted as it is and `converged` is false; not-a-number values
// of f make the result not a number. Returns zeros when !(a < b).
QuadratureResult integrateGaussKronrod(const VectorIntegrand& f, std::size_t components, double a,
                                       double b, const QuadratureOptions& options = {});

// The same for a function of one component: returns its integral over [a, b].
double integrateGaussKronrod(const std::function<double(double)>& f, double a, double b,
                             const QuadratureOptions& options = {});

}  // namespace rainseries
