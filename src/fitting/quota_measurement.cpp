/*
 * Estimates how many candidate years the class quotas cost per accepted year, by running
 * acceptYears on seeded streams and by comparing the table's shares with the generated ones.
 * measureCandidates takes the cheap ratio first, to avoid runs that would last too long, and then
 * averages runs of a short and a long series.
 */
#include "fitting/quota_measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/calendar.h"
#include "generation/quotas.h"
#include "core/random.h"
#include "generation/series_generator.h"

namespace rainseries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

std::uint64_t seriesCandidates(const MonthlyParams& params, float scale,
                               const ClassTable& table, int length, std::uint64_t seed,
                               std::uint64_t limit) {
    QuotaCounter quotas(table, length);
    RandomStream st;
    st.seed(seed);
    std::vector<float> rows(static_cast<std::size_t>(length) * kDaysPerYear);
    const FillResult fill = acceptYears(params, scale, quotas, rows.data(), st, limit);
    // 0 marks a stalled run, and measureCandidates relies on it to tell a stall from a count.
    return fill.stalled ? 0 : fill.candidates;
}

double longRunCandidates(const ClassTable& table, const ClassShares& shares) {
    // With shares[10] = 0.2, an accepted year takes 1 / 0.8 = 1.25 candidates.
    if (table.checksNothing()) return shares[10] < 1.0 ? 1.0 / (1.0 - shares[10]) : kInf;
    double worst = 0.0;
    for (std::size_t c = 0; c < 10; ++c) {
        const double t = table.shares[c];
        if (!(t > 0.0)) continue;
        if (shares[c] > 0.0) {
            // The scarcest class decides: a quota share of 0.1 against a generated share of 0.02
            // needs 5 candidates per accepted year, however easily the others fill.
            worst = std::max(worst, t / shares[c]);
        } else {
            worst = kInf;
        }
        if (std::isinf(worst)) break;
    }
    return worst;
}

CandidateMeasurement measureCandidates(const MonthlyParams& params, float scale,
                                       const ClassTable& table, const ClassShares& shares,
                                       std::uint64_t seed) {
    constexpr std::uint64_t kRuns = 10;
    constexpr std::uint64_t kStallLimit = 10'000'000ULL;
    CandidateMeasurement measured;
    // Written as a negated <= so that infinity and NaN both end here.
    if (!(longRunCandidates(table, shares) <= kMeasurableLongRun)) return measured;
    for (const int length : {30, 1000}) {
        double sum = 0.0;
        bool filled = true;
        for (std::uint64_t s = 1; s <= kRuns && filled; ++s) {
            const std::uint64_t n =
                seriesCandidates(params, scale, table, length, seed + s, kStallLimit);
            // A stall ends the loop, and the sum gathered so far is then not used.
            filled = n > 0;
            sum += static_cast<double>(n);
        }
        measured.lengths.push_back(length);
        // Ten runs of 30 years that took 600 candidates together give 600 / 10 / 30 = 2 per year.
        measured.perYear.push_back(filled ? sum / static_cast<double>(kRuns) / length : 0.0);
    }
    return measured;
}

}  // namespace rainseries
