// Two-sided p-values of the normal and the binomial distribution.
#pragma once

namespace rainseries {

// Share of a standard normal distribution's mass beyond |z| on both sides:
// erfc(|z| / sqrt 2). Returns 1 for z = 0, 0 for infinite z and not a number
// for a z that is not a number.
double twoSidedNormalP(double z);

// Two-sided p-value of `observed` against a normal distribution with mean
// `expected` and variance `variance`. When the variance is not above 0 there is
// no spread: returns 1 when observed equals expected within 1e-9 (relative to
// max(1, |expected|)) and 0 otherwise.
double normalP(double observed, double expected, double variance);

// Two-sided p-value of observing k successes in n Bernoulli(p) trials (0 <= k
// <= n): twice the smaller tail P(X <= k) or P(X >= k), at most 1, summed from
// the pmf outwards from k. For p <= 0 (or p >= 1) every trial fails (succeeds):
// returns 1 for k = 0 (k = n) and 0 for any other k.
double binomialTwoSidedP(long k, long n, double p);

}  // namespace rainseries
