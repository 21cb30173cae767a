#include "checking/observed_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/calendar.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kDays = kDaysPerYear;

std::vector<ObservedStatisticInfo> makeStatistics() {
    std::vector<ObservedStatisticInfo> s(kObsStatistics);
    for (int m = 0; m < 12; ++m) {
        const auto i = static_cast<std::size_t>(m);
        s[kObsMonthTotal + i] = {monthAbbreviation(m) + " mean total", "mm",
                                 ObservedGroup::monthly, true};
        s[kObsMonthWet + i] = {monthAbbreviation(m) + " wet days", "days", ObservedGroup::monthly,
                               true};
        s[kObsMonthAmount + i] = {monthAbbreviation(m) + " mean wet-day amount", "mm",
                                  ObservedGroup::monthly, false};
    }
    s[kObsAnnualMean] = {"annual total: mean", "mm", ObservedGroup::annual, false};
    s[kObsAnnualSd] = {"annual total: SD", "mm", ObservedGroup::annual, false};
    s[kObsAnnualCv] = {"annual total: CV", "", ObservedGroup::annual, false};
    s[kObsAnnualLag1] = {"annual total: lag-1 autocorrelation", "", ObservedGroup::annual, false};
    s[kObsDryYears] = {"share of dry years (< 70% of mean)", "", ObservedGroup::annual, false};
    s[kObsWetDaysSd] = {"wet days per year: SD", "days", ObservedGroup::annual, false};
    const char* kinds[2] = {"dry", "wet"};
    const char* periods[2] = {"year", "season"};
    const char* measures[4] = {"mean length", "90th percentile", "longest per year (mean)",
                               "longest in record"};
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t p = 0; p < 2; ++p)
            for (std::size_t q = 0; q < 4; ++q)
                s[obsSpell(k, p, q)] = {std::string(kinds[k]) + " spells, " + periods[p] + ": " +
                                            measures[q],
                                        "days", ObservedGroup::spells, false};
    s[kObsWetAfterWet] = {"P(wet after wet)", "", ObservedGroup::persistence, false};
    s[kObsWetAfterDry] = {"P(wet after dry)", "", ObservedGroup::persistence, false};
    s[kObsMaxMedian] = {"annual maximum: median", "mm", ObservedGroup::extremes, false};
    s[kObsReturn20] = {"annual maximum: 20-year level", "mm", ObservedGroup::extremes, false};
    s[kObsReturn50] = {"annual maximum: 50-year level", "mm", ObservedGroup::extremes, false};
    s[kObsWetP95] = {"wet-day amount: 95th percentile", "mm", ObservedGroup::extremes, false};
    s[kObsShareAboveP95] = {"share of rain above the 95th percentile", "",
                            ObservedGroup::extremes, false};
    s[kObsReturn5] = {"annual maximum: 5-year level", "mm", ObservedGroup::extremes, false};
    s[kObsDecadeSd] = {"annual total: SD of 10-year means", "mm", ObservedGroup::annual, false};
    s[kObsBelowMedianRun] = {"longest run of years below the median", "years",
                             ObservedGroup::annual, false};
    s[kObsSeasonDryMean] = {"dry spells within the season, cut at its edges: mean length", "days",
                            ObservedGroup::spells, false};
    s[kObsSeasonDryLongest] = {"dry spells within the season, cut at its edges: longest per season (mean)",
                               "days", ObservedGroup::spells, false};
    s[kObsSeasonWetCorrelation] = {"wet days from month to month within the season: correlation", "",
                                   ObservedGroup::persistence, false};
    return s;
}

double mean(const std::vector<double>& x) {
    if (x.empty()) return kNaN;
    double sum = 0.0;
    for (double v : x) sum += v;
    return sum / static_cast<double>(x.size());
}

double sampleSd(const std::vector<double>& x) {
    if (x.size() < 2) return kNaN;
    const double m = mean(x);
    double sq = 0.0;
    for (double v : x) sq += (v - m) * (v - m);
    return std::sqrt(sq / static_cast<double>(x.size() - 1));
}

double ratio(double a, double b) { return b > 0.0 ? a / b : kNaN; }

// Spells of one kind: their lengths, and the longest starting in each year.
struct SpellSet {
    std::vector<double> lengths;
    std::vector<int> longestPerYear;
};

bool inSeason(int month, int seasonStart) { return ((month - seasonStart + 12) % 12) < 4; }

