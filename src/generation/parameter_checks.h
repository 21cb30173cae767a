// Checks of a parameter file's values that the reader lets pass: values that
// the generator takes but that cannot be meant, and a model that sends years
// beyond the classes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/diagnostics.h"
#include "formats/parameter_file.h"

namespace rainseries {

// Warns on `warnings`, naming `file`, the month and the field, for each month
// whose pWet lies outside [0, 1], whose rainMax is not above 0, or whose rate
// has a normal distribution with more than half its mass below 0 (rateMean
// below 0). Returns the number of warnings given. Never fails.
int warnImplausibleParams(const MonthlyParams& months, const std::filesystem::path& file,
                          Diagnostics& warnings);

// The share of `samples` years generated from `months` with `scale` (on a
// stream of its own, seeded with `seed`) whose total is 1000 mm or more: years
// that no class holds and the generator never accepts. 0 when `samples` is 0
// or less. Never fails.
double shareOfYearsBeyondClasses(const MonthlyParams& months, float scale, int samples,
                                 std::uint64_t seed);

// Candidate years that warnYearsBeyondClasses samples when the share cannot be
// computed, and the share of years beyond the classes above which it warns.
inline constexpr int kBeyondSamples = 4000;
inline constexpr double kBeyondWarning = 0.01;

// Warns on `warnings` when the model of `months` with `scale` sends more than
// kBeyondWarning of its years to 1000 mm or more: the message gives the share,
// the station's `code` (left out when empty) and the parameter file `file`, and
// says that the series' mean annual totals fall below the model's. The share
// is shareOfYearsAtLeast's, or where that has none (parameters not finite)
// shareOfYearsBeyondClasses of kBeyondSamples years, seed 1. Returns the
// share. Never fails.
double warnYearsBeyondClasses(const MonthlyParams& months, float scale, std::string_view code,
                              const std::filesystem::path& file, Diagnostics& warnings);

}  // namespace rainseries
