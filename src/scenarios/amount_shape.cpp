#include "scenarios/amount_shape.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/math/tools/roots.hpp>

#include "core/text.h"
#include "fitting/amount_fit.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSpreadLimit = 4.0;

bool hasTail(const MarkovModel& model) { return model.tail == AmountTail::generalizedPareto; }

// The excess over the tail's start exceeded with chance q of the excesses.
double paretoQuantile(double q, double scale, double shape) {
    if (std::fabs(shape) < 1e-12) return -scale * std::log(q);
    return scale * (std::pow(q, -shape) - 1.0) / shape;
}

}  // namespace

AmountSummary amountSummary(const MarkovMonth& month, const MarkovModel& model) {
    const AmountBody body(month, model.family);
    AmountSummary s;
    if (!hasTail(model)) {
        s.mean = body.partialMoment(1, std::numeric_limits<double>::infinity());
        s.p99 = body.upperQuantile(0.01);
        return s;
    }
    const double beyond = body.upperTail(month.tailFrom);
    const double shape = model.tailShape;
    s.mean = shape < 1.0 ? body.partialMoment(1, month.tailFrom) +
                               beyond * (month.tailFrom + month.tailScale / (1.0 - shape))
                         : kNaN;
    s.p99 = beyond > 0.01 ? month.tailFrom + paretoQuantile(0.01 / beyond, month.tailScale, shape)
                          : body.upperQuantile(0.01);
    return s;
}

bool reshapedMonth(const MarkovMonth& base, const MarkovModel& model, double spread, double mean,
                   MarkovMonth& out, std::string& why) {
    out = base;
    const double factor = std::exp(spread);
    if (hasTail(model)) {
        out.tailScale = base.tailScale * factor;
    } else if (model.family == AmountFamily::gamma) {
        out.shape = base.shape / factor;
        if (!(out.shape >= 0.02 && out.shape <= 1000.0)) {
            why = "the gamma shape would be " + formatGeneral(out.shape, 3) +
                  ", outside 0.02 to 1000";
            return false;
        }
    } else {
        // The two means drawn apart (or together) at the same weight and mean.
        const double whole = base.weight * base.mean1 + (1.0 - base.weight) * base.mean2;
        const double apart = base.mean2 / base.mean1 * factor;
        if (!(apart >= 1.0) || !(apart <= 1e4)) {
            why = "the mixture's larger mean would be " + formatGeneral(apart, 3) +
                  " times its smaller one, outside 1 to 10000";
            return false;
        }
        out.mean1 = whole / (base.weight + (1.0 - base.weight) * apart);
        out.mean2 = apart * out.mean1;
    }
    const double now = amountSummary(out, model).mean;
    if (!(now > 0.0) || !std::isfinite(now) || !(mean > 0.0)) {
        why = "the amounts would have no finite mean";
        return false;
    }
    const double k = mean / now;
    out.scale *= k;
    out.mean1 *= k;
    out.mean2 *= k;
    out.tailFrom *= k;
    out.tailScale *= k;
    return true;
}

bool spreadForRatio(const MarkovMonth& base, const MarkovModel& model, double ratio,
                    double& spread, std::string& why) {
    const auto logRatio = [&](double s) {
        MarkovMonth shaped;
        std::string ignored;
        if (!reshapedMonth(base, model, s, 1.0, shaped, ignored)) return kNaN;
        const AmountSummary a = amountSummary(shaped, model);
        return std::log(a.p99 / a.mean) - std::log(ratio);
    };
    // The ratio grows with the spread; the mixture and the gamma end where
    // reshapedMonth refuses, so the bracket stops short of that.
    double lo = -kSpreadLimit, hi = kSpreadLimit;
    while (std::isnan(logRatio(lo)) && lo < -0.01) lo *= 0.5;
    while (std::isnan(logRatio(hi)) && hi > 0.01) hi *= 0.5;
    const double atLo = logRatio(lo), atHi = logRatio(hi);
    if (!(atLo <= 0.0 && atHi >= 0.0)) {
        why = "the 99th percentile of its wet days would have to be " + formatGeneral(ratio, 3) +
              " times their mean amount above the threshold, which its amounts cannot reach "
              "(from " + formatGeneral(std::exp(atLo) * ratio, 3) + " to " +
              formatGeneral(std::exp(atHi) * ratio, 3) + ")";
        return false;
    }
    if (atLo == 0.0 || atHi == 0.0) {
        spread = atLo == 0.0 ? lo : hi;
        return true;
    }
    std::uintmax_t iterations = 100;
    const auto root = boost::math::tools::toms748_solve(
        logRatio, lo, hi, atLo, atHi, boost::math::tools::eps_tolerance<double>(40), iterations);
    spread = 0.5 * (root.first + root.second);
    return true;
}

}  // namespace rainseries
