#include "weather/weather_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "generation/calendar.h"
#include "generation/random.h"
#include "rainseries/random.h"
#include "weather/harmonics.h"
#include "weather/solar.h"
#include "weather/standard_normals.h"

namespace rainseries {

namespace {

// Residual days drawn before the first day of a series, so that it starts
// from the residuals' own spread rather than from 0.
constexpr int kSettlingDays = 30;

}  // namespace

// The day's harmonics evaluated for a dry [0] and a wet [1] day: the mean of
// each variable with the shifts by a wet day just before and just after
// added (mean[b + 2 a] for the states b of the day before and a of the day
// after; added in double before the one rounding to float, so that shifts of
// 0 leave the mean as it was), its shifts by the wet shares before and after,
// and its SD, the three variables side by side (a fourth lane left 0, so that
// a day's values are computed in one 4-wide step); radiation's bounds.
struct WeatherGenerator::DayTable {
    using Lanes = std::array<float, 4>;
    struct Values {
        std::array<Lanes, 4> mean{};
        Lanes after{}, before{}, sd{};
    };
    std::array<std::array<Values, 2>, kDaysPerYear> v{};
    std::array<float, kDaysPerYear> low{}, high{};  // radiation's bounds (shares)
    std::array<float, kDaysPerYear> top{};  // extraterrestrial radiation
};

WeatherGenerator::WeatherGenerator(const Station& station)
    : a_(station.weather->a), b_(station.weather->b) {
    const WeatherModel& model = *station.weather;
    const double latitude = station.latitude.value_or(0.0);
    const double elevation = station.elevation.value_or(0.0);
    auto t = std::make_shared<DayTable>();
    for (int d = 0; d < kDaysPerYear; ++d) {
        const auto day = static_cast<std::size_t>(d);
        const Harmonics terms = harmonicTerms(d);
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
            dry.sd[v] = static_cast<float>(std::max(harmonicValue(w.sdDry, terms), 0.0));
            wet.sd[v] = static_cast<float>(std::max(harmonicValue(w.sdWet, terms), 0.0));
        }
        const double clear = clearSkyRadiation(latitude, elevation, d);
        t->low[day] = static_cast<float>(0.05 * clear);
        t->high[day] = static_cast<float>(clear);
        t->top[day] = static_cast<float>(extraterrestrialRadiation(latitude, d));
    }
    table_ = std::move(t);
}

std::uint64_t weatherStreamSeed(std::uint64_t seed, int index) {
    constexpr std::uint64_t kWeatherTag = 0x7765617468657200ULL;  // "weather"
    return derivedStreamSeed(seed, kWeatherTag, index);
}