// The rows that relate years to one another, within each series (see the header).
void yearRelatingRows(const double* values, std::size_t years, double threshold, int seasonStart,
                      const std::vector<bool>& seriesStarts, std::array<double, kObsStatistics>& v) {
    const auto startsSeries = [&](std::size_t y) {
        return y == 0 || (y < seriesStarts.size() && seriesStarts[y]);
    };
    std::vector<double> total(years, 0.0);
    std::vector<bool> complete(years, true);
    for (std::size_t y = 0; y < years; ++y)
        for (std::size_t d = 0; d < kDays; ++d) {
            const double x = values[y * kDays + d];
            if (std::isnan(x))
                complete[y] = false;
            else
                total[y] += x;
        }
    // Means of ten complete years in a row.
    std::vector<double> decades;
    constexpr std::size_t kDecade = 10;
    for (std::size_t y = 0; y + kDecade <= years; ++y) {
        bool whole = true;
        double sum = 0.0;
        for (std::size_t i = y; i < y + kDecade && whole; ++i) {
            whole = complete[i] && (i == y || !startsSeries(i));
            sum += total[i];
        }
        if (whole) decades.push_back(sum / kDecade);
    }
    v[kObsDecadeSd] = sampleSd(decades);
    // Runs of complete years below the median.
    std::vector<double> totals;
    for (std::size_t y = 0; y < years; ++y)
        if (complete[y]) totals.push_back(total[y]);
    std::sort(totals.begin(), totals.end());
    if (!totals.empty()) {
        const double median = quantileSorted(totals, 0.5);
        int run = 0, longest = 0;
        for (std::size_t y = 0; y < years; ++y) {
            if (startsSeries(y) || !complete[y]) run = 0;
            if (complete[y] && total[y] < median) longest = std::max(longest, ++run);
            else run = 0;
        }
        v[kObsBelowMedianRun] = longest;
    }
    // The season day by day: cut dry spells, and whole seasons.
    int seasonDays = 0;
    for (int i = 0; i < 4; ++i) seasonDays += kMonthLength[(seasonStart + i) % 12];
    std::vector<double> cut, longestPerSeason;
    std::vector<std::array<double, 4>> seasonWet;
    int dryRun = 0, seen = 0, longestHere = 0;
    bool wholeHere = true;
    std::array<double, 4> wetHere{};
    const auto endRun = [&] {
        if (dryRun > 0) {
            cut.push_back(dryRun);
            longestHere = std::max(longestHere, dryRun);
        }
        dryRun = 0;
    };
    const auto endSeason = [&] {
        endRun();
        if (seen == seasonDays && wholeHere) {
            longestPerSeason.push_back(longestHere);
            seasonWet.push_back(wetHere);
        }
        seen = 0;
        longestHere = 0;
        wholeHere = true;
        wetHere = {};
    };
    for (std::size_t y = 0; y < years; ++y)
        for (std::size_t d = 0; d < kDays; ++d) {
            if (d == 0 && startsSeries(y)) endSeason();
            const int m = kMonthOfDay[d];
            if (!inSeason(m, seasonStart)) {
                if (seen > 0) endSeason();
                continue;
            }
            ++seen;
            const double x = values[y * kDays + d];
            if (std::isnan(x)) {
                wholeHere = false;
                endRun();
                continue;
            }
            if (x >= threshold) {
                endRun();
                wetHere[static_cast<std::size_t>((m - seasonStart + 12) % 12)] += 1.0;
            } else {
                ++dryRun;
            }
        }
    endSeason();
    v[kObsSeasonDryMean] = mean(cut);
    v[kObsSeasonDryLongest] = mean(longestPerSeason);
    if (seasonWet.size() >= 2) {
        std::array<double, 4> mu{}, sd{};
        for (std::size_t k = 0; k < 4; ++k) {
            std::vector<double> column(seasonWet.size());
            for (std::size_t i = 0; i < seasonWet.size(); ++i) column[i] = seasonWet[i][k];
            mu[k] = mean(column);
            sd[k] = sampleSd(column);
        }
        double products = 0.0;
        long pairs = 0;
        for (const auto& w : seasonWet)
            for (std::size_t k = 0; k + 1 < 4; ++k) {
                if (!(sd[k] > 0.0 && sd[k + 1] > 0.0)) continue;
                products += (w[k] - mu[k]) / sd[k] * ((w[k + 1] - mu[k + 1]) / sd[k + 1]);
                ++pairs;
            }
        if (pairs > 0) v[kObsSeasonWetCorrelation] = products / static_cast<double>(pairs);
    }
}

}  // namespace

const std::vector<ObservedStatisticInfo>& observedStatistics() {
    static const std::vector<ObservedStatisticInfo> statistics = makeStatistics();
    return statistics;
}

