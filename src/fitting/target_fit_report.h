// The report of a derivation from normals and a target table.
#pragma once

#include <cstdint>
#include <string>

#include "fitting/quota_measurement.h"
#include "fitting/simulated_years.h"
#include "fitting/target_fit.h"

namespace rainseries {

// The report of a derivation: the level, spread and bound factors, per class
// the target share, the computed share and the share among `simulated`
// unconditioned candidate years (`simulatedYears` of them, stream seed
// `seed`), the means and coefficients of variation, and the candidates per
// accepted year under the quotas: the long-run figure from the simulated
// shares and the measured averages in `measured` (none when it is empty).
// Never fails.
std::string deriveReport(const DeriveTarget& target, const DeriveResult& result,
                         const SimulatedYears& simulated, long simulatedYears, std::uint64_t seed,
                         const CandidateMeasurement& measured);

}  // namespace rainseries
