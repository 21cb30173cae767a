// What the tests of a record's quality share: a flag made from its days and
// evidence, and the words of the evidence.
#pragma once

#include <cstddef>
#include <string>

#include "rainseries/quality.h"

namespace rainseries {

// The flag of `issue` for the days first ... last of `r`, naming their months.
QualityFlag makeFlag(const DailyRecord& r, QualityIssue issue, std::size_t first, std::size_t last,
                     double chance, std::string evidence);

// A chance for people: two significant digits.
std::string chanceText(double p);

// "1 day", "3 days".
std::string countText(long n, const char* one, const char* many);

// "below 0.01 shared by 42503 days": the level of an issue's tests.
std::string sharedLevel(double level, long tests, const char* what);

}  // namespace rainseries