std::string monthAbbreviation(int m) { return std::string(kMonthNames[m], 3); }

std::string seasonLabel(int seasonStart) {
    return monthAbbreviation(seasonStart) + "-" + monthAbbreviation((seasonStart + 3) % 12);
}

int wettestSeasonStart(const std::array<double, 12>& monthlyTotals) {
    int best = 0;
    double bestSum = -std::numeric_limits<double>::infinity();
    for (int s = 0; s < 12; ++s) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) sum += monthlyTotals[static_cast<std::size_t>((s + i) % 12)];
        if (sum > bestSum) {
            bestSum = sum;
            best = s;
        }
    }
    return best;
}

double quantileSorted(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return kNaN;
    const double h = p * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

double lengthQuantile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return kNaN;
    const double wanted = p * static_cast<double>(sorted.size());
    std::size_t below = 0;
    while (below < sorted.size()) {
        std::size_t end = below;
        while (end < sorted.size() && sorted[end] == sorted[below]) ++end;
        if (static_cast<double>(end) >= wanted)
            return sorted[below] - 0.5 +
                   (wanted - static_cast<double>(below)) / static_cast<double>(end - below);
        below = end;
    }
    return sorted.back() + 0.5;
}

SampleStatistics sampleStatistics(const double* values, std::size_t years, double threshold,
                                  int seasonStart, const std::vector<bool>& seriesStarts) {
    SampleStatistics out;
    out.value.fill(kNaN);
    std::array<double, 12> sum{}, wetSum{};
    std::array<long, 12> observed{}, wet{};
    std::vector<double> wetAmounts;
    std::vector<double> totals, wetPerYear, maxima;
    std::vector<int> complete(years, 0);
    std::vector<double> yearTotal(years, 0.0);
    long pairs[2] = {0, 0}, wetNext[2] = {0, 0};  // [first day wet]
    // Spells: [kind][period], kind 0 dry, 1 wet; period 0 year, 1 season.
    SpellSet spells[2][2];
    for (auto& k : spells)
        for (auto& p : k) p.longestPerYear.assign(years, -1);  // -1: no observed day
    int runKind = -1, runLength = 0, runMonth = 0;
    std::size_t runYear = 0;
    auto endRun = [&] {
        if (runKind < 0) return;
        const auto k = static_cast<std::size_t>(runKind);
        for (int p = 0; p < 2; ++p) {
            if (p == 1 && !inSeason(runMonth, seasonStart)) continue;
            SpellSet& set = spells[k][static_cast<std::size_t>(p)];
            set.lengths.push_back(runLength);
            set.longestPerYear[runYear] = std::max(set.longestPerYear[runYear], runLength);
        }
        runKind = -1;
    };
    bool previousObserved = false, previousWet = false;
    const auto startsSeries = [&](std::size_t y) {
        return y > 0 && y < seriesStarts.size() && seriesStarts[y];
    };
    for (std::size_t y = 0; y < years; ++y) {
        if (startsSeries(y)) {
            endRun();
            previousObserved = false;
        }
        bool whole = true;
        double total = 0.0, largest = 0.0;
        long wetDays = 0;
        for (int d = 0; d < kDaysPerYear; ++d) {
            const double v = values[y * kDays + static_cast<std::size_t>(d)];
            const int m = kMonthOfDay[static_cast<std::size_t>(d)];
            const auto mi = static_cast<std::size_t>(m);
            if (std::isnan(v)) {
                whole = false;
                endRun();
                previousObserved = false;
                continue;
            }
            const bool isWet = v >= threshold;
            // A year (and season) with an observed day takes part in "longest per year".
            for (std::size_t k = 0; k < 2; ++k) {
                auto& whole0 = spells[k][0].longestPerYear[y];
                whole0 = std::max(whole0, 0);
                if (inSeason(m, seasonStart)) {
                    auto& season = spells[k][1].longestPerYear[y];
                    season = std::max(season, 0);
                }
            }
            ++observed[mi];
            sum[mi] += v;
            total += v;
            largest = std::max(largest, v);
            if (isWet) {
                ++wet[mi];
                wetSum[mi] += v;
                wetAmounts.push_back(v);
                ++wetDays;
            }
            if (previousObserved) {
                ++pairs[previousWet ? 1 : 0];
                if (isWet) ++wetNext[previousWet ? 1 : 0];
            }
            previousObserved = true;
            previousWet = isWet;
            const int kind = isWet ? 1 : 0;
            if (kind == runKind) {
                ++runLength;
            } else {
                endRun();
                runKind = kind;
                runLength = 1;
                runMonth = m;
                runYear = y;
            }
        }
        if (whole) {
            complete[y] = 1;
            yearTotal[y] = total;
            totals.push_back(total);
            wetPerYear.push_back(static_cast<double>(wetDays));
            maxima.push_back(largest);
        }
    }
    endRun();

    auto& v = out.value;
    for (std::size_t m = 0; m < 12; ++m) {
        const double days = kMonthLength[m];
        if (observed[m] > 0) {
            v[kObsMonthTotal + m] = sum[m] / static_cast<double>(observed[m]) * days;
            v[kObsMonthWet + m] =
                static_cast<double>(wet[m]) / static_cast<double>(observed[m]) * days;
        }
        if (wet[m] > 0) v[kObsMonthAmount + m] = wetSum[m] / static_cast<double>(wet[m]);
    }

    const double annualMean = mean(totals);
    const double annualSd = sampleSd(totals);
    v[kObsAnnualMean] = annualMean;
    v[kObsAnnualSd] = annualSd;
    v[kObsAnnualCv] = ratio(annualSd, annualMean);
    if (!totals.empty()) {
        double sq = 0.0, lagged = 0.0;
        long lagPairs = 0, dry = 0;
        for (double t : totals) {
            sq += (t - annualMean) * (t - annualMean);
            if (t < 0.7 * annualMean) ++dry;
        }
        for (std::size_t y = 0; y + 1 < years; ++y)
            if (complete[y] != 0 && complete[y + 1] != 0 && !startsSeries(y + 1)) {
                lagged += (yearTotal[y] - annualMean) * (yearTotal[y + 1] - annualMean);
                ++lagPairs;
            }
        const auto n = static_cast<double>(totals.size());
        if (lagPairs >= 2 && sq > 0.0) v[kObsAnnualLag1] = (lagged / static_cast<double>(lagPairs)) / (sq / n);
        v[kObsDryYears] = static_cast<double>(dry) / n;
    }
    v[kObsWetDaysSd] = sampleSd(wetPerYear);

    for (std::size_t k = 0; k < 2; ++k) {
        for (std::size_t p = 0; p < 2; ++p) {
            SpellSet& set = spells[k][p];
            std::sort(set.lengths.begin(), set.lengths.end());
            std::vector<double> perYear;
            for (int l : set.longestPerYear)
                if (l >= 0) perYear.push_back(l);
            v[obsSpell(k, p, 0)] = mean(set.lengths);
            v[obsSpell(k, p, 1)] = lengthQuantile(set.lengths, 0.9);
            v[obsSpell(k, p, 2)] = mean(perYear);
            if (!set.lengths.empty()) v[obsSpell(k, p, 3)] = set.lengths.back();
        }
        const auto& all = spells[k][0].lengths;
        for (double l : all)
            out.spellShare[k][static_cast<std::size_t>(spellBin(static_cast<int>(l)))] +=
                1.0 / static_cast<double>(all.size());
    }

    v[kObsWetAfterWet] = ratio(static_cast<double>(wetNext[1]), static_cast<double>(pairs[1]));
    v[kObsWetAfterDry] = ratio(static_cast<double>(wetNext[0]), static_cast<double>(pairs[0]));

    std::sort(maxima.begin(), maxima.end());
    v[kObsMaxMedian] = quantileSorted(maxima, 0.5);
    const double maxSd = sampleSd(maxima);
    if (!std::isnan(maxSd)) {
        const double scale = maxSd * std::sqrt(6.0) / std::numbers::pi;
        const double location = mean(maxima) - std::numbers::egamma * scale;
        v[kObsReturn20] = location - scale * std::log(-std::log(1.0 - 1.0 / 20.0));
        v[kObsReturn50] = location - scale * std::log(-std::log(1.0 - 1.0 / 50.0));
        v[kObsReturn5] = location - scale * std::log(-std::log(1.0 - 1.0 / 5.0));
    }
    std::sort(wetAmounts.begin(), wetAmounts.end());
    const double p95 = quantileSorted(wetAmounts, 0.95);
    v[kObsWetP95] = p95;
    if (!wetAmounts.empty()) {
        double all = 0.0, above = 0.0;
        for (double a : wetAmounts) {
            all += a;
            if (a > p95) above += a;
        }
        v[kObsShareAboveP95] = ratio(above, all);
    }
    yearRelatingRows(values, years, threshold, seasonStart, seriesStarts, v);
    std::sort(totals.begin(), totals.end());
    out.sortedTotals = std::move(totals);
    out.sortedMaxima = std::move(maxima);
    return out;
}

}  // namespace rainseries
