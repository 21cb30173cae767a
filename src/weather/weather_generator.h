// Maximum and minimum temperature and radiation beside a series' rain: each
// day's mean and SD from the station's harmonics for its wet spell, plus
// standardised residuals that follow a lag-1 multivariate autoregression
// z(t) = A z(t-1) + B e(t), e three independent standard normal draws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rainseries/station.h"

namespace rainseries {

// Daily weather of a series, day by day in the series' order.
struct WeatherDays {
    std::vector<float> tmax;  // degrees C
    std::vector<float> tmin;  // degrees C
    std::vector<float> srad;  // MJ m-2 day-1
};

// The seed of the weather stream of series `index` of a run seeded `seed`:
// splitmix64 of (splitmix64 of seed XOR "weather") + index. The rain's
// stream is never drawn from, so a station's rain is the same with and
// without its weather. Never fails.
std::uint64_t weatherStreamSeed(std::uint64_t seed, int index);

// The share of variable `v`'s spread that a month's anomalies with L
// `anomaly` take: (L L')(v, v). Never fails.
double anomalyShare(const WeatherMatrix& anomaly, std::size_t v);

// The seed of the stream of the monthly anomalies of series `index`, as
// weatherStreamSeed with a tag of its own: the days' residuals draw the same
// with and without anomalies. Never fails.
std::uint64_t anomalyStreamSeed(std::uint64_t seed, int index);

// A station's weather, its days' means, shifts, SDs and radiation bounds
// evaluated once, for as many series as the station has: what
// generateWeather gives, without working out the station's year again for
// each series. The station must have a weather model. Never fails but for
// memory.
class WeatherGenerator {
  public:
    explicit WeatherGenerator(const Station& station);
    // generateWeather(station, rows, order, seed, index) for this station.
    WeatherDays generate(const float* rows, const std::vector<int>& order, std::uint64_t seed,
                         int index) const;
    // The same into `days`, whose memory serves again when it has room: for
    // series after series.
    void generate(const float* rows, const std::vector<int>& order, std::uint64_t seed, int index,
                  WeatherDays& days) const;
    // generateWeather(station, rain, dayOfYear, seed, index) for this station.
    WeatherDays generate(std::span<const float> rain, std::span<const std::uint16_t> dayOfYear,
                         std::uint64_t seed, int index) const;

  private:
    struct DayTable;
    // The weather of `days` days into `out`, their wet states written by
    // wetOf(wet) to wet[0 ... days - 1] (1 wet, 0 dry), day k being day
    // dayOfYear[k] of the model's year, or with no dayOfYear, the model's
    // years one after another.
    template <class WetOf>
    void generateDays(std::size_t days, WetOf wetOf, const std::uint16_t* dayOfYear,
                      std::uint64_t seed, int index, WeatherDays& out) const;
    // The same with or without the months' anomalies: a model without them
    // pays nothing for them.
    template <bool WithAnomalies, class WetOf>
    void generateDaysWith(std::size_t days, WetOf wetOf, const std::uint16_t* dayOfYear,
                          std::uint64_t seed, int index, WeatherDays& out) const;
    std::shared_ptr<const DayTable> table_;
    bool anomalies_ = false;  // any month's L not 0
};

// The weather of series `index` of a run seeded `seed` for `station` (which
// has a weather model and a latitude): `rows` holds its years (365 values a
// year), written in the order `order`; a day is wet when its rain is above 0.
// Each day: the residuals step on (from 0, after 30 days of settling drawn
// first) with the A and B of the day's month; Tmax, Tmin and radiation (as a
// share of the extraterrestrial radiation) are mean + SD x residual for the
// day of the year, its state and the shares of wet days among the
// kWeatherSpellWindow days before and after it (days beyond the series take
// its first or last day's state); Tmin above Tmax swap places; radiation stays
// within 5 % and 100 % of the clear-sky radiation of the day. Never fails.
WeatherDays generateWeather(const Station& station, const float* rows,
                            const std::vector<int>& order, std::uint64_t seed, int index);

// The same for a series of days laid out one after another: `rain` day by
// day, day k being day dayOfYear[k] (0 ... 364) of the model's year, whose
// harmonics and month it takes (29 February of a dated series takes 28
// February's). Never fails.
WeatherDays generateWeather(const Station& station, std::span<const float> rain,
                            std::span<const std::uint16_t> dayOfYear, std::uint64_t seed,
                            int index);

}  // namespace rainseries
