// Whether a weather model's residuals keep their spread from day to day:
// a station file whose steps make them grow generates temperatures and
// radiation far beyond any record's.
#pragma once

#include <string>

#include "rainseries/models.h"

namespace rainseries {

// Why the residuals of `model` grow, for people ("in October on wet days in a
// row: their SD comes to 3.1e+05 in a month of such days, where it stays near
// 1"), or empty when they keep their spread. Each month's steps are followed
// from no spread for 31 dry days in a row, wet days in a row, and dry and wet
// days by turns (the covariance P = A P A' + B B'); a residual whose SD comes
// above 2 grows, and the month and days where it grows most are told. Never
// fails.
std::string residualGrowth(const WeatherModel& model);

}  // namespace rainseries
