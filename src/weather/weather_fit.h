// Fitting the weather beside the rain to a record's maximum and minimum
// temperature and radiation: harmonics of each variable's mean and SD on dry
// and on wet days, and the lag-1 autoregression of the standardised
// residuals for each month and pair of states of the day before and the day
// (A = C1 C0^-1, B B' = C0 - A C1', C0 the residuals' lag-0 correlations in
// each state and C1 their lag-1 correlations across each pair).
#pragma once

#include <string>

#include "rainseries/models.h"
#include "rainseries/record.h"

namespace rainseries {

struct WeatherFitResult {
    WeatherModel model;
    long days = 0;  // days with rain, Tmax, Tmin and radiation, the fit's days
    // How the radiation was had: "measured", or estimated from the
    // temperature range (Hargreaves-Samani, coefficient 0.16).
    std::string radiationSource;
};

// Fits the weather model to `record` (which has tmax and tmin, and srad or
// not: then estimated) at `latitude` and `elevation`; days with rain at or
// above `threshold` are wet. Throws Error (invalid) when fewer than two years
// of days have every value.
WeatherFitResult fitWeather(const DailyRecord& record, double threshold, double latitude,
                            double elevation);

}  // namespace rainseries
