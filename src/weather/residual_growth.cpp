#include "weather/residual_growth.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "core/calendar.h"

namespace rainseries {

namespace {

constexpr std::size_t kN = kWeatherVariables;
using Matrix = WeatherMatrix;  // row by row

// The 3 x 3 products are written out: the generation library has no
// linear-algebra library.
Matrix times(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (std::size_t i = 0; i < kN; ++i)
        for (std::size_t j = 0; j < kN; ++j)
            for (std::size_t k = 0; k < kN; ++k) out[i * kN + j] += a[i * kN + k] * b[k * kN + j];
    return out;
}

Matrix transposed(const Matrix& a) {
    Matrix out{};
    for (std::size_t i = 0; i < kN; ++i)
        for (std::size_t j = 0; j < kN; ++j) out[j * kN + i] = a[i * kN + j];
    return out;
}

// One day's step of the residuals' covariance: A P A' + B B'.
Matrix step(const Matrix& p, const Matrix& a, const Matrix& b) {
    Matrix out = times(times(a, p), transposed(a));
    const Matrix noise = times(b, transposed(b));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += noise[i];
    return out;
}

// The largest SD of the residuals after `days` days of the pairs `pairs`
// by turns, from no spread (infinite where it overflows).
double spreadAfter(const WeatherModel& model, std::size_t month, const std::size_t* pairs,
                   std::size_t turns, int days) {
    Matrix p{};
    for (int d = 0; d < days; ++d) {
        const std::size_t pair = pairs[static_cast<std::size_t>(d) % turns];
        p = step(p, model.a[month][pair], model.b[month][pair]);
    }
    double largest = 0.0;
    for (std::size_t v = 0; v < kN; ++v) {
        const double variance = p[v * kN + v];
        if (!(variance <= largest * largest)) largest = std::sqrt(variance);
    }
    return largest;
}

}  // namespace

std::string residualGrowth(const WeatherModel& model) {
    // A month of such days: longer runs of one pair do not come in a month.
    constexpr int kDays = 31;
    constexpr double kMostSd = 2.0;
    const std::size_t dry = weatherStatePair(false, false), wet = weatherStatePair(true, true);
    const std::size_t byTurns[2] = {weatherStatePair(false, true), weatherStatePair(true, false)};
    struct Run {
        const std::size_t* pairs;
        std::size_t turns;
        const char* what;
    };
    const Run runs[] = {{&dry, 1, "dry days in a row"},
                        {&wet, 1, "wet days in a row"},
                        {byTurns, 2, "dry and wet days by turns"}};
    double worst = kMostSd;
    std::string why;
    for (std::size_t m = 0; m < static_cast<std::size_t>(kMonths); ++m)
        for (const Run& r : runs) {
            const double sd = spreadAfter(model, m, r.pairs, r.turns, kDays);
            if (sd <= worst) continue;
            worst = sd;
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.3g", sd);
            why = std::string("in ") + kMonthNames[m] + " on " + r.what + ": their SD comes to " +
                  figure + " in a month of such days, where it stays near 1";
        }
    return why;
}

}  // namespace rainseries
