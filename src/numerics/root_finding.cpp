#include "numerics/root_finding.h"

#include <cmath>

namespace rainseries {

bool findRoot(const std::function<double(double)>& f, double a, double b, double& root,
              const RootOptions& options) {
    double fa = f(a), fb = f(b);
    if (!std::isfinite(fa) || !std::isfinite(fb)) return false;
    if (fa == 0.0 || fb == 0.0) {
        root = fa == 0.0 ? a : b;
        return true;
    }
    if ((fa > 0.0) == (fb > 0.0)) return false;
    int side = 0;  // which end was replaced last: 1 `a`, -1 `b`
    for (int i = 0; i < options.maxIterations; ++i) {
        const double c = (a * fb - b * fa) / (fb - fa);
        const double fc = f(c);
        if (!std::isfinite(fc)) return false;
        if (std::fabs(fc) < options.valueTolerance || std::fabs(b - a) < options.widthTolerance) {
            root = c;
            return true;
        }
        if ((fc > 0.0) == (fa > 0.0)) {
            a = c, fa = fc;
            if (side == 1) fb *= 0.5;
            side = 1;
        } else {
            b = c, fb = fc;
            if (side == -1) fa *= 0.5;
            side = -1;
        }
    }
    const double mid = 0.5 * (a + b);
    if (!(std::fabs(f(mid)) < options.fallbackTolerance)) return false;
    root = mid;
    return true;
}

double bisect(const std::function<bool(double)>& positive, double lo, double hi, double width,
              int maxIterations) {
    for (int i = 0; i < maxIterations && hi - lo > width; ++i) {
        const double mid = 0.5 * (lo + hi);
        (positive(mid) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace rainseries
