// What differs between the daily models where a run meets them: their
// parameters made ready for a series, and the warnings on them. Each is one
// dispatch on the model's type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "formats/parameter_file.h"
#include "rainseries/models.h"
#include "rainseries/station.h"

namespace rainseries {

// Makes `model`'s parameters ready for generating: a classic model without
// months held reads them from its parameter file (readMonthParams: notOpened
// or malformed with `problem`); every other model is ready as it is.
ParamStatus loadParameters(DailyModel& model, std::string& problem);

// The parameter file that a classic model without months held reads; empty
// for every other model. Never fails.
std::filesystem::path parameterFileToRead(const DailyModel& model);


// Whether the years of a series of `model` are written in the order they were
// generated (a markov model whose year factor is correlated from year to
// year) rather than shuffled. Never fails.
bool keepsYearOrder(const DailyModel& model);

// Why `station` cannot be run as it is, or empty: a markov model whose limits
// are out of reach of its amounts (unreachableLimit), or whose years
// keep their order (yearRho > 0) with a class table, or under the capped rule
// (which rejects years of 1000 mm or more), whose accept loop would reject
// years and so break that order. Never fails.
std::string whyNotRunnable(const Station& station);
// `years` candidate years of `model` (parameters ready: loadParameters) with
// the station's `scale`, simulated from a stream of their own seeded with
// `seed` (no class table, no shuffle): years x 365 values. With `enough`,
// the sample ends early, after the first year (its 365 values) for which it
// returns true; the years before are those of the whole sample. Never fails.
std::vector<float> candidateYears(const DailyModel& model, float scale, long years,
                                  std::uint64_t seed,
                                  const std::function<bool(const float*)>& enough = {});

// Warns on `warnings` of a classic model's parameters that cannot be meant
// and of a model that sends more than 1% of its years beyond the classes
// (parameter_checks.h), naming the parameter file as `fileName`; a parameter
// file that cannot be read is left to the run to report. The markov model's
// parameters are checked when its station file is read: nothing is said here.
void warnAboutParameters(const Station& station, const std::filesystem::path& fileName,
                         Diagnostics& warnings);

}  // namespace rainseries