template <class RainOf, class DayOf>
WeatherDays WeatherGenerator::generateDays(std::size_t days, RainOf rainOf, DayOf dayOf,
                                           std::uint64_t seed, int index) const {
    const DayTable& table = *table_;
    WeatherDays out;
    out.tmax.resize(days);
    out.tmin.resize(days);
    out.srad.resize(days);
    StandardNormals normal(weatherStreamSeed(seed, index));
    std::array<double, kWeatherVariables> z{};
    // z(t) = A z(t-1) + B e(t), e the next three of `e`. B e(t) does not
    // wait for the day before, and A z(t-1) is summed in pairs, so that each
    // day waits for the last only for one product and two sums.
    static_assert(kWeatherVariables == 3, "the step below is written out for three variables");
    const auto step = [&z](const double* a, const double* b, const double* e) {
        std::array<double, kWeatherVariables> next{};
        for (std::size_t i = 0; i < kWeatherVariables; ++i) {
            const double* ai = a + i * kWeatherVariables;
            const double* bi = b + i * kWeatherVariables;
            const double shock = bi[0] * e[0] + bi[1] * e[1] + bi[2] * e[2];
            next[i] = (ai[0] * z[0] + ai[1] * z[1]) + (ai[2] * z[2] + shock);
        }
        z = next;
    };
    // Settling in the first written day's month, January.
    std::vector<double> e(kWeatherVariables * kDaysPerYear);
    normal.fill(e.data(), kWeatherVariables * kSettlingDays);
    for (std::size_t s = 0; s < kSettlingDays; ++s)
        step(a_[0].data(), b_[0].data(), e.data() + s * kWeatherVariables);
    if (days == 0) return out;
    // The wet state of each written day, with kWeatherSpellWindow days
    // before the first and after the last that take the nearest day's.
    constexpr std::size_t kWindow = kWeatherSpellWindow;
    std::vector<unsigned char> wet(days + 2 * kWindow);
    for (std::size_t k = 0; k < days; ++k) wet[kWindow + k] = rainOf(k) > 0.0f ? 1 : 0;
    std::fill_n(wet.begin(), kWindow, wet[kWindow]);
    std::fill_n(wet.end() - static_cast<std::ptrdiff_t>(kWindow), kWindow, wet[kWindow + days - 1]);
    // i / kWindow for the i wet days of a window, as float.
    static constexpr auto kShareOfWindow = [] {
        std::array<float, kWindow + 1> share{};
        for (std::size_t i = 0; i <= kWindow; ++i)
            share[i] = static_cast<float>(i) / static_cast<float>(kWindow);
        return share;
    }();
    // The normals come a block of kDaysPerYear days at a time (the same
    // values as one by one).
    std::size_t used = kDaysPerYear;
    for (std::size_t k = 0; k < days; ++k, ++used) {
        if (used == kDaysPerYear) {
            normal.fill(e.data(), e.size());
            used = 0;
        }
        const std::size_t d = dayOf(k);
        const auto month = static_cast<std::size_t>(kMonthOfDay[d]);
        step(a_[month].data(), b_[month].data(), e.data() + used * kWeatherVariables);
        const unsigned char* at = wet.data() + kWindow + k;
        const int state = *at;
        std::size_t before = 0, after = 0;
        for (std::size_t j = 1; j <= kWindow; ++j) {
            before += *(at - j);
            after += at[j];
        }
        const float shareBefore = kShareOfWindow[before];
        const float shareAfter = kShareOfWindow[after];
        const DayTable::Values& c = table.v[d][static_cast<std::size_t>(state)];
        const DayTable::Lanes& mean = c.mean[static_cast<std::size_t>(at[-1] + 2 * at[1])];
        const DayTable::Lanes residual = {static_cast<float>(z[0]), static_cast<float>(z[1]),
                                          static_cast<float>(z[2]), 0.0f};
        DayTable::Lanes x;
        for (std::size_t v = 0; v < x.size(); ++v)
            x[v] = mean[v] + shareBefore * c.after[v] + shareAfter * c.before[v] +
                   c.sd[v] * residual[v];
        float tmax = x[0];
        float tmin = x[1];
        if (tmin > tmax) std::swap(tmin, tmax);
        const float srad = std::clamp(x[2] * table.top[d], table.low[d], table.high[d]);
        out.tmax[k] = tmax;
        out.tmin[k] = tmin;
        out.srad[k] = srad;
    }
    return out;
}

WeatherDays WeatherGenerator::generate(std::span<const float> rain,
                                       std::span<const std::uint16_t> dayOfYear,
                                       std::uint64_t seed, int index) const {
    return generateDays(
        rain.size(), [rain](std::size_t k) { return rain[k]; },
        [dayOfYear](std::size_t k) { return static_cast<std::size_t>(dayOfYear[k]); }, seed,
        index);
}

// The series' years in `order`, read where they lie: no copy of the days.
WeatherDays WeatherGenerator::generate(const float* rows, const std::vector<int>& order,
                                       std::uint64_t seed, int index) const {
    const auto rainOf = [rows, &order](std::size_t k) {
        const std::size_t year = static_cast<std::size_t>(order[k / kDaysPerYear]);
        return rows[year * kDaysPerYear + k % kDaysPerYear];
    };
    return generateDays(
        order.size() * kDaysPerYear, rainOf, [](std::size_t k) { return k % kDaysPerYear; },
        seed, index);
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
