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

// Standard normals by the polar method on 53-bit uniforms, both values of a
// pair used, handed out a block at a time: the block's pairs are drawn from
// the stream first, then their logarithms and roots computed in a loop of
// their own, so that the pairs do not wait for each other. The values are
// those of drawing them one by one. Never fails.
class NormalPairs {
  public:
    explicit NormalPairs(std::uint64_t seed) : stream_(seed) {}
    // The next `n` normals into `out`.
    void fill(double* out, std::size_t n) {
        std::size_t i = 0;
        if (held_ && n > 0) {
            out[i++] = second_;
            held_ = false;
        }
        const std::size_t pairs = (n - i + 1) / 2;
        x_.resize(pairs);
        y_.resize(pairs);
        s_.resize(pairs);
        // A pair outside the unit circle (about one in five) is overwritten
        // by the next: the slot moves on without a branch to mispredict.
        for (std::size_t p = 0; p < pairs;) {
            const double x = 2.0 * uniform() - 1.0;
            const double y = 2.0 * uniform() - 1.0;
            const double s = x * x + y * y;
            x_[p] = x;
            y_[p] = y;
            s_[p] = s;
            p += static_cast<std::size_t>(s < 1.0) & static_cast<std::size_t>(s != 0.0);
        }
        for (std::size_t p = 0; p < pairs; ++p) {
            const double f = std::sqrt(-2.0 * std::log(s_[p]) / s_[p]);
            out[i++] = x_[p] * f;
            if (i < n) {
                out[i++] = y_[p] * f;
            } else {
                second_ = y_[p] * f;
                held_ = true;
            }
        }
    }

  private:
    double uniform() {
        return static_cast<double>(stream_.next64() >> 11) * (1.0 / 9007199254740992.0);
    }
    RandomStream stream_;
    std::vector<double> x_, y_, s_;
    double second_ = 0.0;
    bool held_ = false;
};

}  // namespace

// The day's harmonics evaluated: for each variable the mean on a dry and on
// a wet day, the shifts by the wet shares before and after (dry [0] and wet
// [1] days), and the SDs; radiation's bounds.
struct WeatherGenerator::DayTable {
    struct Values {
        std::array<float, 2> mean{}, after{}, before{}, sd{};
    };
    std::array<std::array<Values, kWeatherVariables>, kDaysPerYear> v{};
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
            DayTable::Values& x = t->v[day][v];
            x.mean = {static_cast<float>(harmonicValue(w.meanDry, terms)),
                      static_cast<float>(harmonicValue(w.meanWet, terms))};
            x.after = {static_cast<float>(harmonicValue(w.afterWetDry, terms)),
                       static_cast<float>(harmonicValue(w.afterWetWet, terms))};
            x.before = {static_cast<float>(harmonicValue(w.beforeWetDry, terms)),
                        static_cast<float>(harmonicValue(w.beforeWetWet, terms))};
            x.sd = {static_cast<float>(std::max(harmonicValue(w.sdDry, terms), 0.0)),
                    static_cast<float>(std::max(harmonicValue(w.sdWet, terms), 0.0))};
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

WeatherDays WeatherGenerator::generate(std::span<const float> rain,
                                       std::span<const std::uint16_t> dayOfYear,
                                       std::uint64_t seed, int index) const {
    const DayTable& table = *table_;
    const std::size_t days = rain.size();
    WeatherDays out;
    out.tmax.resize(days);
    out.tmin.resize(days);
    out.srad.resize(days);
    NormalPairs normal(weatherStreamSeed(seed, index));
    std::array<double, kWeatherVariables> z{};
    // z(t) = A z(t-1) + B e(t), e the next three of `e`.
    const auto step = [&z](const double* a, const double* b, const double* e) {
        std::array<double, kWeatherVariables> next{};
        for (std::size_t i = 0; i < kWeatherVariables; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < kWeatherVariables; ++j)
                sum += a[i * kWeatherVariables + j] * z[j] + b[i * kWeatherVariables + j] * e[j];
            next[i] = sum;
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
    for (std::size_t k = 0; k < days; ++k) wet[kWindow + k] = rain[k] > 0.0f ? 1 : 0;
    std::fill_n(wet.begin(), kWindow, wet[kWindow]);
    std::fill_n(wet.end() - static_cast<std::ptrdiff_t>(kWindow), kWindow, wet[kWindow + days - 1]);
    // The normals come a block of kDaysPerYear days at a time (the same
    // values as one by one).
    std::size_t used = kDaysPerYear;
    for (std::size_t k = 0; k < days; ++k, ++used) {
        if (used == kDaysPerYear) {
            normal.fill(e.data(), e.size());
            used = 0;
        }
        const std::size_t d = dayOfYear[k];
        const auto month = static_cast<std::size_t>(kMonthOfDay[d]);
        step(a_[month].data(), b_[month].data(), e.data() + used * kWeatherVariables);
        const unsigned char* at = wet.data() + kWindow + k;
        const int state = *at;
        int before = 0, after = 0;
        for (std::size_t j = 1; j <= kWindow; ++j) {
            before += *(at - j);
            after += at[j];
        }
        const float shareBefore = static_cast<float>(before) / static_cast<float>(kWindow);
        const float shareAfter = static_cast<float>(after) / static_cast<float>(kWindow);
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

WeatherDays WeatherGenerator::generate(const float* rows, const std::vector<int>& order,
                                       std::uint64_t seed, int index) const {
    const std::size_t days = order.size() * kDaysPerYear;
    std::vector<float> rain(days);
    std::vector<std::uint16_t> dayOfYear(days);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const float* row = rows + static_cast<std::size_t>(order[p]) * kDaysPerYear;
        std::copy(row, row + kDaysPerYear,
                  rain.begin() + static_cast<std::ptrdiff_t>(p * kDaysPerYear));
        for (std::size_t d = 0; d < kDaysPerYear; ++d)
            dayOfYear[p * kDaysPerYear + d] = static_cast<std::uint16_t>(d);
    }
    return generate(rain, dayOfYear, seed, index);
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
