// The distribution of the annual total implied by a parameter set, computed
// rather than simulated.
#pragma once

#include "fitting/class_shares.h"
#include "formats/parameter_file.h"

namespace rainseries {

// Distribution of the annual total (scale applied) implied by the parameters,
// computed on a grid of `step` mm: each month's daily distribution (dry mass,
// the continuous amounts from S(a), the mass at rainMax split between its two
// neighbouring grid points) raised to the month's number of days and multiplied
// over the months with a fast Fourier transform. Returns the class shares; sets
// `mean` and `cv` of the distribution. When the distribution cannot be held
// (its width is not a number, or tens of metres a year), every share, `mean`
// and `cv` are not-a-number.
ClassShares annualDistribution(const MonthlyParams& params, double scale, double& mean,
                               double& cv, double step = 0.5);

}  // namespace rainseries
