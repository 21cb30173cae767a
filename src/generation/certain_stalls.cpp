#include "generation/certain_stalls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text.h"
#include "core/calendar.h"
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
    if (stratified && station.classes.checksNothing()) return {};
    // Its counts always add up to the series' years; the capped rule's quotas
    // may not.
    long room = 0;
    for (const float share : station.classes.shares) room += classQuota(share, years);
    if (!stratified && room < years)
        return "the class table's shares sum to " + formatGeneral(station.classes.sum(), 4) +
               ", so its quotas take at most " + std::to_string(room) + " of the " +
               std::to_string(years) + " years of a series";
    // The first year that takes a class (or cannot be simulated) decides.
    const auto yearTotal = [](const float* row) {
        float total = 0.0f;
        for (std::size_t d = 0; d < kDaysPerYear; ++d) total += row[d];
        return total;
    };
    const std::vector<float> sample =
        candidateYears(model, station.scale, kReachSamples, kReachSeed, [&](const float* row) {
            const float total = yearTotal(row);
            return std::isnan(total) || annualClass(total) >= 0;
        });
    double sum = 0.0, squares = 0.0;
    for (std::size_t y = 0; y < sample.size(); y += kDaysPerYear) {
        const float total = yearTotal(sample.data() + y);
        if (std::isnan(total))
            return "a wet day of a simulated year drew " + std::to_string(kMaxRedraws) +
                   " amounts in a row above its month's limit: raise the markov limit, or set "
                   "it to 0 (none)";
        if (annualClass(total) >= 0) return {};
        sum += total;
        squares += static_cast<double>(total) * total;
    }
    // No year below 1000 mm among the sample: given up only when the totals'
    // spread puts such a year beyond kReachSds standard deviations below
    // their mean, a chance far below one in the stall bound's candidates; a
    // model that reaches one rarely may still fill its series.
    const double n = static_cast<double>(kReachSamples);
    const double mean = sum / n;
    const double sd = std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1.0)));
    if (mean - kReachSds * sd < 1000.0) return {};
    return "every one of " + std::to_string(kReachSamples) +
           " years simulated from the parameters totals 1000 mm or more, which no class holds";
}

}  // namespace rainseries
