#include "generation/annual_total_tail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "generation/rate_model.h"
#include "core/calendar.h"
#include "generation/classic_model.h"

namespace rainseries {

namespace {

// The generation library builds with a compiler alone, so its integrals use a
// fixed composite Gauss-Legendre rule, not a library's adaptive one: 8 nodes
// on each of kPanels panels, ample for the smooth integrands below.
constexpr int kPanels = 16;
constexpr int kPoints = kPanels * 8;
constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                              0.9602898564975363};
constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                0.1012285362903763};

// The largest |s| * rainMax searched for the saddlepoint: exp(40) still
// leaves the sums' rounding far below the chances that matter.
constexpr double kLargestExponent = 40.0;

// The cumulant generating function of a sum and its first two derivatives.
struct Cumulants {
    double k0 = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
};

// A day of one month: wet with wetShare, a wet day's amount
// X = min(E / R, rainMax) when positive (0 otherwise), R ~ N(mean, sd). With
// P(X > x) = exceedance(x, mean, sd) for x below rainMax (the rate model's
// closed form), its moment generating function is
// G(s) = 1 + integral over [0, rainMax) of s exp(s x) P(X > x) dx.
class MonthDay {
public:
    explicit MonthDay(const MonthParams& p) {
        wetShare_ = static_cast<double>(wetThreshold(p.pWet)) / 32768.0;
        rainMax_ = p.rainMax > 0.0f ? static_cast<double>(p.rainMax) : 0.0;
        const double mean = p.rateMean;
        const double sd = std::fabs(static_cast<double>(p.rateSd));
        const double width = rainMax_ / kPanels;
        std::size_t j = 0;
        for (int panel = 0; panel < kPanels; ++panel) {
            const double middle = (panel + 0.5) * width;
            for (int i = 0; i < 8; ++i, ++j) {
                const double offset = i < 4 ? -kNodes[3 - i] : kNodes[i - 4];
                const double node = middle + offset * 0.5 * width;
                x_[j] = node;
                weighted_[j] =
                    kWeights[i < 4 ? 3 - i : i - 4] * 0.5 * width * exceedance(node, mean, sd);
            }
        }
    }

    bool canRain() const { return wetShare_ > 0.0 && rainMax_ > 0.0; }
    double rainMax() const { return rainMax_; }

    // log E[exp(s D)] of the day's amount D, wet or dry, and its derivatives in s.
    Cumulants at(double s) const {
        if (!canRain()) return {};
        double g = 0.0, g1 = 0.0, g2 = 0.0;
        for (std::size_t j = 0; j < x_.size(); ++j) {
            const double e = weighted_[j] * std::exp(s * x_[j]);
            g += e;
            g1 += (1.0 + s * x_[j]) * e;
            g2 += (2.0 + s * x_[j]) * x_[j] * e;
        }
        const double mgf = 1.0 + wetShare_ * s * g;
        const double first = wetShare_ * g1 / mgf;
        return {std::log(mgf), first, wetShare_ * g2 / mgf - first * first};
    }

private:
    double wetShare_ = 0.0;
    double rainMax_ = 0.0;
    std::array<double, kPoints> x_{};
    std::array<double, kPoints> weighted_{};
};

double normalUpperTail(double z) { return 0.5 * std::erfc(z / std::numbers::sqrt2); }

}  // namespace

std::optional<double> shareOfYearsAtLeast(const MonthlyParams& months, float scale, double total) {
    if (!std::isfinite(scale) || scale < 0.0f || !(total > 0.0)) return std::nullopt;
    for (const MonthParams& p : months)
        if (!std::isfinite(p.rateMean) || !std::isfinite(p.rateSd) || std::isinf(p.rainMax))
            return std::nullopt;
    std::vector<MonthDay> days;
    days.reserve(kMonths);
    double largest = 0.0;
    double most = 0.0;  // the largest total a year can reach
    for (int m = 0; m < kMonths; ++m) {
        days.emplace_back(months[static_cast<std::size_t>(m)]);
        if (!days.back().canRain()) continue;
        largest = std::max(largest, days.back().rainMax());
        most += kMonthLength[m] * days.back().rainMax() * scale;
    }
    if (!(total < most)) return 0.0;
    // The year's total T = scale * (sum of its days): K(t) = sum of the days'
    // log E[exp(t scale D)].
    const auto year = [&](double t) {
        Cumulants sum;
        for (int m = 0; m < kMonths; ++m) {
            Cumulants day = days[static_cast<std::size_t>(m)].at(t * scale);
            sum.k0 += kMonthLength[m] * day.k0;
            sum.k1 += kMonthLength[m] * day.k1 * scale;
            sum.k2 += kMonthLength[m] * day.k2 * scale * scale;
        }
        return sum;
    };
    // The saddlepoint: K'(t) = total, K' rising in t. Bisection on the
    // interval; Newton's steps inside it where they stay there.
    const double limit = kLargestExponent / (largest * scale);
    double lo = -limit;
    double hi = limit;
    // A total beyond the search's reach: so near the most a year can reach
    // that nearly every day must bring its month's largest amount (chance
    // 0 for any warning), or below what nearly every year reaches.
    if (year(hi).k1 < total) return 0.0;
    if (year(lo).k1 > total) return 1.0;
    double t = 0.0;
    Cumulants k = year(t);
    for (int i = 0; i < 200 && std::fabs(k.k1 - total) > 1e-10 * total; ++i) {
        if (k.k1 < total) lo = t; else hi = t;
        const double newton = t - (k.k1 - total) / k.k2;
        t = (newton > lo && newton < hi && k.k2 > 0.0) ? newton : 0.5 * (lo + hi);
        k = year(t);
    }
    const double sd = std::sqrt(k.k2);
    const double u = t * sd;
    // Too near the mean, 1/u - 1/w loses its digits; the chance is about 1/2.
    if (std::fabs(u) < 1e-4) return 0.5;
    const double w = std::copysign(std::sqrt(std::max(0.0, 2.0 * (t * total - k.k0))), t);
    const double density = std::exp(-0.5 * w * w) / std::sqrt(2.0 * std::numbers::pi);
    const double share = normalUpperTail(w) + density * (1.0 / u - 1.0 / w);
    return std::clamp(share, 0.0, 1.0);
}

}  // namespace rainseries
