// Shares of annual totals by class, as the fitting computes and measures them.
#pragma once

#include <vector>

namespace rainseries {

// Probabilities of the ten 100-mm classes of annual totals and, at [10], of
// totals of 1000 mm or more.
using ClassShares = std::vector<double>;

}  // namespace rainseries
