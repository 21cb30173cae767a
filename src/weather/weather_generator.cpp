#include "weather/weather_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include "core/calendar.h"
#include "core/random.h"
#include "rainseries/random.h"
#include "weather/harmonics.h"
#include "weather/solar.h"
#include "weather/standard_normals.h"

namespace rainseries {

namespace {

// Residual days drawn before the first day of a series, so that it starts
// from the residuals' own spread rather than from 0 (models without the
// months' anomalies; with them, the first day's residuals are drawn from
// that spread itself: stationarySpread below).
constexpr int kSettlingDays = 30;

using Matrix = WeatherMatrix;  // 3 x 3, row by row

Matrix product(const Matrix& x, const Matrix& y, bool yTransposed = false) {
    Matrix out{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k)
                out[i * 3 + j] += x[i * 3 + k] * (yTransposed ? y[j * 3 + k] : y[k * 3 + j]);
    return out;
}

// The lower Cholesky factor of the spread P of residuals that follow
// z(t) = A z(t-1) + B e(t) for ever, P = A P A' + B B': the sum of
// A^k B B' A'^k, summed by doubling (P += M P M', M = M M: 2^40 terms), and
// its factor, a column left 0 where P has no spread left in it. Written here
// because the generation library builds with a compiler alone.
Matrix stationarySpread(const Matrix& a, const Matrix& b) {
    Matrix p = product(b, b, true);
    Matrix m = a;
    for (int i = 0; i < 40; ++i) {
        const Matrix spread = product(product(m, p), m, true);
        for (std::size_t k = 0; k < p.size(); ++k) p[k] += spread[k];
        m = product(m, m);
    }
    Matrix l{};
    for (std::size_t j = 0; j < 3; ++j) {
        double pivot = p[j * 3 + j];
        for (std::size_t k = 0; k < j; ++k) pivot -= l[j * 3 + k] * l[j * 3 + k];
        if (!(pivot > 0.0)) continue;
        l[j * 3 + j] = std::sqrt(pivot);
        for (std::size_t i = j + 1; i < 3; ++i) {
            double x = p[i * 3 + j];
            for (std::size_t k = 0; k < j; ++k) x -= l[i * 3 + k] * l[j * 3 + k];
            l[i * 3 + j] = x / l[j * 3 + j];
        }
    }
    return l;
}

}  // namespace

// Four lanes computed in one step with GCC's vector extensions (which Clang
// has too): lane by lane the same operations in the same order as written
// one value at a time, so the values are the same to the bit (nothing is
// contracted into fused multiply-adds: -ffp-contract=off).
using FloatLanes = float __attribute__((vector_size(16)));
using DoubleLanes = double __attribute__((vector_size(32)));

// The day's harmonics evaluated for a dry [0] and a wet [1] day: the mean of
// each variable with the shifts by a wet day just before and just after
// added (mean[b + 2 a] for the states b of the day before and a of the day
// after; added in double before the one rounding to float, so that shifts of
// 0 leave the mean as it was), its shifts by the wet shares before and after,
// and its SD, the three variables side by side (a fourth lane left 0, so that
// a day's values are computed in one 4-wide step); radiation's bounds; and
// the A and B of each month and pair of states by columns (column j holding
// A(i, j) in lane i, the fourth lane 0), for the residuals' step. The SDs
// hold the share of the spread that the month's anomalies leave the days'
// own residuals, sqrt(1 - (L L')(v, v)), and each month's L by columns has
// its rows divided by it, so that a day's residuals are z + L' u.
struct WeatherGenerator::DayTable {
    using Lanes = FloatLanes;
    struct Values {
        std::array<Lanes, 4> mean{};
        Lanes after{}, before{}, sd{};
    };
    struct MonthStep {
        std::array<DoubleLanes, kWeatherVariables> a{}, b{};
    };
    using MonthAnomaly = std::array<DoubleLanes, kWeatherVariables>;
    std::array<std::array<Values, 2>, kDaysPerYear> v{};
    std::array<float, kDaysPerYear> low{}, high{};  // radiation's bounds (shares)
    std::array<float, kDaysPerYear> top{};  // extraterrestrial radiation
    std::array<std::array<MonthStep, kWeatherStatePairs>, kMonths> months{};
    std::array<MonthAnomaly, kMonths> anomalies{};
    // The factor of the residuals' spread in January on a run of dry [0] and
    // of wet [1] days, by columns: a model with anomalies starts from it.
    std::array<std::array<DoubleLanes, kWeatherVariables>, 2> start{};
};

namespace {

// The share of each variable's spread that `anomaly`'s L leaves the days' own
// residuals: sqrt(1 - (L L')(v, v)).
std::array<double, kWeatherVariables> dayShares(const WeatherMatrix& anomaly) {
    std::array<double, kWeatherVariables> share{};
    for (std::size_t v = 0; v < kWeatherVariables; ++v)
        share[v] = std::sqrt(1.0 - anomalyShare(anomaly, v));
    return share;
}

}  // namespace

double anomalyShare(const WeatherMatrix& anomaly, std::size_t v) {
    double variance = 0.0;
    for (std::size_t j = 0; j < kWeatherVariables; ++j)
        variance += anomaly[v * kWeatherVariables + j] * anomaly[v * kWeatherVariables + j];
    return variance;
}

WeatherGenerator::WeatherGenerator(const Station& station) {
    const WeatherModel& model = *station.weather;
    const double latitude = station.latitude.value_or(0.0);
    const double elevation = station.elevation.value_or(0.0);
    auto t = std::make_shared<DayTable>();
    for (int d = 0; d < kDaysPerYear; ++d) {
        const auto day = static_cast<std::size_t>(d);
        const Harmonics terms = harmonicTerms(d);
        const std::array<double, kWeatherVariables> share =
            dayShares(model.monthlyAnomaly[static_cast<std::size_t>(kMonthOfDay[day])]);
        for (std::size_t v = 0; v < kWeatherVariables; ++v) {
            const WeatherVariable& w = model.variables[v];
            DayTable::Values& dry = t->v[day][0];
            DayTable::Values& wet = t->v[day][1];
            const double meanDry = harmonicValue(w.meanDry, terms);
            const double meanWet = harmonicValue(w.meanWet, terms);
            const double afterDayDry = harmonicValue(w.afterWetDayDry, terms);
            const double afterDayWet = harmonicValue(w.afterWetDayWet, terms);
            const double beforeDayDry = harmonicValue(w.beforeWetDayDry, terms);
            const double beforeDayWet = harmonicValue(w.beforeWetDayWet, terms);
            for (std::size_t n = 0; n < 4; ++n) {
                const double dayBefore = (n & 1U) != 0 ? 1.0 : 0.0;
                const double dayAfter = n >= 2 ? 1.0 : 0.0;
                dry.mean[n][v] = static_cast<float>(meanDry + dayBefore * afterDayDry +
                                                    dayAfter * beforeDayDry);
                wet.mean[n][v] = static_cast<float>(meanWet + dayBefore * afterDayWet +
                                                    dayAfter * beforeDayWet);
            }
            dry.after[v] = static_cast<float>(harmonicValue(w.afterWetDry, terms));
            wet.after[v] = static_cast<float>(harmonicValue(w.afterWetWet, terms));
            dry.before[v] = static_cast<float>(harmonicValue(w.beforeWetDry, terms));
            wet.before[v] = static_cast<float>(harmonicValue(w.beforeWetWet, terms));
            dry.sd[v] =
                static_cast<float>(std::max(harmonicValue(w.sdDry, terms), 0.0) * share[v]);
            wet.sd[v] =
                static_cast<float>(std::max(harmonicValue(w.sdWet, terms), 0.0) * share[v]);
        }
        const double clear = clearSkyRadiation(latitude, elevation, d);
        t->low[day] = static_cast<float>(0.05 * clear);
        t->high[day] = static_cast<float>(clear);
        t->top[day] = static_cast<float>(extraterrestrialRadiation(latitude, d));
    }
    for (std::size_t m = 0; m < t->months.size(); ++m)
        for (std::size_t p = 0; p < kWeatherStatePairs; ++p)
            for (std::size_t i = 0; i < kWeatherVariables; ++i)
                for (std::size_t j = 0; j < kWeatherVariables; ++j) {
                    t->months[m][p].a[j][i] = model.a[m][p][i * kWeatherVariables + j];
                    t->months[m][p].b[j][i] = model.b[m][p][i * kWeatherVariables + j];
                }
    for (std::size_t m = 0; m < t->anomalies.size(); ++m) {
        const WeatherMatrix& anomaly = model.monthlyAnomaly[m];
        const std::array<double, kWeatherVariables> share = dayShares(anomaly);
        for (std::size_t i = 0; i < kWeatherVariables; ++i)
            for (std::size_t j = 0; j < kWeatherVariables; ++j) {
                const double l = anomaly[i * kWeatherVariables + j];
                t->anomalies[m][j][i] = l / share[i];
                anomalies_ = anomalies_ || l != 0.0;
            }
    }
    for (std::size_t state = 0; state < t->start.size(); ++state) {
        const std::size_t pair = weatherStatePair(state != 0, state != 0);
        const Matrix l = stationarySpread(model.a[0][pair], model.b[0][pair]);
        for (std::size_t i = 0; i < kWeatherVariables; ++i)
            for (std::size_t j = 0; j < kWeatherVariables; ++j)
                t->start[state][j][i] = l[i * kWeatherVariables + j];
    }
    table_ = std::move(t);
}

std::uint64_t weatherStreamSeed(std::uint64_t seed, int index) {
    constexpr std::uint64_t kWeatherTag = 0x7765617468657200ULL;  // "weather"
    return derivedStreamSeed(seed, kWeatherTag, index);
}

std::uint64_t anomalyStreamSeed(std::uint64_t seed, int index) {
    constexpr std::uint64_t kAnomalyTag = 0x6d6f6e7468730000ULL;  // "months"
    return derivedStreamSeed(seed, kAnomalyTag, index);
}

template <class WetOf>
void WeatherGenerator::generateDays(std::size_t days, WetOf wetOf, const std::uint16_t* dayOfYear,
                                    std::uint64_t seed, int index, WeatherDays& out) const {
    if (anomalies_)
        generateDaysWith<true>(days, wetOf, dayOfYear, seed, index, out);
    else
        generateDaysWith<false>(days, wetOf, dayOfYear, seed, index, out);
}

template <bool WithAnomalies, class WetOf>
void WeatherGenerator::generateDaysWith(std::size_t days, WetOf wetOf,
                                        const std::uint16_t* dayOfYear, std::uint64_t seed,
                                        int index, WeatherDays& out) const {
    const DayTable& table = *table_;
    out.tmax.resize(days);
    out.tmin.resize(days);
    out.srad.resize(days);
    StandardNormals normal(weatherStreamSeed(seed, index));
    DoubleLanes z{};
    // z(t) = A z(t-1) + B e(t), e the next three of `e`, all three variables
    // at once. B e(t) does not wait for the day before, and A z(t-1) is
    // summed in pairs, so that each day waits for the last only for one
    // product and two sums.
    static_assert(kWeatherVariables == 3, "the step below is written out for three variables");
    const auto step = [&z](const DayTable::MonthStep& m, const double* e) {
        const DoubleLanes shock = (m.b[0] * e[0] + m.b[1] * e[1]) + m.b[2] * e[2];
        z = (m.a[0] * z[0] + m.a[1] * z[1]) + (m.a[2] * z[2] + shock);
    };
    if (days == 0) return;
    // The wet state of each written day, with kWeatherSpellWindow days
    // before the first and after the last that take the nearest day's.
    constexpr std::size_t kWindow = kWeatherSpellWindow;
    std::vector<unsigned char> wet(days + 2 * kWindow);
    wetOf(wet.data() + kWindow);
    std::fill_n(wet.begin(), kWindow, wet[kWindow]);
    std::fill_n(wet.end() - static_cast<std::ptrdiff_t>(kWindow), kWindow, wet[kWindow + days - 1]);
    // Settling in the first written day's month, January, and its state; or
    // with anomalies, drawn from the spread that settling approaches.
    std::vector<double> e(kWeatherVariables * kDaysPerYear);
    if constexpr (WithAnomalies) {
        normal.fill(e.data(), kWeatherVariables);
        const auto& l = table.start[wet[kWindow] != 0 ? 1 : 0];
        z = (l[0] * e[0] + l[1] * e[1]) + l[2] * e[2];
    } else {
        normal.fill(e.data(), kWeatherVariables * kSettlingDays);
        const std::size_t firstPair = weatherStatePair(wet[kWindow] != 0, wet[kWindow] != 0);
        for (std::size_t s = 0; s < kSettlingDays; ++s)
            step(table.months[0][firstPair], e.data() + s * kWeatherVariables);
    }
    // i / kWindow for the i wet days of a window, as float.
    static constexpr auto kShareOfWindow = [] {
        std::array<float, kWindow + 1> share{};
        for (std::size_t i = 0; i <= kWindow; ++i)
            share[i] = static_cast<float>(i) / static_cast<float>(kWindow);
        return share;
    }();
    // The wet days among the kWindow before and after the day, carried from
    // day to day.
    int before = 0, after = 0;
    for (std::size_t j = 1; j <= kWindow; ++j) {
        before += wet[kWindow - j];
        after += wet[kWindow + j];
    }
    // Without a calendar, the days run through the model's year again and
    // again.
    std::size_t d = 0;
    // The normals come a block of kDaysPerYear days at a time (the same
    // values as one by one).
    std::size_t used = kDaysPerYear;
    // The month's anomaly (L' u), drawn on the first day of each month
    // written, on a stream of its own.
    struct NoNormals {
        explicit NoNormals(std::uint64_t /*seed*/) {}
    };
    std::conditional_t<WithAnomalies, StandardNormals, NoNormals> anomalyNormal(
        WithAnomalies ? anomalyStreamSeed(seed, index) : 0);
    FloatLanes anomaly{};
    std::size_t anomalyMonth = kMonths;
    for (std::size_t k = 0; k < days; ++k, ++used) {
        if (used == kDaysPerYear) {
            normal.fill(e.data(), e.size());
            used = 0;
        }
        const unsigned char* at = wet.data() + kWindow + k;
        if (k > 0) {
            before += at[-1] - at[-1 - static_cast<std::ptrdiff_t>(kWindow)];
            after += at[kWindow] - at[0];
            d = dayOfYear != nullptr ? dayOfYear[k] : (d + 1 == kDaysPerYear ? 0 : d + 1);
        } else if (dayOfYear != nullptr) {
            d = dayOfYear[0];
        }
        const auto month = static_cast<std::size_t>(kMonthOfDay[d]);
        step(table.months[month][weatherStatePair(at[-1] != 0, at[0] != 0)],
             e.data() + used * kWeatherVariables);
        const int state = *at;
        const float shareBefore = kShareOfWindow[static_cast<std::size_t>(before)];
        const float shareAfter = kShareOfWindow[static_cast<std::size_t>(after)];
        const DayTable::Values& c = table.v[d][static_cast<std::size_t>(state)];
        const FloatLanes& mean = c.mean[static_cast<std::size_t>(at[-1] + 2 * at[1])];
        FloatLanes residual = __builtin_convertvector(z, FloatLanes);
        if constexpr (WithAnomalies) {
            if (month != anomalyMonth) {
                std::array<double, kWeatherVariables> u{};
                anomalyNormal.fill(u.data(), u.size());
                const DayTable::MonthAnomaly& l = table.anomalies[month];
                anomaly = __builtin_convertvector((l[0] * u[0] + l[1] * u[1]) + l[2] * u[2],
                                                  FloatLanes);
                anomalyMonth = month;
            }
            residual += anomaly;
        }
        const FloatLanes x =
            mean + shareBefore * c.after + shareAfter * c.before + c.sd * residual;
        // Tmin above Tmax swap places (written so that no branch is taken).
        const bool swapped = x[1] > x[0];
        const float tmax = swapped ? x[1] : x[0];
        const float tmin = swapped ? x[0] : x[1];
        const float srad = std::clamp(x[2] * table.top[d], table.low[d], table.high[d]);
        out.tmax[k] = tmax;
        out.tmin[k] = tmin;
        out.srad[k] = srad;
    }
}

WeatherDays WeatherGenerator::generate(std::span<const float> rain,
                                       std::span<const std::uint16_t> dayOfYear,
                                       std::uint64_t seed, int index) const {
    const auto wetOf = [rain](unsigned char* wet) {
        for (std::size_t k = 0; k < rain.size(); ++k) wet[k] = rain[k] > 0.0f ? 1 : 0;
    };
    WeatherDays days;
    generateDays(rain.size(), wetOf, dayOfYear.data(), seed, index, days);
    return days;
}

WeatherDays WeatherGenerator::generate(const float* rows, const std::vector<int>& order,
                                       std::uint64_t seed, int index) const {
    WeatherDays days;
    generate(rows, order, seed, index, days);
    return days;
}

// The series' years in `order`, read where they lie: no copy of the days.
void WeatherGenerator::generate(const float* rows, const std::vector<int>& order,
                                std::uint64_t seed, int index, WeatherDays& days) const {
    const auto wetOf = [rows, &order](unsigned char* wet) {
        for (const int year : order) {
            const float* row = rows + static_cast<std::size_t>(year) * kDaysPerYear;
            for (std::size_t d = 0; d < kDaysPerYear; ++d) *wet++ = row[d] > 0.0f ? 1 : 0;
        }
    };
    generateDays(order.size() * kDaysPerYear, wetOf, nullptr, seed, index, days);
}

WeatherDays generateWeather(const Station& station, const float* rows,
                            const std::vector<int>& order, std::uint64_t seed, int index) {
    return WeatherGenerator(station).generate(rows, order, seed, index);
}

WeatherDays generateWeather(const Station& station, std::span<const float> rain,
                            std::span<const std::uint16_t> dayOfYear, std::uint64_t seed,
                            int index) {
    return WeatherGenerator(station).generate(rain, dayOfYear, seed, index);
}

}  // namespace rainseries
