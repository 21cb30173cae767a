// Closed forms for the wet-day amount of the daily model.
//
// On a day that the generator makes wet, the amount is E / lambda with E a
// standard exponential draw and lambda a normal rate N(mean, sd); a rate not
// above 0 gives 0 mm, and the amount is bounded above by rainMax. For a > 0,
//
//   S(a) = P(lambda > 0 and E / lambda > a)
//        = integral over lambda > 0 of exp(-lambda a) phi(lambda)
//        = exp(-mean a + sd^2 a^2 / 2) Phi(mean / sd - sd a),
//
// and the density of the unbounded amount is f(a) = -S'(a)
//        = exp(-mean a + sd^2 a^2 / 2) sd g(mean / sd - sd a),
//   g(z) = z Phi(z) + phi(z).
//
// Both are evaluated in logarithms, with Phi and g taken from erfc or from
// their continued fraction in the far lower tail, so that they stay accurate
// where the factors overflow or underflow. sd = 0 gives the exponential
// (rate `mean`). These functions need mean > 0 and sd >= 0, but for
// logExceedance and exceedance, which hold for any finite mean (a mean not
// above 0 with sd = 0 gives S = 0).
#pragma once

namespace rainseries {

// log Phi(z), the logarithm of the standard normal distribution function;
// accurate (relative error below about 1e-13) for every finite z. Never fails.
double logNormalCdf(double z);

// log g(z) with g(z) = z Phi(z) + phi(z) = E[max(z - X, 0)] for a standard
// normal X; accurate for every finite z. Never fails.
double logNormalPartialMean(double z);

// log S(a): the logarithm of the probability that a wet day's unbounded amount
// exceeds a >= 0 (S(0) = P(lambda > 0)). Returns -infinity where S is 0.
double logExceedance(double a, double mean, double sd);

// S(a) = exp(logExceedance(a, mean, sd)).
double exceedance(double a, double mean, double sd);

// log f(a): the logarithm of the density of the unbounded amount at a > 0.
double logAmountDensity(double a, double mean, double sd);

// Expected wet-day amount with the bound, before scaling: E[min(E / lambda,
// rainMax)] with rate draws not above 0 counting as 0, that is the integral of
// S(a) from 0 to rainMax. Gauss-Legendre quadrature on a logarithmic scale;
// relative error below about 1e-9. 0 when rainMax <= 0.
double boundedMeanAmount(double mean, double sd, double rainMax);

}  // namespace rainseries
