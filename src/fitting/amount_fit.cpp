#include "fitting/amount_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/trigamma.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>

namespace rainseries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double mean(const std::vector<double>& x) {
    double s = 0.0;
    for (const double v : x) s += v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

// The log-densities below are written out: Boost.Math 1.74 (Debian's) offers
// densities but no log-densities (log(pdf) underflows to -inf for amounts far
// in a tail, where likelihoods are decided), and no generalized Pareto
// distribution at all (its pareto.hpp is the classical Pareto).
double gammaLogLikelihood(const std::vector<double>& x, double shape, double scale) {
    double ll = 0.0;
    const double c = -std::lgamma(shape) - shape * std::log(scale);
    for (const double v : x) ll += c + (shape - 1.0) * std::log(v) - v / scale;
    return ll;
}

// ln(w/m1 e^(-x/m1) + (1 - w)/m2 e^(-x/m2)), the larger term factored out.
double mixtureLogDensity(double x, double w, double m1, double m2) {
    const double a = w > 0.0 ? std::log(w / m1) - x / m1 : -kInf;
    const double b = w < 1.0 ? std::log((1.0 - w) / m2) - x / m2 : -kInf;
    const double top = std::max(a, b);
    if (top == -kInf) return -kInf;
    return top + std::log(std::exp(a - top) + std::exp(b - top));
}

double mixtureLogLikelihood(const std::vector<double>& x, double w, double m1, double m2) {
    double ll = 0.0;
    for (const double v : x) ll += mixtureLogDensity(v, w, m1, m2);
    return ll;
}

// Standard errors from the observed information: the square roots of the
// diagonal of the inverse of minus the Hessian of `ll` at `at` (central
// differences with relative steps); 0 where that is not positive. The mixed
// second differences are taken here: Boost.Math differentiates functions of
// one variable only.
std::vector<double> observedInformationSe(const std::function<double(const std::vector<double>&)>& ll,
                                          const std::vector<double>& at,
                                          const std::vector<double>& step) {
    const std::size_t n = at.size();
    Eigen::MatrixXd h(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    const double centre = ll(at);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
            auto value = [&](double di, double dj) {
                std::vector<double> p = at;
                p[i] += di;
                p[j] += dj;
                return ll(p);
            };
            double d;
            if (i == j) {
                d = (value(step[i], 0.0) - 2.0 * centre + value(-step[i], 0.0)) /
                    (step[i] * step[i]);
            } else {
                d = (value(step[i], step[j]) - value(step[i], -step[j]) -
                     value(-step[i], step[j]) + value(-step[i], -step[j])) /
                    (4.0 * step[i] * step[j]);
            }
            h(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = d;
            h(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) = d;
        }
    std::vector<double> se(n, 0.0);
    const Eigen::MatrixXd information = -h;
    if (!information.allFinite()) return se;
    const Eigen::MatrixXd covariance = information.inverse();
    for (std::size_t i = 0; i < n; ++i) {
        const double v = covariance(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
        if (v > 0.0 && std::isfinite(v)) se[i] = std::sqrt(v);
    }
    return se;
}

// E[V^k; V <= u] of an exponential of mean m, k = 1 or 2.
double exponentialPartialMoment(int k, double m, double u) {
    if (u == kInf) return k == 1 ? m : 2.0 * m * m;
    const double e = std::exp(-u / m);
    if (k == 1) return m - (u + m) * e;
    return 2.0 * m * m - (u * u + 2.0 * u * m + 2.0 * m * m) * e;
}

}  // namespace

GammaFit fitGamma(const std::vector<double>& x) {
    GammaFit g;
    const double m = mean(x);
    g.scale = m;
    double logMean = 0.0;
    for (const double v : x) logMean += std::log(v);
    logMean /= static_cast<double>(std::max<std::size_t>(x.size(), 1));
    const double s = std::log(m) - logMean;
    if (x.size() >= 2 && s > 1e-12) {
        double k = (3.0 - s + std::sqrt((s - 3.0) * (s - 3.0) + 24.0 * s)) / (12.0 * s);
        for (int i = 0; i < 100; ++i) {
            const double f = std::log(k) - boost::math::digamma(k) - s;
            const double d = 1.0 / k - boost::math::trigamma(k);
            double next = k - f / d;
            if (!(next > 0.0)) next = k / 2.0;
            const bool done = std::fabs(next - k) <= 1e-12 * k;
            k = next;
            if (done) break;
        }
        g.shape = k;
        g.scale = m / k;
        // Fisher information per value: [[trigamma(k), 1/scale], [1/scale, k/scale^2]].
        const double n = static_cast<double>(x.size());
        const double a = boost::math::trigamma(k), b = 1.0 / g.scale, c = k / (g.scale * g.scale);
        const double det = a * c - b * b;
        if (det > 0.0) {
            g.shapeSe = std::sqrt(c / det / n);
            g.scaleSe = std::sqrt(a / det / n);
        }
    }
    g.logLikelihood = x.empty() ? 0.0 : gammaLogLikelihood(x, g.shape, g.scale);
    return g;
}

MixtureFit fitMixture(const std::vector<double>& x) {
    MixtureFit f;
    const double m = mean(x);
    f.mean1 = f.mean2 = m;
    if (x.size() < 2) {
        f.logLikelihood = x.empty() ? 0.0 : mixtureLogLikelihood(x, 1.0, m, m);
        return f;
    }
    double w = 0.5, m1 = 0.5 * m, m2 = 2.0 * m;
    double last = mixtureLogLikelihood(x, w, m1, m2);
    for (int step = 0; step < 2000; ++step) {
        double sw = 0.0, s1 = 0.0, s2 = 0.0;
        for (const double v : x) {
            const double a = w / m1 * std::exp(-v / m1);
            const double b = (1.0 - w) / m2 * std::exp(-v / m2);
            const double r = a + b > 0.0 ? a / (a + b) : (m1 > m2 ? 1.0 : 0.0);
            sw += r;
            s1 += r * v;
            s2 += (1.0 - r) * v;
        }
        const double n = static_cast<double>(x.size());
        if (sw <= 0.0 || sw >= n) break;
        w = sw / n;
        m1 = s1 / sw;
        m2 = s2 / (n - sw);
        const double ll = mixtureLogLikelihood(x, w, m1, m2);
        const bool done = ll - last <= 1e-10 * std::fabs(last);
        last = ll;
        if (done) break;
    }
    if (m1 > m2) {
        std::swap(m1, m2);
        w = 1.0 - w;
    }
    f.weight = w;
    f.mean1 = m1;
    f.mean2 = m2;
    f.logLikelihood = last;
    if (w > 1e-6 && w < 1.0 - 1e-6 && m2 > m1 * (1.0 + 1e-6)) {
        const auto ll = [&x](const std::vector<double>& p) {
            return mixtureLogLikelihood(x, p[0], p[1], p[2]);
        };
        const double hw = 1e-4 * std::min(w, 1.0 - w);
        const std::vector<double> se =
            observedInformationSe(ll, {w, m1, m2}, {hw, 1e-4 * m1, 1e-4 * m2});
        f.weightSe = se[0];
        f.mean1Se = se[1];
        f.mean2Se = se[2];
    }
    return f;
}

double AmountBody::logDensity(double x) const {
    if (family_ == AmountFamily::gamma)
        return -std::lgamma(m_.shape) - m_.shape * std::log(m_.scale) +
               (m_.shape - 1.0) * std::log(x) - x / m_.scale;
    return mixtureLogDensity(x, m_.weight, m_.mean1, m_.mean2);
}

double AmountBody::upperTail(double x) const {
    if (!(x > 0.0)) return 1.0;
    if (family_ == AmountFamily::gamma) return boost::math::gamma_q(m_.shape, x / m_.scale);
    return m_.weight * std::exp(-x / m_.mean1) + (1.0 - m_.weight) * std::exp(-x / m_.mean2);
}

double AmountBody::upperQuantile(double tail) const {
    if (family_ == AmountFamily::gamma)
        return m_.scale * boost::math::gamma_q_inv(m_.shape, tail);
    // The mixture's tail falls monotonically from 1 at 0 to at most `tail` at
    // the larger mean times ln(1 / tail): TOMS 748 between them.
    const double hi = std::max(m_.mean1, m_.mean2) * std::log(1.0 / tail);
    const double atHi = upperTail(hi) - tail;
    // Means of 0 (amounts without spread) or a tail already reached at hi.
    if (!(hi > 0.0) || !(atHi < 0.0)) return std::isfinite(hi) ? std::max(hi, 0.0) : 0.0;
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(
        [&](double x) { return upperTail(x) - tail; }, 0.0, hi, 1.0 - tail, atHi,
        boost::math::tools::eps_tolerance<double>(50), iterations);
    return 0.5 * (root.first + root.second);
}

double AmountBody::partialMoment(int k, double u) const {
    if (family_ == AmountFamily::gamma) {
        const double a = m_.shape, s = m_.scale;
        const double whole = k == 1 ? a * s : a * (a + 1.0) * s * s;
        if (u == kInf) return whole;
        return whole * boost::math::gamma_p(a + static_cast<double>(k), u / s);
    }
    return m_.weight * exponentialPartialMoment(k, m_.mean1, u) +
           (1.0 - m_.weight) * exponentialPartialMoment(k, m_.mean2, u);
}

double AmountBody::meanExcess(double u) const {
    if (family_ == AmountFamily::gamma) {
        const double a = m_.shape, s = m_.scale;
        const double q = boost::math::gamma_q(a, u / s);
        if (!(q > 0.0)) return s;
        return a * s * boost::math::gamma_q(a + 1.0, u / s) / q - u;
    }
    const double a = m_.weight * std::exp(-u / m_.mean1);
    const double b = (1.0 - m_.weight) * std::exp(-u / m_.mean2);
    if (!(a + b > 0.0)) return std::max(m_.mean1, m_.mean2);
    return (a * m_.mean1 + b * m_.mean2) / (a + b);
}

double bodyLogLikelihood(const std::vector<double>& x, const MarkovMonth& month,
                         AmountFamily family) {
    if (family == AmountFamily::gamma) return gammaLogLikelihood(x, month.shape, month.scale);
    return mixtureLogLikelihood(x, month.weight, month.mean1, month.mean2);
}

double paretoLogDensity(double y, double sigma, double xi) {
    if (y < 0.0 || !(sigma > 0.0)) return -kInf;
    if (std::fabs(xi) < 1e-12) return -std::log(sigma) - y / sigma;
    const double t = xi * y / sigma;
    if (!(t > -1.0)) return -kInf;
    return -std::log(sigma) - (1.0 + 1.0 / xi) * std::log1p(t);
}

ParetoFit fitPareto(const std::vector<double>& y, double lowShape, double highShape) {
    ParetoFit f;
    const double m = mean(y);
    f.scale = m > 0.0 ? m : 1.0;
    const auto ll = [&y](double sigma, double xi) {
        double sum = 0.0;
        for (const double v : y) sum += paretoLogDensity(v, sigma, xi);
        return sum;
    };
    if (y.size() < 2 || !(m > 0.0)) {
        f.logLikelihood = y.empty() ? 0.0 : ll(f.scale, 0.0);
        return f;
    }
    const double largest = *std::max_element(y.begin(), y.end());
    constexpr int kBits = 40;
    // The best scale for a shape: Brent's method on its logarithm, within the
    // support (a negative shape needs scale > -shape x largest).
    const auto bestScale = [&](double xi) {
        const double low = std::max(1e-6 * m, xi < 0.0 ? -xi * largest * (1.0 + 1e-9) : 0.0);
        const double high = std::max(100.0 * m, 2.0 * low);
        const auto r = boost::math::tools::brent_find_minima(
            [&](double logSigma) { return -ll(std::exp(logSigma), xi); }, std::log(low),
            std::log(high), kBits);
        return std::exp(r.first);
    };
    const auto shape = boost::math::tools::brent_find_minima(
        [&](double xi) { return -ll(bestScale(xi), xi); }, lowShape, highShape, kBits);
    f.shape = shape.first;
    f.scale = bestScale(f.shape);
    f.logLikelihood = ll(f.scale, f.shape);
    const double span = highShape - lowShape;
    f.shapeAtBound = f.shape - lowShape < 1e-4 * span || highShape - f.shape < 1e-4 * span;
    const std::vector<double> se = observedInformationSe(
        [&](const std::vector<double>& p) { return ll(p[0], p[1]); }, {f.scale, f.shape},
        {1e-4 * f.scale, 1e-4});
    f.scaleSe = se[0];
    f.shapeSe = se[1];
    return f;
}

}  // namespace rainseries
