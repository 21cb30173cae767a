// The chance that a year of the program's own model totals at least a given
// amount, computed from the model's parameters without simulating a year.
#pragma once

#include <optional>

#include "rainseries/models.h"

namespace rainseries {

// The chance that a candidate year generated from `months` with `scale`
// totals `total` mm or more, by the saddlepoint approximation of Lugannani and
// Rice for the sum of the year's independent days. A wet day's amount
// min(E / rate, rainMax) (E exponential, the rate normal, 0 when not above 0)
// enters through its distribution in closed form; the 15-bit granularity of
// the draws is left out. Its error is about a percent of the chance, far below
// that of a few thousand simulated years. Empty when a rate parameter is not
// finite, rainMax is infinite, `scale` is negative or not finite, or
// `total` is not above 0. Never fails.
std::optional<double> shareOfYearsAtLeast(const MonthlyParams& months, float scale, double total);

}  // namespace rainseries
