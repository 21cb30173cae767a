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

namespace rainseries {

namespace {

// Residual days drawn before the first day of a series, so that it starts
// from the residuals' own spread rather than from 0.
constexpr int kSettlingDays = 30;

// A standard normal pair by the polar method on 53-bit uniforms: both
// values are used. Never fails.
class NormalPairs {
  public:
    explicit NormalPairs(std::uint64_t seed) : stream_(seed) {}
    double next() {
        if (held_) {
            held_ = false;
            return second_;
        }
        double x, y, s;
        do {
            x = 2.0 * uniform() - 1.0;
            y = 2.0 * uniform() - 1.0;
            s = x * x + y * y;
        } while (s >= 1.0 || s == 0.0);
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        second_ = y * f;
        held_ = true;
        return x * f;
    }

  private:
    double uniform() {
        return static_cast<double>(stream_.next64() >> 11) * (1.0 / 9007199254740992.0);
    }
    RandomStream stream_;
    double second_ = 0.0;
    bool held_ = false;
};

// The day's harmonics evaluated: for each variable the mean on a dry and on
// a wet day, the shifts by the wet shares before and after (dry [0] and wet
// [1] days), and the SDs; radiation's bounds.
struct DayTable {
    struct Values {
        std::array<float, 2> mean{}, after{}, before{}, sd{};
    };
    std::array<std::array<Values, kWeatherVariables>, kDaysPerYear> v{};
    std::array<float, kDaysPerYear> low{}, high{};  // radiation's bounds (shares)
    std::array<float, kDaysPerYear> top{};  // extraterrestrial radiation
};

DayTable dayTable(const WeatherModel& model, double latitude, double elevation) {
    DayTable t;
    for (int d = 0; d < kDaysPerYear; ++d) {
        const auto day = static_cast<std::size_t>(d);
        for (std::size_t v = 0; v < kWeatherVariables; ++v) {
            const WeatherVariable& w = model.variables[v];
            DayTable::Values& x = t.v[day][v];
            x.mean = {static_cast<float>(harmonicValue(w.meanDry, d)),
                      static_cast<float>(harmonicValue(w.meanWet, d))};
            x.after = {static_cast<float>(harmonicValue(w.afterWetDry, d)),
                       static_cast<float>(harmonicValue(w.afterWetWet, d))};
            x.before = {static_cast<float>(harmonicValue(w.beforeWetDry, d)),
                        static_cast<float>(harmonicValue(w.beforeWetWet, d))};
            x.sd = {static_cast<float>(std::max(harmonicValue(w.sdDry, d), 0.0)),
                    static_cast<float>(std::max(harmonicValue(w.sdWet, d), 0.0))};
        }
        const double clear = clearSkyRadiation(latitude, elevation, d);
        t.low[day] = static_cast<float>(0.05 * clear);
        t.high[day] = static_cast<float>(clear);
        t.top[day] = static_cast<float>(extraterrestrialRadiation(latitude, d));
    }
    return t;
}

}  // namespace

std::uint64_t weatherStreamSeed(std::uint64_t seed, int index) {
    constexpr std::uint64_t kWeatherTag = 0x7765617468657200ULL;  // "weather"
    return derivedStreamSeed(seed, kWeatherTag, index);
}

WeatherDays generateWeather(const Station& station, std::span<const float> rain,
                            std::span<const std::uint16_t> dayOfYear, std::uint64_t seed,
                            int index) {
    const WeatherModel& model = *station.weather;
    const DayTable table = dayTable(model, station.latitude.value_or(0.0),
                                    station.elevation.value_or(0.0));
    const std::size_t days = rain.size();
    WeatherDays out;
    out.tmax.resize(days);
    out.tmin.resize(days);
    out.srad.resize(days);
    NormalPairs normal(weatherStreamSeed(seed, index));
    std::array<double, kWeatherVariables> z{};
    const WeatherMatrix* a = model.a.data();
    const WeatherMatrix* b = model.b.data();
    const auto step = [&] {
        std::array<double, kWeatherVariables> e{};
        for (double& x : e) x = normal.next();
        std::array<double, kWeatherVariables> next{};
        for (std::size_t i = 0; i < kWeatherVariables; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < kWeatherVariables; ++j)
                sum += (*a)[i * kWeatherVariables + j] * z[j] +
                       (*b)[i * kWeatherVariables + j] * e[j];
            next[i] = sum;
        }
        z = next;
    };
    // Settling in the first written day's month, January.
    for (int s = 0; s < kSettlingDays; ++s) step();
    // The wet state of each written day; days before the first and after the
    // last take the nearest day's.
    std::vector<unsigned char> wet(days);
    for (std::size_t k = 0; k < days; ++k) wet[k] = rain[k] > 0.0f ? 1 : 0;
    const auto wetAt = [&](std::ptrdiff_t at) {
        return static_cast<int>(wet[static_cast<std::size_t>(
            std::clamp<std::ptrdiff_t>(at, 0, static_cast<std::ptrdiff_t>(days) - 1))]);
    };
    const auto window = static_cast<std::ptrdiff_t>(kWeatherSpellWindow);
    for (std::size_t k = 0; k < days; ++k) {
        const std::size_t d = dayOfYear[k];
        const auto month = static_cast<std::size_t>(kMonthOfDay[d]);
        a = &model.a[month];
        b = &model.b[month];
        step();
        const auto at = static_cast<std::ptrdiff_t>(k);
        const int state = wetAt(at);
        int before = 0, after = 0;
        for (std::ptrdiff_t j = 1; j <= window; ++j) {
            before += wetAt(at - j);
            after += wetAt(at + j);
        }
        const float shareBefore = static_cast<float>(before) / static_cast<float>(window);
        const float shareAfter = static_cast<float>(after) / static_cast<float>(window);
        std::array<float, kWeatherVariables> x{};
        for (std::size_t v = 0; v < kWeatherVariables; ++v) {
            const DayTable::Values& c = table.v[d][v];
            const auto s = static_cast<std::size_t>(state);
            x[v] = c.mean[s] + shareBefore * c.after[s] + shareAfter * c.before[s] +
                   c.sd[s] * static_cast<float>(z[v]);
        }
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

WeatherDays generateWeather(const Station& station, const float* rows,
                            const std::vector<int>& order, std::uint64_t seed, int index) {
    const std::size_t days = order.size() * kDaysPerYear;
    std::vector<float> rain(days);
    std::vector<std::uint16_t> dayOfYear(days);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const float* row = rows + static_cast<std::size_t>(order[p]) * kDaysPerYear;
        std::copy(row, row + kDaysPerYear, rain.begin() + static_cast<std::ptrdiff_t>(p * kDaysPerYear));
        for (std::size_t d = 0; d < kDaysPerYear; ++d)
            dayOfYear[p * kDaysPerYear + d] = static_cast<std::uint16_t>(d);
    }
    return generateWeather(station, rain, dayOfYear, seed, index);
}

}  // namespace rainseries
