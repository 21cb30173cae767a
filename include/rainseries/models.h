// The daily models: what each needs to know of a station to simulate its days,
// and DailyModel, the one type that holds either. Adding a model means adding
// an alternative to DailyModel and the functions that take it.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rainseries {

// The models' calendar: 365 days, no leap years, twelve months.
inline constexpr int kDaysPerYear = 365;
inline constexpr int kMonths = 12;

// One month of the program's own model.
struct MonthParams {
    float pWet = 0.0f;      // probability that a day of the month is wet
    float rateMean = 0.0f;  // mean of the normal distribution of the exponential rate, per mm
    float rateSd = 0.0f;    // its standard deviation, per mm
    float rainMax = 0.0f;   // upper bound of a wet day's amount before scaling, mm
};

// The twelve months of the program's own model, January first.
using MonthlyParams = std::array<MonthParams, kMonths>;

// The program's own model: each day wet with the month's pWet, a wet day's
// amount an exponential draw over a normal rate, bounded by rainMax.
struct ClassicModel {
    // The monthly parameters held in memory (a fit, or a file read); when
    // empty they are read from `paramsFile` for each series, as the
    // interactive program does.
    std::optional<MonthlyParams> months{};
    // The parameter file: where the months come from, or where they were
    // last read from or written to; may be empty for months held.
    std::filesystem::path paramsFile{};
    // What a parameter file written for the model holds besides the months:
    // its first line and each month's mean total (mm).
    std::string title{};
    std::array<double, kMonths> monthlyTotals{};
};

enum class AmountFamily { gamma, mixture };

// The upper tail of a wet day's amount: the family's own, or a generalized
// Pareto distribution above a high quantile of it.
enum class AmountTail { none, generalizedPareto };

// One month of the markov model. Amounts in millimetres above the threshold.
// (Fields added since the first-order model come last, so that aggregate
// initialisation written for it still means what it meant.)
struct MarkovMonth {
    float pWetDry = 0.0f;  // P(wet | dry day before)
    float pWetWet = 0.0f;  // P(wet | wet day before)
    double shape = 1.0;    // gamma: shape of the variate
    double scale = 1.0;    // gamma: its scale, mm
    double weight = 1.0;   // mixture: chance of the first exponential
    double mean1 = 1.0;    // mixture: mean of the first exponential, mm
    double mean2 = 1.0;    // mixture: mean of the second exponential, mm
    double limit = 0.0;    // largest amount (threshold included), mm; 0: none
    // Second order (MarkovModel::order 2): P(wet | the day before, the day
    // before that), read from the day backwards: pWetDryWet is the chance after
    // a dry day that followed a wet one. Not used by a first-order chain.
    float pWetDryDry = 0.0f;
    float pWetDryWet = 0.0f;
    float pWetWetDry = 0.0f;
    float pWetWetWet = 0.0f;
    // Generalized Pareto tail (MarkovModel::tail): a variate of the family
    // above tailFrom (mm above the threshold) is replaced by tailFrom plus a
    // generalized Pareto excess of scale tailScale (mm) and shape
    // MarkovModel::tailShape.
    double tailFrom = 0.0;
    double tailScale = 1.0;
};

// The markov model: wet days a first- or second-order Markov chain per month,
// a year factor and a month factor on the chance of rain, gamma or mixture
// amounts with an optional heavy tail. (Fields added since the first-order
// model come last.)
struct MarkovModel {
    AmountFamily family = AmountFamily::gamma;
    double threshold = 0.1;  // wet-day threshold, mm: the least amount of a wet day
    double yearCv = 0.0;     // coefficient of variation of the year factor (mean 1)
    double monthSd = 0.0;    // SD of the log of the month factor (0: none)
    double monthRho = 0.0;   // correlation of the month factor's log from month to month
    std::array<MarkovMonth, kMonths> months{};
    int order = 1;           // order of the chain: 1 (the day before) or 2 (the two days before)
    AmountTail tail = AmountTail::none;
    double tailShape = 0.0;  // shape of the generalized Pareto tail (AmountTail::generalizedPareto)
    // Lag-1 correlation of the log of the year factor from year to year (0:
    // independent years, the factor gamma; above 0 the factor is lognormal, its
    // log an AR(1), and a series keeps its years in the order generated).
    double yearRho = 0.0;
    // A transient model (a climate that changes over the series): the months
    // and year factor of each series' last year; each year's parameters lie
    // on the straight line from the model's own (the first year) to these,
    // and a series keeps its years in the order generated. None: the same
    // model every year.
    struct TransientEnd {
        std::array<MarkovMonth, kMonths> months{};
        double yearCv = 0.0;
    };
    std::optional<TransientEnd> transientEnd{};
};

