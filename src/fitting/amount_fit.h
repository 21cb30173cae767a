// The wet-day amounts of the markov model (amounts above the threshold): the
// gamma and the two-exponential mixture fitted by maximum likelihood, their
// densities, quantiles and partial moments, and the generalized Pareto
// excess that may replace their upper tail.
#pragma once

#include <vector>

#include "rainseries/models.h"

namespace rainseries {

// Maximum-likelihood fit of a gamma distribution (shape, scale) to positive
// values: Newton's method on the shape with s = ln(mean) - mean(ln x).
struct GammaFit {
    double shape = 1.0;
    double scale = 1.0;
    double logLikelihood = 0.0;
    double shapeSe = 0.0;  // standard errors from the Fisher information (0 without)
    double scaleSe = 0.0;
};
// Returns the fit; with fewer than two values or all values equal, shape 1 and
// scale the mean (logLikelihood of that, no standard errors). Values must be
// above 0.
GammaFit fitGamma(const std::vector<double>& x);

// Maximum-likelihood fit of a two-exponential mixture by EM.
struct MixtureFit {
    double weight = 1.0;  // chance of the first component
    double mean1 = 1.0;   // the smaller mean
    double mean2 = 1.0;
    double logLikelihood = 0.0;
    // Standard errors from the observed information (0 without).
    double weightSe = 0.0, mean1Se = 0.0, mean2Se = 0.0;
};
// Returns the fit (EM from weight 1/2, means mean/2 and 2 mean, until the
// log-likelihood gains less than 1e-10 relatively or 2000 steps). With fewer
// than two values, a single exponential. Values must be above 0.
MixtureFit fitMixture(const std::vector<double>& x);

// One month's variate before any tail: the gamma (shape, scale) or the
// mixture (weight, mean1, mean2) of `month`.
class AmountBody {
  public:
    AmountBody(const MarkovMonth& month, AmountFamily family) : m_(month), family_(family) {}
    // Log of the density at x > 0.
    double logDensity(double x) const;
    // P(V > x) for x >= 0.
    double upperTail(double x) const;
    // The value exceeded with chance `tail` (0 < tail < 1).
    double upperQuantile(double tail) const;
    // E[V^k; V <= u] for k = 1 or 2 (u = infinity: the whole moment).
    double partialMoment(int k, double u) const;
    // E[V - u | V > u].
    double meanExcess(double u) const;

  private:
    MarkovMonth m_;
    AmountFamily family_;
};

// Log-likelihood of `x` under the body of `month` (no tail).
double bodyLogLikelihood(const std::vector<double>& x, const MarkovMonth& month,
                         AmountFamily family);

// The generalized Pareto distribution of an excess y >= 0 with scale sigma > 0
// and shape xi: log density -ln sigma - (1 + 1/xi) ln(1 + xi y / sigma)
// (-ln sigma - y / sigma for xi = 0); -infinity outside the support.
double paretoLogDensity(double y, double sigma, double xi);

// Maximum-likelihood fit of a generalized Pareto distribution to excesses
// y >= 0 with the shape held within [lowShape, highShape].
struct ParetoFit {
    double scale = 1.0;
    double shape = 0.0;
    double logLikelihood = 0.0;
    double scaleSe = 0.0;  // standard errors from the observed information (0 without)
    double shapeSe = 0.0;
    bool shapeAtBound = false;  // the shape ended on lowShape or highShape
};
// Returns the fit: the profile log-likelihood over the shape maximised by
// Brent's method, the scale for each shape likewise. With fewer than two
// excesses, an exponential of their mean (shape 0). Excesses must be >= 0.
ParetoFit fitPareto(const std::vector<double>& y, double lowShape, double highShape);

}  // namespace rainseries
