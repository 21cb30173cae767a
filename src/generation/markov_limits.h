// Limits of the markov model that its amounts cannot meet: a limit so close
// above the threshold that a wet day would draw its amount again and again.
#pragma once

#include <string>

#include "rainseries/models.h"

namespace rainseries {

// Amounts drawn per month to see whether its limit is within reach, and how
// many of them must fall at or below it.
inline constexpr int kLimitDraws = 10'000;
inline constexpr int kLimitReached = 10;

// Why `model`'s limits are out of reach of its amounts, or empty: for the
// first month with a limit and a chance of rain, fewer than kLimitReached of
// kLimitDraws amounts (threshold plus variate, the year factor 1, from a
// stream of their own with a fixed seed, so the answer is the same every time)
// are at or below the limit. Never fails.
std::string unreachableLimit(const MarkovModel& model);

}  // namespace rainseries
