#include "fitting/daily_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/calendar.h"

namespace rainseries {

namespace {

struct MeanSd {
    double mean = 0.0;
    double sd = 0.0;
};

MeanSd meanSd(const std::vector<double>& v) {
    MeanSd r;
    if (v.empty()) return r;
    double sum = 0.0;
    for (const double x : v) sum += x;
    r.mean = sum / static_cast<double>(v.size());
    if (v.size() < 2) return r;
    double ss = 0.0;
    for (const double x : v) ss += (x - r.mean) * (x - r.mean);
    r.sd = std::sqrt(ss / static_cast<double>(v.size() - 1));
    return r;
}

// The lag-1 correlation of wet days per month from one month to the next in
// the same year: the counts standardised per calendar month (mean and SD over
// the years), the products of consecutive months averaged over the pairs.
double monthToMonthCorrelation(const std::vector<std::array<int, 12>>& counts) {
    if (counts.size() < 2) return 0.0;
    std::array<MeanSd, 12> month;
    for (std::size_t m = 0; m < 12; ++m) {
        std::vector<double> v;
        v.reserve(counts.size());
        for (const auto& c : counts) v.push_back(c[m]);
        month[m] = meanSd(v);
    }
    double sum = 0.0;
    long n = 0;
    for (const auto& c : counts)
        for (std::size_t m = 0; m + 1 < 12; ++m) {
            if (!(month[m].sd > 0.0 && month[m + 1].sd > 0.0)) continue;
            sum += (c[m] - month[m].mean) / month[m].sd *
                   ((c[m + 1] - month[m + 1].mean) / month[m + 1].sd);
            ++n;
        }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

}  // namespace

DailyStatistics dailyStatistics(const std::vector<double>& values, std::size_t years,
                                double threshold, const std::vector<int>& yearLabels) {
    DailyStatistics s;
    long pairs[2] = {0, 0}, wetAfter[2] = {0, 0};
    long spells[2] = {0, 0}, spellDays[2] = {0, 0};
    std::vector<double> wetDays, totals, longest, maxima, amounts;
    std::vector<std::array<int, 12>> monthWetDays;
    std::vector<bool> followsPrevious;  // of each complete year: the year before is complete and next to it
    bool lastComplete = false;
    int previous = -1;  // state of the day before: -1 missing
    for (std::size_t y = 0; y < years; ++y) {
        bool complete = true;
        int wetCount = 0, run = 0, longestRun = 0;
        std::array<int, 12> monthWet{};
        double total = 0.0, maximum = 0.0;
        int spellState = -1, spellLength = 0;
        auto endSpell = [&] {
            if (spellState >= 0) {
                ++spells[spellState];
                spellDays[spellState] += spellLength;
            }
            spellState = -1;
            spellLength = 0;
        };
        for (int k = 0; k < kDaysPerYear; ++k) {
            const double v = values[y * kDaysPerYear + static_cast<std::size_t>(k)];
            if (std::isnan(v)) {
                complete = false;
                previous = -1;
                endSpell();
                run = 0;
                continue;
            }
            const int state = v >= threshold ? 1 : 0;
            if (previous >= 0) {
                ++pairs[previous];
                wetAfter[previous] += state;
            }
            previous = state;
            if (state != spellState) endSpell();
            spellState = state;
            ++spellLength;
            total += v;
            if (state == 1) {
                ++wetCount;
                ++monthWet[static_cast<std::size_t>(kMonthOfDay[static_cast<std::size_t>(k)])];
                amounts.push_back(v);
                maximum = std::max(maximum, v);
                run = 0;
            } else {
                longestRun = std::max(longestRun, ++run);
            }
        }
        endSpell();
        const bool adjacent =
            y > 0 && (yearLabels.size() != years || yearLabels[y] == yearLabels[y - 1] + 1);
        const bool follows = lastComplete && adjacent;
        lastComplete = complete;
        if (!complete) continue;
        followsPrevious.push_back(follows);
        wetDays.push_back(wetCount);
        totals.push_back(total);
        longest.push_back(longestRun);
        maxima.push_back(maximum);
        monthWetDays.push_back(monthWet);
    }
    if (pairs[1] > 0) s.pWetWet = static_cast<double>(wetAfter[1]) / static_cast<double>(pairs[1]);
    if (pairs[0] > 0) s.pWetDry = static_cast<double>(wetAfter[0]) / static_cast<double>(pairs[0]);
    if (spells[0] > 0) s.meanDrySpell = static_cast<double>(spellDays[0]) / static_cast<double>(spells[0]);
    if (spells[1] > 0) s.meanWetSpell = static_cast<double>(spellDays[1]) / static_cast<double>(spells[1]);
    s.completeYears = static_cast<int>(wetDays.size());
    s.longestDrySpell = meanSd(longest).mean;
    const MeanSd w = meanSd(wetDays);
    s.wetDaysMean = w.mean;
    s.wetDaysSd = w.sd;
    const MeanSd t = meanSd(totals);
    s.totalMean = t.mean;
    s.totalCv = t.mean > 0.0 ? t.sd / t.mean : 0.0;
    double squares = 0.0, lagged = 0.0;
    long lagPairs = 0;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        squares += (totals[i] - t.mean) * (totals[i] - t.mean);
        if (i > 0 && followsPrevious[i]) {
            lagged += (totals[i - 1] - t.mean) * (totals[i] - t.mean);
            ++lagPairs;
        }
    }
    if (lagPairs >= 2 && squares > 0.0)
        s.totalLag1 = (lagged / static_cast<double>(lagPairs)) /
                      (squares / static_cast<double>(totals.size()));
    s.monthWetCorrelation = monthToMonthCorrelation(monthWetDays);
    if (!amounts.empty()) {
        std::sort(amounts.begin(), amounts.end());
        const double h = 0.95 * static_cast<double>(amounts.size() - 1);
        const auto lo = static_cast<std::size_t>(h);
        const std::size_t hi = std::min(lo + 1, amounts.size() - 1);
        s.wetP95 = amounts[lo] + (h - static_cast<double>(lo)) * (amounts[hi] - amounts[lo]);
        double all = 0.0, above = 0.0;
        for (const double a : amounts) {
            all += a;
            if (a > s.wetP95) above += a;
        }
        s.shareAboveP95 = all > 0.0 ? above / all : 0.0;
    }
    // Gumbel by moments: beta = sd sqrt(6) / pi, mu = mean - 0.5772 beta;
    // x_T = mu - beta ln(-ln(1 - 1/T)).
    const MeanSd mx = meanSd(maxima);
    if (maxima.size() >= 2) {
        const double pi = 3.14159265358979323846;
        const double beta = mx.sd * std::sqrt(6.0) / pi;
        const double mu = mx.mean - 0.5772156649015329 * beta;
        const auto level = [&](double period) { return mu - beta * std::log(-std::log(1.0 - 1.0 / period)); };
        s.returnLevel5 = level(5.0);
        s.returnLevel20 = level(20.0);
        s.returnLevel50 = level(50.0);
    }
    return s;
}

}  // namespace rainseries
