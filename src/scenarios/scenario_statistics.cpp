#include "scenarios/scenario_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/calendar.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double ratio(double a, double b) { return b > 0.0 ? a / b : kNaN; }

// The 99th percentile of `values` (linear between order statistics); NaN for
// fewer than 100 values. Reorders `values`.
double percentile99(std::vector<float>& values) {
    if (values.size() < 100) return kNaN;
    const double h = 0.99 * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(h);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(low), values.end());
    const double a = values[low];
    const double b = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(low) + 1, values.end());
    return a + (h - static_cast<double>(low)) * (b - a);
}

}  // namespace

ScenarioStatistics scenarioStatistics(const float* days, std::size_t years) {
    ScenarioStatistics s;
    std::array<long, 12> wet{}, drySpells{}, wetSpells{}, dryDays{}, wetRunDays{};
    std::array<double, 12> amount{};
    std::array<std::vector<float>, 12> amounts;
    std::vector<double> annual(years, 0.0);
    int runMonth = -1;   // the month the current spell started in
    bool runWet = false;
    long runLength = 0;
    const auto endRun = [&] {
        if (runMonth < 0) return;
        const auto m = static_cast<std::size_t>(runMonth);
        (runWet ? wetSpells : drySpells)[m] += 1;
        (runWet ? wetRunDays : dryDays)[m] += runLength;
    };
    for (std::size_t y = 0; y < years; ++y) {
        for (int d = 0; d < kDaysPerYear; ++d) {
            const float v = days[y * kDaysPerYear + static_cast<std::size_t>(d)];
            const int month = kMonthOfDay[static_cast<std::size_t>(d)];
            const auto m = static_cast<std::size_t>(month);
            const bool isWet = v > 0.0f;
            if (isWet) {
                ++wet[m];
                amount[m] += v;
                amounts[m].push_back(v);
                annual[y] += v;
            }
            if (runMonth < 0 || isWet != runWet) {
                endRun();
                runMonth = month;
                runWet = isWet;
                runLength = 0;
            }
            ++runLength;
        }
    }
    endRun();
    for (std::size_t m = 0; m < 12; ++m) {
        const double monthDays = static_cast<double>(years) * kMonthLength[m];
        s.wetShare[m] = ratio(static_cast<double>(wet[m]), monthDays);
        s.drySpell[m] = ratio(static_cast<double>(dryDays[m]), static_cast<double>(drySpells[m]));
        s.wetSpell[m] = ratio(static_cast<double>(wetRunDays[m]), static_cast<double>(wetSpells[m]));
        s.wetMean[m] = ratio(amount[m], static_cast<double>(wet[m]));
        s.p99[m] = percentile99(amounts[m]);
        s.total[m] = ratio(amount[m], static_cast<double>(years));
    }
    double sum = 0.0, squares = 0.0;
    for (const double t : annual) sum += t;
    s.annualMean = ratio(sum, static_cast<double>(years));
    for (const double t : annual) squares += (t - s.annualMean) * (t - s.annualMean);
    s.annualCv = years > 1 ? std::sqrt(squares / static_cast<double>(years - 1)) / s.annualMean : kNaN;
    return s;
}

ScenarioStatistics scenarioStandardErrors(const float* days, std::size_t years) {
    constexpr std::size_t kBlocks = 40;
    using Monthly = std::array<double, 12> ScenarioStatistics::*;
    using Yearly = double ScenarioStatistics::*;
    static constexpr Monthly kMonthly[] = {
        &ScenarioStatistics::wetShare, &ScenarioStatistics::drySpell, &ScenarioStatistics::wetSpell,
        &ScenarioStatistics::wetMean,  &ScenarioStatistics::p99,      &ScenarioStatistics::total};
    static constexpr Yearly kYearly[] = {&ScenarioStatistics::annualMean,
                                         &ScenarioStatistics::annualCv};
    std::vector<ScenarioStatistics> blocks;
    if (years >= 2 * kBlocks) {
        const std::size_t blockYears = years / kBlocks;
        for (std::size_t b = 0; b < kBlocks; ++b)
            blocks.push_back(scenarioStatistics(days + b * blockYears * kDaysPerYear, blockYears));
    }
    // The standard error of the whole sample's value: the blocks' SD / sqrt(blocks).
    const auto standardError = [&](auto&& value) {
        double sum = 0.0, squares = 0.0;
        std::size_t n = 0;
        for (const ScenarioStatistics& b : blocks) {
            const double x = value(b);
            if (std::isnan(x)) continue;
            sum += x;
            squares += x * x;
            ++n;
        }
        if (n < 2) return kNaN;
        const double mean = sum / static_cast<double>(n);
        const double variance = std::max(
            0.0, (squares - static_cast<double>(n) * mean * mean) / static_cast<double>(n - 1));
        return std::sqrt(variance / static_cast<double>(n));
    };
    ScenarioStatistics se;
    for (const Monthly field : kMonthly)
        for (std::size_t m = 0; m < 12; ++m)
            (se.*field)[m] = standardError([&](const ScenarioStatistics& b) { return (b.*field)[m]; });
    for (const Yearly field : kYearly)
        se.*field = standardError([&](const ScenarioStatistics& b) { return b.*field; });
    return se;
}

}  // namespace rainseries
