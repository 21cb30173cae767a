// The statistics a scenario changes, measured on simulated years: per month
// the wet-day share, the mean dry and wet spell, the mean wet-day amount, its
// 99th percentile and the mean total; for the year the mean total and the CV
// of annual totals.
#pragma once

#include <array>
#include <cstddef>

namespace rainseries {

struct ScenarioStatistics {
    std::array<double, 12> wetShare{};  // wet days / days
    std::array<double, 12> drySpell{};  // mean length of the dry spells starting in the month, days
    std::array<double, 12> wetSpell{};  // the same for wet spells
    std::array<double, 12> wetMean{};   // mean amount of a wet day, mm
    std::array<double, 12> p99{};       // 99th percentile of wet-day amounts, mm; NaN below 100 wet days
    std::array<double, 12> total{};     // mean monthly total, mm
    double annualMean = 0.0;            // mean annual total, mm
    double annualCv = 0.0;              // CV of annual totals
};

// The statistics of `years` consecutive years of daily values (years x 365, a
// day wet when above 0), read as one series: a spell runs on across months and
// years and counts in the month it starts. A statistic without a day to
// measure (a month without wet days) is not a number. Never fails.
ScenarioStatistics scenarioStatistics(const float* days, std::size_t years);

// Standard errors of the statistics of `years` years by batch means: the
// spread of the statistics of 40 blocks of consecutive years, divided by
// sqrt(40). Needs at least 80 years; fewer give not-a-number throughout.
ScenarioStatistics scenarioStandardErrors(const float* days, std::size_t years);

}  // namespace rainseries
