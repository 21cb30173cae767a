#include "generation/rate_model.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace rainseries {

namespace {

constexpr double kInvSqrt2 = 0.70710678118654752440;
constexpr double kLogSqrt2Pi = 0.91893853320467274178;  // log sqrt(2 pi)

// Continued fraction 1 / (x + k0 / (x + (k0 + 1) / (x + ...))), evaluated
// backwards from a fixed depth; for x >= 30 forty terms are far more than
// enough for double precision.
double millsFraction(double x, int k0) {
    double t = x;
    for (int k = k0 + 40; k >= k0; --k) t = x + k / t;
    return 1.0 / t;
}

// Below this z, erfc underflows too close for comfort: use the fractions.
constexpr double kFarTail = -30.0;

}  // namespace

double logNormalCdf(double z) {
    if (z >= kFarTail) {
        if (z > 5.0) return std::log1p(-0.5 * std::erfc(z * kInvSqrt2));
        return std::log(0.5 * std::erfc(-z * kInvSqrt2));
    }
    // Phi(z) = phi(x) M(x) with x = -z and the Mills ratio M(x) = 1 / (x + 1 / (x + 2 / ...)).
    const double x = -z;
    return -0.5 * x * x - kLogSqrt2Pi + std::log(millsFraction(x, 1));
}

double logNormalPartialMean(double z) {
    if (z >= -5.0) {
        // z Phi(z) + phi(z): both terms positive for z >= 0; for -5 <= z < 0
        // the cancellation costs at most two digits.
        const double phi = std::exp(-0.5 * z * z - kLogSqrt2Pi);
        return std::log(z * 0.5 * std::erfc(-z * kInvSqrt2) + phi);
    }
    const double x = -z;
    if (z >= kFarTail) {
        // g = phi(x) - x Q(x); the cancellation costs about log10(x^2) digits.
        const double phi = std::exp(-0.5 * x * x - kLogSqrt2Pi);
        return std::log(phi - x * 0.5 * std::erfc(x * kInvSqrt2));
    }
    // g = phi(x) (1 - x M(x)) and 1 - x M(x) = M(x) r(x) with
    // r(x) = 1 / (x + 2 / (x + 3 / ...)), free of cancellation.
    return -0.5 * x * x - kLogSqrt2Pi + std::log(millsFraction(x, 1)) +
           std::log(millsFraction(x, 2));
}

// In the far lower tail (z = mean / sd - sd a below kFarTail) the factor
// exp(-mean a + sd^2 a^2 / 2) and phi(z) are combined by hand: their exponents
// add up to -(mean / sd)^2 / 2 exactly, while each of them may be huge.

double logExceedance(double a, double mean, double sd) {
    if (sd == 0.0) return mean > 0.0 ? -mean * a : -std::numeric_limits<double>::infinity();
    const double r = mean / sd;
    const double z = r - sd * a;
    if (z < kFarTail) return -0.5 * r * r - kLogSqrt2Pi + std::log(millsFraction(-z, 1));
    const double sa = sd * a;
    return -mean * a + 0.5 * sa * sa + logNormalCdf(z);
}

double exceedance(double a, double mean, double sd) { return std::exp(logExceedance(a, mean, sd)); }

double logAmountDensity(double a, double mean, double sd) {
    if (sd == 0.0) {
        return mean > 0.0 ? std::log(mean) - mean * a : -std::numeric_limits<double>::infinity();
    }
    const double r = mean / sd;
    const double z = r - sd * a;
    if (z < kFarTail) {
        return -0.5 * r * r - kLogSqrt2Pi + std::log(sd) + std::log(millsFraction(-z, 1)) +
               std::log(millsFraction(-z, 2));
    }
    const double sa = sd * a;
    return -mean * a + 0.5 * sa * sa + std::log(sd) + logNormalPartialMean(z);
}

double boundedMeanAmount(double mean, double sd, double rainMax) {
    if (!(rainMax > 0.0)) return 0.0;
    // a = s (e^u - 1) with s = 1 / mean: the exponential part of S becomes a
    // bump of width about 1 in u and the 1 / a tail a nearly flat stretch.
    static constexpr double kNode[4] = {0.18343464249564980494, 0.52553240991632898582,
                                       0.79666647741362673959, 0.96028985649753623168};
    static constexpr double kWeight[4] = {0.36268378337836198297, 0.31370664587788728734,
                                         0.22238103445337447054, 0.10122853629037625915};
    const double s = 1.0 / mean;
    const double uMax = std::log1p(rainMax / s);
    const int panels = 12 + static_cast<int>(4.0 * uMax);
    const double half = 0.5 * uMax / panels;
    double sum = 0.0;
    for (int p = 0; p < panels; ++p) {
        const double mid = (2 * p + 1) * half;
        for (int i = 0; i < 4; ++i) {
            for (const double u : {mid - half * kNode[i], mid + half * kNode[i]}) {
                const double a = s * std::expm1(u);
                sum += kWeight[i] * std::exp(logExceedance(a, mean, sd) + u);
            }
        }
    }
    return sum * half * s;
}

}  // namespace rainseries
