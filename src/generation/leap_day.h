// The rain of 29 February: the models' years have 365 days, so a series
// written on the real calendar draws the leap day of each leap year from
// February's own parameters, after the two days before it, from a stream of
// its own (the 365 days of every year stay what they are).
#pragma once

#include <cstdint>

#include "rainseries/models.h"
#include "rainseries/random.h"

namespace rainseries {

// The seed of the leap days' stream of series `index` of a run seeded `seed`
// (derivedStreamSeed with its own tag). Never fails.
std::uint64_t leapDayStreamSeed(std::uint64_t seed, int index);

// 29 February after 27 and 28 February (`before` and `last`, mm as written),
// for `model` with its parameters ready and the station's `scale`; a
// transient markov model takes its parameters of year `year` (0 ...) of
// `years`. The classic model: wet with February's pWet, the amount as its
// other days draw theirs. The markov model: wet with February's chance after
// the day before (and the day before that, second order), without the year
// and month factors, which belong to the 365-day year; the amount the
// threshold plus February's variate, drawn again while above February's
// limit (the limit after kMaxRedraws draws). Never fails.
float leapDayRain(const DailyModel& model, float scale, float before, float last, int year,
                  int years, RandomStream& stream);

}  // namespace rainseries
