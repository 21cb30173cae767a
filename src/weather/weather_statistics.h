// The statistics of daily weather that a crop model feels, per month: mean and
// SD of Tmax and Tmin on dry and on wet days, their lag-1 autocorrelations,
// how the month's mean Tmax and Tmin vary from year to year (their SD about
// a straight line through the years, on years with at least 90 % of the
// month's days), the Tmax-Tmin correlation, the share of frost days (Tmin
// below 0 C, as the record shows it), mean radiation and the difference of
// mean radiation between wet and dry days.
// The same for a record and for generated years, so that the two can be set
// side by side.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace rainseries {

// Days in order, 365 a year: rain (not-a-number: missing), Tmax, Tmin and
// radiation (not-a-number: missing).
struct WeatherSample {
    std::span<const double> rain, tmax, tmin, srad;
    double threshold = 0.1;  // wet: rain at or above it
    // A frost day: Tmin below it. 0 for a record; frostLine(record) for
    // generated days set against a record.
    double frostBelow = 0.0;
};

// Where a generated Tmin counts as a frost day of a record whose values are
// rounded (to a tenth of a degree C, or whole degrees F converted): halfway
// between the record's highest value below 0 and its lowest at or above 0, so
// that a generated day is a frost day when the record would have shown it
// below 0. (Merced's Tmin is whole degrees F: 0.0 C is 31.5 to 32.5 F, and
// its 818 days at 0.0 C are no frost days; counted below 0 C, the check's
// generated Novembers had 13 % frost days against the record's 10.5 %, and
// 11.6 % counted as the record shows them.) 0 when the record has no value on
// one side of 0. Never fails.
double frostLine(std::span<const double> recordTmin);

// The columns of a sample that a statistic is computed from.
enum class WeatherColumns { tmax, tmin, temperature, radiation };  // temperature: both

// One statistic of one month: its name as the report prints it, its unit
// ("C", "MJ/m2", "" for a correlation or share), the columns it needs, and the
// value (not-a-number where the sample has too few days for it).
struct WeatherStatistic {
    std::string name;
    int month = 0;  // 0 ... 11
    double value = 0.0;
    const char* unit = "";
    WeatherColumns needs = WeatherColumns::temperature;
};

// The statistics a month has, in the order weatherStatistics gives them.
inline constexpr std::size_t kWeatherStatisticsPerMonth = 16;

// The statistics of `sample` over its days from day `first` for `days` days,
// month by month, always in the same order and with the same names.
// `seriesStarts` (may be empty; else one flag per year from `first`): a year
// flagged begins a series of its own, so that its first day makes no lag-1
// pair with the day before.
std::vector<WeatherStatistic> weatherStatistics(const WeatherSample& sample, std::size_t first,
                                                std::size_t days,
                                                const std::vector<bool>& seriesStarts = {});

// The record's statistics set against the model's 90 % band for a record of
// its length: the 5th and 95th percentiles of each statistic over blocks of
// the simulation as long as the record.
struct WeatherComparisonRow {
    std::string name;
    int month = 0;
    double record = 0.0;
    double simulated = 0.0;  // over the whole simulation
    double low = 0.0, high = 0.0;
    bool within = true;      // the record in [low, high] (or not measurable)
    std::size_t draws = 0;   // simulated records the band was taken from
};

// The share of records of the model itself that fall outside a band taken
// as the 5th and 95th percentiles (linear between order statistics) of
// `draws` simulated records: a new record is below the k-th smallest of n
// with probability k / (n + 1), so the interpolated 5th percentile at
// position a = 0.05 (n - 1) leaves out about (floor(a) + 1 + frac(a)) / (n + 1)
// on each side; for 20 records 19 % in all, not 10 %. 0 for no draws.
double chanceOutsideBand(std::size_t draws);

// Compares `record` with `simulated` (whose length is a whole number of the
// record's lengths, at least 10 of them). Never fails.
std::vector<WeatherComparisonRow> compareWeather(const WeatherSample& record,
                                                 const WeatherSample& simulated);

// The comparison as a table for people, with a last line counting the rows
// outside their band and how many would be by chance alone.
std::string weatherComparisonText(const std::vector<WeatherComparisonRow>& rows);

}  // namespace rainseries