// A quantity's course through the year: on day d of a 365-day year (0: 1
// January), h[0] + the sum over k = 1 ... kHarmonicPairs of
// h[2k-1] cos(2 pi k d / 365) + h[2k] sin(2 pi k d / 365).
inline constexpr std::size_t kHarmonicPairs = 5;
inline constexpr std::size_t kHarmonicTerms = 2 * kHarmonicPairs + 1;
using Harmonics = std::array<double, kHarmonicTerms>;

// The weather beside the rain: maximum and minimum temperature (degrees C) and
// radiation, in that order; radiation modelled as a share of the day's
// extraterrestrial radiation (generated in MJ m-2 day-1).
inline constexpr std::size_t kWeatherVariables = 3;

// One weather variable through the year: its mean on a dry and on a wet day
// among dry days; what the share of wet days among the kWeatherSpellWindow
// days before (after) adds to it, times that share, on a dry and on a wet day;
// and its SD on dry and on wet days. (The weather of a day follows the wet
// spell it lies in, not the day's rain alone: a dry day after rain is still
// mild in a maritime winter.) And what a wet day just before (just after) adds
// on top of the shares, on a dry and on a wet day: the day next to it weighs
// more than the shares' equal weights give it (0 in station files written
// before the shifts were fitted).
struct WeatherVariable {
    Harmonics meanDry{}, meanWet{};
    Harmonics afterWetDry{}, afterWetWet{};
    Harmonics beforeWetDry{}, beforeWetWet{};
    Harmonics sdDry{}, sdWet{};
    Harmonics afterWetDayDry{}, afterWetDayWet{};
    Harmonics beforeWetDayDry{}, beforeWetDayWet{};
};

// Days before and after a day whose wet share shifts its weather.
inline constexpr std::size_t kWeatherSpellWindow = 3;

// A 3 x 3 matrix of the weather variables, row by row.
using WeatherMatrix = std::array<double, kWeatherVariables * kWeatherVariables>;

// The states of a day and the day before, which choose the residuals' step:
// dry after dry, wet after dry, dry after wet, wet after wet (index
// weatherStatePair(wet the day before, wet the day)).
inline constexpr std::size_t kWeatherStatePairs = 4;
constexpr std::size_t weatherStatePair(bool wetBefore, bool wet) {
    return 2 * static_cast<std::size_t>(wetBefore) + static_cast<std::size_t>(wet);
}

// A matrix for each month (January first) and each pair of states.
using WeatherMatrices = std::array<std::array<WeatherMatrix, kWeatherStatePairs>, kMonths>;

// The weather model: each day, variable v is mean + SD x z[v] for the day of
// the year and the states of the day, the day before and the day after (wet:
// rain above 0), the standardised
// residuals z following z(t) = A z(t-1) + B e(t) with e three independent
// standard normal draws (the ziggurat method on the weather's own stream) and
// A, B those of the day's month and of the states of the day and the day
// before (the same for all four in station files written before they were
// told apart); Tmin stays at or below Tmax, radiation within 5 % and 100 % of
// the day's clear-sky radiation at the station's latitude.
// Months also differ from year to year more than the days' persistence
// makes them: each month of each year draws an anomaly L u (u three
// independent standard normal draws on a stream of its own, L that month's
// `monthlyAnomaly`), added to every day's residuals in that month, whose own
// share of the spread is scaled down to keep the whole: variable v's
// residuals are sqrt(1 - (L L')(v, v)) z[v] + (L u)[v]. (All 0 in station
// files written before: no anomalies.)
struct WeatherModel {
    std::array<WeatherVariable, kWeatherVariables> variables{};  // Tmax, Tmin, radiation
    WeatherMatrices a{};
    WeatherMatrices b{};
    std::array<WeatherMatrix, kMonths> monthlyAnomaly{};
    // The record had no radiation: it was estimated from the temperature range.
    bool radiationEstimated = false;
};

// A station's daily model: exactly one of the models, owning its parameters.
using DailyModel = std::variant<ClassicModel, MarkovModel>;

// The model's name as station files write it: "classic" or "markov".
const char* modelName(const DailyModel& model);

// Every model's name (modelName), in DailyModel's order: "classic", "markov".
// Never fails.
std::vector<std::string> modelNames();

// A model of the kind named `name` (one of modelNames()) with its defaults:
// a classic model without months or parameter file, a markov model as
// MarkovModel{} is; none for another name. Never fails.
std::optional<DailyModel> modelFromName(std::string_view name);

// Whether `model` holds its parameters itself (rather than reading them from
// a parameter file for each series). Never fails.
bool holdsParameters(const DailyModel& model);

// The parameter file of a classic model (read, to be read or written; may be
// empty); empty for every other model. Never fails.
std::filesystem::path parameterFile(const DailyModel& model);

}  // namespace rainseries
