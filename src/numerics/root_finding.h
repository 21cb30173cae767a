// Roots of functions of one variable inside a bracket.
#pragma once

#include <functional>

namespace rainseries {

struct RootOptions {
    double valueTolerance = 1e-11;  // |f(x)| below which x is taken as the root
    double widthTolerance = 1e-12;  // bracket width below which the last estimate is taken
    int maxIterations = 200;
    // After maxIterations, the bracket's midpoint is still taken when |f| there
    // is below this.
    double fallbackTolerance = 1e-8;
};

// Finds a root of `f` between `a` and `b`, where f(a) and f(b) must have
// opposite signs, by the Illinois variant of regula falsi (the value kept at
// one end is halved when that end is kept twice in a row). Returns true with
// `root` set to the first estimate where |f| < valueTolerance or the bracket is
// narrower than widthTolerance (or to an end where f is exactly 0). Returns
// false, `root` unchanged, when f(a) and f(b) have the same sign, when f gives
// a value that is not finite, or when maxIterations pass without the fallback
// condition holding.
bool findRoot(const std::function<double(double)>& f, double a, double b, double& root,
              const RootOptions& options = {});

// Narrows the bracket [lo, hi] of a function that is positive at `lo` and not
// positive at `hi` by bisection: the midpoint replaces `lo` where `positive`
// holds there and `hi` elsewhere, until the bracket is at most `width` wide or
// after `maxIterations` halvings. Returns the midpoint of the last bracket.
// Never fails; the caller checks that the bracket holds the change of sign.
double bisect(const std::function<bool(double)>& positive, double lo, double hi, double width,
              int maxIterations);

}  // namespace rainseries
