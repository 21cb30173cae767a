#include "fitting/annual_distribution.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "generation/rate_model.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

// Daily distribution of one month on the grid (scaled amounts).
std::vector<double> dailyDistribution(const MonthParams& p, double scale, double step) {
    const double pWet = p.pWet;
    const double mean = p.rateMean, sd = p.rateSd;
    const double top = scale * static_cast<double>(p.rainMax);  // largest value, scaled
    if (!(pWet > 0.0) || !(top > 0.0) || !std::isfinite(top)) return {1.0};
    const auto survival = [&](double y) { return exceedance(y / scale, mean, sd); };
    std::vector<double> q;
    q.push_back(1.0 - pWet * survival(0.0));
    for (std::size_t j = 0;; ++j) {
        const double lo = std::max(0.0, (static_cast<double>(j) - 0.5) * step);
        if (lo >= top) break;
        const double hi = std::min(top, (static_cast<double>(j) + 0.5) * step);
        if (q.size() <= j) q.push_back(0.0);
        q[j] += pWet * (survival(lo) - survival(hi));
    }
    const double atTop = pWet * survival(top);
    const double pos = top / step;
    const auto below = static_cast<std::size_t>(std::floor(pos));
    const double frac = pos - static_cast<double>(below);
    if (q.size() < below + 2) q.resize(below + 2, 0.0);
    q[below] += atTop * (1.0 - frac);
    q[below + 1] += atTop * frac;
    return q;
}

}  // namespace

ClassShares annualDistribution(const MonthlyParams& params, double scale, double& mean,
                               double& cv, double step) {
    std::vector<double> daily[12];
    double mu = 0.0, var = 0.0, widest = 0.0;
    for (int m = 0; m < 12; ++m) {
        daily[m] = dailyDistribution(params[static_cast<std::size_t>(m)], scale, step);
        double m1 = 0.0, m2 = 0.0;
        for (std::size_t j = 0; j < daily[m].size(); ++j) {
            const double y = static_cast<double>(j) * step;
            m1 += daily[m][j] * y;
            m2 += daily[m][j] * y * y;
        }
        mu += kMonthLength[m] * m1;
        var += kMonthLength[m] * (m2 - m1 * m1);
        widest = std::max(widest, static_cast<double>(daily[m].size()));
    }
    // Room for the whole distribution, so that the circular convolution does
    // not wrap mass around.
    const double need = (mu + 20.0 * std::sqrt(std::max(var, 0.0))) / step + 2.0 * widest;
    if (!(need < 131072.0)) {  // no usable distribution: not a number, or tens of metres a year
        mean = cv = std::numeric_limits<double>::quiet_NaN();
        return ClassShares(11, std::numeric_limits<double>::quiet_NaN());
    }
    std::size_t n = 1024;
    while (static_cast<double>(n) < need) n <<= 1;
    using Complex = std::complex<double>;
    // The transforms are Eigen's (its KISS FFT back end, headers only).
    Eigen::FFT<double> transform;
    std::vector<Complex> total(n, Complex(1.0, 0.0));
    std::vector<Complex> f(n), spectrum(n);
    for (int m = 0; m < 12; ++m) {
        std::fill(f.begin(), f.end(), Complex());
        for (std::size_t j = 0; j < daily[m].size(); ++j) f[j] = daily[m][j];
        transform.fwd(spectrum, f);
        f.swap(spectrum);
        for (std::size_t k = 0; k < n; ++k) {
            Complex power(1.0, 0.0), base = f[k];
            for (int e = kMonthLength[m]; e > 0; e >>= 1) {
                if (e & 1) power *= base;
                base *= base;
            }
            total[k] *= power;
        }
    }
    std::vector<Complex> sums(n);
    transform.inv(sums, total);  // divided by n
    total.swap(sums);
    ClassShares shares(11, 0.0);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double p = std::max(total[k].real(), 0.0);
        const double y = static_cast<double>(k) * step;
        s1 += p * y;
        s2 += p * y * y;
        const double c = y / 100.0;
        if (c >= 10.0) {
            shares[10] += c == 10.0 ? 0.5 * p : p;
            if (c == 10.0) shares[9] += 0.5 * p;
            continue;
        }
        const auto cls = static_cast<std::size_t>(c);
        if (static_cast<double>(cls) == c && cls > 0) {
            shares[cls] += 0.5 * p;
            shares[cls - 1] += 0.5 * p;
        } else {
            shares[cls] += p;
        }
    }
    double sum = 0.0;
    for (const double s : shares) sum += s;
    for (double& s : shares) s /= sum;
    mean = s1 / sum;
    const double variance = s2 / sum - mean * mean;
    cv = mean > 0.0 ? std::sqrt(std::max(variance, 0.0)) / mean : 0.0;
    return shares;
}

}  // namespace rainseries
