#include "generation/certain_stalls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/text.h"
#include "generation/calendar.h"
#include "generation/daily_model.h"
#include "generation/markov_model.h"
#include "generation/quotas.h"

namespace rainseries {

namespace {

// The seed of the years that look whether a model reaches a class: fixed, so
// that the answer is the same every run.
constexpr std::uint64_t kReachSeed = 1;

}  // namespace

std::string certainStall(const Station& station, const DailyModel& model, int years) {
    const bool stratified = station.quota == QuotaRule::stratified;
    // The stratified rule without a class table takes every year.
    if (stratified && (station.classes.checksNothing() || !(station.classes.sum() > 0.0)))
        return {};
    // Its counts always add up to the series' years; the capped rule's quotas
    // may not.
    long room = 0;
    for (const float share : station.classes.shares) room += classQuota(share, years);
    if (!stratified && room < years)
        return "the class table's shares sum to " + formatGeneral(station.classes.sum(), 4) +
               ", so its quotas take at most " + std::to_string(room) + " of the " +
               std::to_string(years) + " years of a series";
    // The classes a series has room for: a quota above 0 (the capped rule) or
    // a share above 0 (the stratified rule draws counts from the shares).
    std::array<bool, kClassCount> open{};
    std::string openList;
    for (int c = 0; c < kClassCount; ++c) {
        const float share = station.classes.shares[static_cast<std::size_t>(c)];
        open[static_cast<std::size_t>(c)] = stratified ? share > 0.0f : classQuota(share, years) > 0;
        if (open[static_cast<std::size_t>(c)])
            openList += (openList.empty() ? "" : ", ") + classLabel(c);
    }
    const std::vector<float> sample = candidateYears(model, station.scale, kReachSamples, kReachSeed);
    bool belowThousand = false;
    float lowest = std::numeric_limits<float>::infinity(), highest = 0.0f;
    for (std::size_t y = 0; y < sample.size(); y += kDaysPerYear) {
        float total = 0.0f;
        for (std::size_t d = 0; d < kDaysPerYear; ++d) total += sample[y + d];
        if (std::isnan(total))
            return "a wet day of a simulated year drew " + std::to_string(kMaxRedraws) +
                   " amounts in a row above its month's limit: raise the markov limit, or set "
                   "it to 0 (none)";
        const int c = annualClass(total);
        if (c >= 0 && open[static_cast<std::size_t>(c)]) return {};
        belowThousand = belowThousand || c >= 0;
        lowest = std::min(lowest, total);
        highest = std::max(highest, total);
    }
    if (!belowThousand)
        return "every one of " + std::to_string(kReachSamples) +
               " years simulated from the parameters totals 1000 mm or more, which no class holds";
    return "none of " + std::to_string(kReachSamples) +
           " years simulated from the parameters falls in a class the table has room for (" +
           openList + "): they total " + formatGeneral(lowest, 4) + " to " +
           formatGeneral(highest, 4) + " mm";
}

}  // namespace rainseries
