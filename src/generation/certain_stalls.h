// Series that can never be filled, known before the first candidate year: a
// class table whose quotas cannot hold a series' years, and a model whose
// years all total 1000 mm or more, which no class holds.
#pragma once

#include <string>

#include "rainseries/models.h"
#include "rainseries/station.h"

namespace rainseries {

// Candidate years simulated to see whether a model reaches any class, and how
// many standard deviations of their totals must lie between their mean and
// 1000 mm when none is below it.
inline constexpr long kReachSamples = 1000;
inline constexpr double kReachSds = 8.0;

// Why a series of `years` years of `station` with `model` (its parameters
// ready) can never be filled, or empty when it may be: the table's quotas take
// fewer than `years` years in all, or none of kReachSamples years simulated
// from the model (on a stream of its own, so the run's stream is untouched)
// totals less than 1000 mm and their mean lies more than kReachSds standard
// deviations above 1000 mm. Never fails.
std::string certainStall(const Station& station, const DailyModel& model, int years);

}  // namespace rainseries
