// Quality control of an observed record. Every test measures a finding
// against the record's own distribution (its months' wet-day shares and their
// spread, its day-to-day persistence, its values' repeats, its seasons' days,
// its annual maxima), leaving the finding itself out of the estimate, and
// flags it when its chance is below the level shared by all tests of its kind
// (Bonferroni), so a clean record is flagged for an issue with a chance of
// about the level whatever its length or climate.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <set>

#include "core/calendar.h"
#include "core/text.h"
#include "rainseries/error.h"
#include "rainseries/quality.h"
#include "records/quality_flags.h"
#include "records/temperature_quality.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kDays = static_cast<std::size_t>(kDaysPerYear);

// Complete months of a calendar month needed to know its wet-day share and spread.
constexpr long kMinCompleteMonths = 5;
// Years of annual maxima needed to know their distribution.
constexpr std::size_t kMinMaximaYears = 10;
// A year's maximum counts in their distribution when at most this share of
// its days is missing.
constexpr double kMaximaMissingShare = 0.1;
// Days on either side of a day's date that make its season (accumulations).
constexpr int kSeasonHalfWidth = 15;

int monthOf(std::size_t index) { return kMonthOfDay[index % kDays]; }

RecordMonth recordMonth(const DailyRecord& r, std::size_t index) {
    const std::size_t year = index / kDays;
    const int label = year < r.yearLabels.size() ? r.yearLabels[year] : static_cast<int>(year) + 1;
    return {label, monthOf(index) + 1};
}

// The months that the days first ... last lie in.
std::vector<RecordMonth> monthsOf(const DailyRecord& r, std::size_t first, std::size_t last) {
    std::vector<RecordMonth> out;
    for (std::size_t i = first; i <= last; ++i) {
        const RecordMonth m = recordMonth(r, i);
        if (out.empty() || out.back() != m) out.push_back(m);
    }
    return out;
}

// log of the beta function.
double logBeta(double a, double b) { return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b); }

// P(K >= k) for K of n days, each wet with a chance that varies from month to
// month as a beta distribution of mean p and intra-month correlation rho (a
// beta-binomial); binomial for rho 0. Written out here: no library at hand
// has the beta-binomial's tail.
double wetDaysAtLeast(long k, long n, double p, double rho) {
    if (k <= 0) return 1.0;
    if (k > n) return 0.0;
    double sum = 0.0;
    for (long j = k; j <= n; ++j) {
        const double choose = std::lgamma(static_cast<double>(n) + 1) -
                              std::lgamma(static_cast<double>(j) + 1) -
                              std::lgamma(static_cast<double>(n - j) + 1);
        double logPmf = 0.0;
        if (rho <= 1e-9) {
            logPmf = choose + static_cast<double>(j) * std::log(p) +
                     static_cast<double>(n - j) * std::log1p(-p);
        } else {
            const double ab = 1.0 / rho - 1.0;
            const double a = p * ab, b = (1.0 - p) * ab;
            logPmf = choose + logBeta(static_cast<double>(j) + a, static_cast<double>(n - j) + b) -
                     logBeta(a, b);
        }
        sum += std::exp(logPmf);
    }
    return std::min(1.0, sum);
}

// The chance that the product of k independent chances is at most x
// (Fisher's method).
double productAtMost(double x, long k) {
    if (x <= 0.0) return 0.0;
    const double l = -std::log(x);
    double term = 1.0, sum = 1.0;
    for (long i = 1; i < k; ++i) {
        term *= l / static_cast<double>(i);
        sum += term;
    }
    return std::min(1.0, x * sum);
}

// Months whose observed days are far wetter than the month's complete months
// make likely, while some of their days are missing: their dry days coded
// missing. The wet days of a complete month follow a beta-binomial whose
// mean and spread are the record's own for that calendar month. Months in a
// row with missing days and no observed dry day are also tested together (the
// product of their chances), as such a fault lasts while an observer keeps
// the habit.
void findDryDaysMissing(const DailyRecord& r, const QualityOptions& o,
                        std::vector<QualityFlag>& flags) {
    const std::size_t years = r.yearCount();
    struct MonthCount {
        std::size_t year;
        int month;
        long observed, wet, missing;
        double chance = 1.0;  // of so many wet days, for a month tested
        bool tested = false;
    };
    std::vector<MonthCount> months;  // every month of the record, in order
    std::array<double, 12> p{}, rho{};
    std::array<bool, 12> known{};
    std::array<std::vector<long>, 12> complete;
    for (std::size_t y = 0; y < years; ++y)
        for (int m = 0; m < 12; ++m) {
            long observed = 0, wet = 0;
            for (int d = 0; d < kMonthLength[m]; ++d) {
                const double v = r.values[y * kDays + static_cast<std::size_t>(monthStart(m) + d)];
                if (std::isnan(v)) continue;
                ++observed;
                if (v >= o.threshold) ++wet;
            }
            const long missing = kMonthLength[m] - observed;
            if (missing == 0) complete[static_cast<std::size_t>(m)].push_back(wet);
            months.push_back({y, m, observed, wet, missing});
        }
    for (std::size_t m = 0; m < 12; ++m) {
        const std::vector<long>& k = complete[m];
        if (static_cast<long>(k.size()) < kMinCompleteMonths) continue;
        const double n = kMonthLength[m];
        double sum = 0.0;
        for (const long w : k) sum += static_cast<double>(w);
        p[m] = (sum + 0.5) / (n * static_cast<double>(k.size()) + 1.0);
        const double mean = sum / static_cast<double>(k.size());
        double ss = 0.0;
        for (const long w : k)
            ss += (static_cast<double>(w) - mean) * (static_cast<double>(w) - mean);
        const double variance = ss / static_cast<double>(k.size() - 1);
        const double binomial = n * p[m] * (1.0 - p[m]);
        rho[m] = std::clamp((variance / binomial - 1.0) / (n - 1.0), 0.0, 0.9);
        known[m] = true;
    }
    long tests = 0;
    for (MonthCount& c : months) {
        const auto m = static_cast<std::size_t>(c.month);
        if (c.missing == 0 || c.observed == 0 || c.wet == 0 || !known[m]) continue;
        c.tested = true;
        c.chance = wetDaysAtLeast(c.wet, c.observed, p[m], rho[m]);
        ++tests;
    }
    // Months in a row with missing days and no observed dry day (months
    // without an observed day among them), two or more of them tested.
    struct Period {
        std::size_t first, last;  // indices into months
        long tested = 0, observed = 0, missing = 0;
        double product = 1.0;
    };
    std::vector<Period> periods;
    for (std::size_t i = 0; i < months.size();) {
        const auto allWet = [&](const MonthCount& c) {
            return c.missing > 0 && c.wet == c.observed && (c.observed == 0 || c.tested);
        };
        if (!allWet(months[i])) {
            ++i;
            continue;
        }
        Period period{i, i};
        std::size_t j = i;
        for (; j < months.size() && allWet(months[j]); ++j) {
            if (!months[j].tested) continue;
            if (period.tested == 0) period.first = j;
            period.last = j;
            ++period.tested;
            period.observed += months[j].observed;
            period.missing += months[j].missing;
            period.product *= months[j].chance;
        }
        if (period.tested >= 2) periods.push_back(period);
        i = j;
    }
    const auto monthFirstDay = [&](const MonthCount& c) {
        return c.year * kDays + static_cast<std::size_t>(monthStart(c.month));
    };
    const auto monthLastDay = [&](const MonthCount& c) {
        return monthFirstDay(c) + static_cast<std::size_t>(kMonthLength[c.month]) - 1;
    };
    std::vector<bool> covered(months.size(), false);
    for (const Period& period : periods) {
        const double chance = productAtMost(period.product, period.tested);
        if (!(chance < o.level / static_cast<double>(periods.size()))) continue;
        double lowest = 1.0, highest = 0.0;
        for (std::size_t i = period.first; i <= period.last; ++i) {
            if (!months[i].tested) continue;
            lowest = std::min(lowest, p[static_cast<std::size_t>(months[i].month)]);
            highest = std::max(highest, p[static_cast<std::size_t>(months[i].month)]);
        }
        const std::string shares =
            formatFixed(100.0 * lowest, 0) == formatFixed(100.0 * highest, 0)
                ? formatFixed(100.0 * lowest, 0) + "%"
                : formatFixed(100.0 * lowest, 0) + "% to " + formatFixed(100.0 * highest, 0) + "%";
        QualityFlag f = makeFlag(
            r, QualityIssue::dryDaysMissing, monthFirstDay(months[period.first]),
            monthLastDay(months[period.last]), chance,
            std::to_string(period.tested) +
                " months in a row with missing days and no observed "
                "dry day" +
                (period.last - period.first + 1 > static_cast<std::size_t>(period.tested)
                     ? " (months without an observed day between them)"
                     : "") +
                ": " + std::to_string(period.observed) + " of " +
                countText(period.observed, "observed day", "observed days") + " wet and " +
                countText(period.missing, "day", "days") +
                " missing, where complete months of these calendar months are wet on " + shares +
                " of days: chance " + chanceText(chance) +
                " (the months' chances "
                "combined by Fisher's method), " +
                sharedLevel(o.level, static_cast<long>(periods.size()), "such runs of months"));
        f.months.clear();
        for (std::size_t i = period.first; i <= period.last; ++i) {
            if (!months[i].tested) continue;
            covered[i] = true;
            f.months.push_back(recordMonth(r, monthFirstDay(months[i])));
        }
        flags.push_back(std::move(f));
    }
    for (std::size_t i = 0; i < months.size(); ++i) {
        const MonthCount& c = months[i];
        if (!c.tested || covered[i]) continue;
        const auto m = static_cast<std::size_t>(c.month);
        if (!(c.chance < o.level / static_cast<double>(tests))) continue;
        flags.push_back(makeFlag(
            r, QualityIssue::dryDaysMissing, monthFirstDay(c), monthLastDay(c), c.chance,
            std::to_string(c.wet) + " of " +
                countText(c.observed, "observed day", "observed days") + " wet and " +
                countText(c.missing, "day", "days") + " missing, where " + kMonthNames[c.month] +
                "'s " + std::to_string(complete[m].size()) + " complete months are wet on " +
                formatFixed(100.0 * p[m], 0) + "% of days: chance " + chanceText(c.chance) + ", " +
                sharedLevel(o.level, tests, "months with missing days")));
    }
}

// Wet days in a row far beyond the record's day-to-day persistence: the chance
// that a wet spell lasts so long when each wet day is followed by a wet one
// with the record's chance for its month (estimated without the spell).
void findLongWetRuns(const DailyRecord& r, const QualityOptions& o,
                     std::vector<QualityFlag>& flags) {
    const std::size_t n = r.values.size();
    const auto wet = [&](std::size_t i) {
        return !std::isnan(r.values[i]) && r.values[i] >= o.threshold;
    };
    std::array<double, 12> wetWet{}, wetNext{};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!wet(i) || std::isnan(r.values[i + 1])) continue;
        const auto m = static_cast<std::size_t>(monthOf(i));
        wetNext[m] += 1;
        if (wet(i + 1)) wetWet[m] += 1;
    }
    struct Run {
        std::size_t start, length;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < n;) {
        if (!wet(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && wet(j)) ++j;
        runs.push_back({i, j - i});
        i = j;
    }
    if (runs.empty()) return;
    std::vector<std::size_t> lengths;
    lengths.reserve(runs.size());
    for (const Run& run : runs) lengths.push_back(run.length);
    std::sort(lengths.begin(), lengths.end());
    const auto tests = static_cast<long>(runs.size());
    const double logLevel = std::log(o.level / static_cast<double>(tests));
    for (const Run& run : runs) {
        if (run.length < 2) continue;
        // The spell's own transitions left out.
        std::array<double, 12> ww = wetWet, next = wetNext;
        const std::size_t end = run.start + run.length;  // first day after the spell
        for (std::size_t i = run.start; i < end; ++i) {
            if (i + 1 >= n || std::isnan(r.values[i + 1])) continue;
            const auto m = static_cast<std::size_t>(monthOf(i));
            next[m] -= 1;
            if (i + 1 < end) ww[m] -= 1;
        }
        double logChance = 0.0;
        double lowest = 1.0, highest = 0.0;
        for (std::size_t i = run.start; i + 1 < end; ++i) {
            const auto m = static_cast<std::size_t>(monthOf(i));
            const double pww = (ww[m] + 0.5) / (next[m] + 1.0);
            logChance += std::log(pww);
            lowest = std::min(lowest, pww);
            highest = std::max(highest, pww);
        }
        if (!(logChance < logLevel)) continue;
        // The longest other spell: the longest, or the one below it when this is it.
        const std::size_t other = lengths.back() == run.length && lengths.size() > 1
                                      ? lengths[lengths.size() - 2]
                                      : lengths.back();
        const double chance = std::exp(logChance);
        flags.push_back(
            makeFlag(r, QualityIssue::longWetRun, run.start, end - 1, chance,
                     std::to_string(run.length) +
                         " wet days in a row, where the record's wet days in "
                         "these months are followed by a wet one with a chance of " +
                         (formatFixed(lowest, 2) == formatFixed(highest, 2)
                              ? formatFixed(lowest, 2)
                              : formatFixed(lowest, 2) + " to " + formatFixed(highest, 2)) +
                         " (the chance goes by these months' persistence: the record's longest "
                         "other wet spell, " +
                         std::to_string(other) + " days, is judged by its own months'): chance " +
                         chanceText(chance) + ", " + sharedLevel(o.level, tests, "wet spells")));
    }
}

// Days in a row of one non-zero value far beyond the record's repeats: the
// chance that a day repeats the value of the day before is the record's own
// for that value (estimated without the run).
void findRepeatedValues(const DailyRecord& r, const QualityOptions& o,
                        std::vector<QualityFlag>& flags) {
    const std::vector<double>& v = r.values;
    const std::size_t n = v.size();
    const auto positive = [&](std::size_t i) { return !std::isnan(v[i]) && v[i] > 0.0; };
    // Per value: days followed by an observed day, and by the same value.
    std::vector<std::pair<double, std::pair<double, double>>> byValue;  // value, (pairs, repeats)
    {
        std::vector<std::pair<double, bool>> pairs;
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (positive(i) && !std::isnan(v[i + 1])) pairs.push_back({v[i], v[i + 1] == v[i]});
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [value, same] : pairs) {
            if (byValue.empty() || byValue.back().first != value)
                byValue.push_back({value, {0, 0}});
            byValue.back().second.first += 1;
            if (same) byValue.back().second.second += 1;
        }
    }
    const auto countsOf = [&](double value) {
        const auto it =
            std::lower_bound(byValue.begin(), byValue.end(), value,
                             [](const auto& entry, double x) { return entry.first < x; });
        return it != byValue.end() && it->first == value ? it->second
                                                         : std::pair<double, double>{0, 0};
    };
    struct Run {
        std::size_t start, length;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < n;) {
        if (!positive(i)) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && !std::isnan(v[j]) && v[j] == v[i]) ++j;
        runs.push_back({i, j - i});
        i = j;
    }
    if (runs.empty()) return;
    const auto tests = static_cast<long>(runs.size());
    const double logLevel = std::log(o.level / static_cast<double>(tests));
    for (const Run& run : runs) {
        if (run.length < 2) continue;
        const double value = v[run.start];
        auto [pairs, repeats] = countsOf(value);
        const std::size_t end = run.start + run.length;
        // The run's own pairs left out: its repeats, and the pair after it.
        pairs -= static_cast<double>(run.length - 1);
        repeats -= static_cast<double>(run.length - 1);
        if (end < n && !std::isnan(v[end])) pairs -= 1;
        const double q = (repeats + 0.5) / (pairs + 1.0);
        const double logChance = static_cast<double>(run.length - 1) * std::log(q);
        if (!(logChance < logLevel)) continue;
        const double chance = std::exp(logChance);
        flags.push_back(
            makeFlag(r, QualityIssue::repeatedValue, run.start, end - 1, chance,
                     std::to_string(run.length) + " days in a row of " + formatGeneral(value, 6) +
                         " mm, where the record's other days of " + formatGeneral(value, 6) +
                         " mm are followed by the same value " + formatGeneral(repeats, 6) +
                         " times of " + formatGeneral(pairs, 6) + ": chance " + chanceText(chance) +
                         ", " + sharedLevel(o.level, tests, "runs of wet-day values")));
    }
}

// Wet days right after missing days that are far larger than the days of
// their season: the value of the gap's days, put on the day after it. The
// season is the days within kSeasonHalfWidth days of the date, every year; a
// value above all of them takes the chance of the largest times an exponential
// tail fitted to the season's largest tenth of wet days.
void findAccumulations(const DailyRecord& r, const QualityOptions& o,
                       std::vector<QualityFlag>& flags) {
    const std::vector<double>& v = r.values;
    const std::size_t n = v.size();
    struct GapEnd {
        std::size_t day, gap;
    };
    std::vector<GapEnd> ends;
    bool observedBefore = false;
    std::size_t gap = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(v[i])) {
            if (observedBefore) ++gap;
            continue;
        }
        if (gap > 0 && v[i] >= o.threshold) ends.push_back({i, gap});
        gap = 0;
        observedBefore = true;
    }
    if (ends.empty()) return;
    const auto tests = static_cast<long>(ends.size());
    const double level = o.level / static_cast<double>(tests);
    const std::size_t years = r.yearCount();
    // The observed values of the season of each day of the year, ascending
    // (made when a gap ends on that day).
    std::vector<std::vector<double>> seasons(kDays);
    for (const GapEnd& e : ends) {
        const double x = v[e.day];
        const auto day = static_cast<int>(e.day % kDays);
        std::vector<double>& season = seasons[static_cast<std::size_t>(day)];
        if (season.empty()) {
            for (std::size_t y = 0; y < years; ++y)
                for (int d = -kSeasonHalfWidth; d <= kSeasonHalfWidth; ++d) {
                    const double value =
                        v[y * kDays +
                          static_cast<std::size_t>((day + d + kDaysPerYear) % kDaysPerYear)];
                    if (!std::isnan(value)) season.push_back(value);
                }
            std::sort(season.begin(), season.end());
        }
        // The season without the day itself (one value x).
        const auto seasonDays = static_cast<long>(season.size()) - 1;
        if (seasonDays <= 0) continue;
        const long atLeast =
            static_cast<long>(season.end() - std::lower_bound(season.begin(), season.end(), x)) - 1;
        const double largest =
            atLeast == 0 ? std::max(0.0, season[season.size() - 2]) : season.back();
        const double share = 1.0 / (static_cast<double>(seasonDays) + 1.0);
        double chance = static_cast<double>(atLeast + 1) * share;
        if (atLeast == 0) {
            // x is the season's largest value: the others' wet values are all but the last.
            const auto wetFrom = std::lower_bound(season.begin(), season.end(), o.threshold);
            const auto wetEnd = season.end() - 1;
            const auto wet = static_cast<std::size_t>(wetEnd - wetFrom);
            if (wet >= 10) {
                const std::size_t top = wet - wet / 10;
                const double from = *(wetFrom + static_cast<std::ptrdiff_t>(top) - 1);
                double excess = 0.0;
                for (auto it = wetFrom + static_cast<std::ptrdiff_t>(top); it != wetEnd; ++it)
                    excess += *it - from;
                const double scale = excess / static_cast<double>(wet - top);
                if (scale > 0.0) chance = share * std::exp(-(x - largest) / scale);
            }
        }
        if (!(chance < level)) continue;
        flags.push_back(makeFlag(
            r, QualityIssue::accumulation, e.day, e.day, chance,
            formatGeneral(x, 6) + " mm after " +
                countText(static_cast<long>(e.gap), "missing day", "missing days") + ", where " +
                std::to_string(atLeast) + " of the record's " + std::to_string(seasonDays) +
                " days within " + std::to_string(kSeasonHalfWidth) +
                " days of its date are as wet (largest " + formatGeneral(largest, 6) +
                " mm): chance " + chanceText(chance) + ", " +
                sharedLevel(o.level, tests, "wet days after a gap")));
    }
}

// Days far above the record's annual maxima: the chance that a year's maximum
// is as large when the logarithms of the other years' maxima follow a Gumbel
// distribution (fitted by moments) - a heavy tail, so only values far beyond
// the record's are flagged.
void findOutliers(const DailyRecord& r, const QualityOptions& o, std::vector<QualityFlag>& flags) {
    const std::size_t years = r.yearCount();
    struct YearMax {
        std::size_t day;
        double value;
        bool fitted;  // in the distribution of maxima
    };
    std::vector<YearMax> maxima;
    for (std::size_t y = 0; y < years; ++y) {
        long missing = 0;
        std::size_t at = 0;
        double largest = -1.0;
        for (std::size_t d = 0; d < kDays; ++d) {
            const double x = r.values[y * kDays + d];
            if (std::isnan(x)) {
                ++missing;
            } else if (x > largest) {
                largest = x;
                at = y * kDays + d;
            }
        }
        if (largest <= 0.0) continue;
        maxima.push_back(
            {at, largest, static_cast<double>(missing) <= kMaximaMissingShare * kDaysPerYear});
    }
    double sum = 0.0, squares = 0.0;
    std::size_t fitted = 0;
    for (const YearMax& m : maxima)
        if (m.fitted) {
            const double z = std::log(m.value);
            sum += z;
            squares += z * z;
            ++fitted;
        }
    if (fitted < kMinMaximaYears + 1) return;
    const auto tests = static_cast<long>(maxima.size());
    for (const YearMax& m : maxima) {
        // The year's own maximum left out of the fit.
        const double z = std::log(m.value);
        const double k = static_cast<double>(fitted) - (m.fitted ? 1.0 : 0.0);
        const double s = sum - (m.fitted ? z : 0.0);
        const double q = squares - (m.fitted ? z * z : 0.0);
        const double mean = s / k;
        const double sd = std::sqrt(std::max(0.0, (q - k * mean * mean) / (k - 1.0)));
        if (!(sd > 0.0)) continue;
        const double scale = sd * std::sqrt(6.0) / std::numbers::pi;
        const double location = mean - std::numbers::egamma * scale;
        const double chance = -std::expm1(-std::exp(-(z - location) / scale));
        if (!(chance < o.level / static_cast<double>(tests))) continue;
        // The other years' maxima, for the evidence.
        std::vector<double> others;
        for (const YearMax& x : maxima)
            if (x.day != m.day) others.push_back(x.value);
        std::sort(others.begin(), others.end());
        flags.push_back(makeFlag(
            r, QualityIssue::outlier, m.day, m.day, chance,
            formatGeneral(m.value, 6) + " mm, where the other years' largest days are " +
                formatGeneral(others[others.size() / 2], 6) + " mm in the median and at most " +
                formatGeneral(others.back(), 6) + " mm: chance in a year " + chanceText(chance) +
                ", " + sharedLevel(o.level, tests, "years")));
    }
}

// The notes of reading: negative values, dates out of order, dates repeated.
void addReadingNotes(const DailyRecord& r, std::vector<QualityFlag>& flags) {
    const auto example = [&](const RecordNote& n, bool withValue, const char* other) {
        std::string s = "line " + std::to_string(n.line) + " (" + recordDayText(r, n.day);
        if (withValue) s += ", " + formatGeneral(n.value, 6);
        s += ")";
        if (other != nullptr)
            s += std::string(" ") + other + " line " + std::to_string(n.otherLine);
        return s;
    };
    if (!r.negativeValues.empty()) {
        const std::vector<RecordNote>& notes = r.negativeValues;
        QualityFlag f =
            makeFlag(r, QualityIssue::negativeValue, notes.front().day, notes.back().day, kNaN, {});
        f.months.clear();
        for (const RecordNote& n : notes) {
            const RecordMonth m = recordMonth(r, n.day);
            if (f.months.empty() || f.months.back() != m) f.months.push_back(m);
        }
        f.evidence = countText(static_cast<long>(notes.size()), "day", "days") +
                     " given as a negative number that is no missing code, read as missing (" +
                     (r.fromCsv ? example(notes.front(), true, nullptr)
                                : recordDayText(r, notes.front().day) + ", " +
                                      formatGeneral(notes.front().value, 6)) +
                     (notes.size() > 1 ? ", ..." : "") +
                     "); if one stands for a missing day, give it as a missing code";
        flags.push_back(std::move(f));
    }
    const auto lineFlag = [&](const std::vector<RecordNote>& notes, QualityIssue issue,
                              const std::string& what, const char* other) {
        if (notes.empty()) return;
        std::size_t first = notes.front().day, last = first;
        for (const RecordNote& n : notes) {
            first = std::min(first, n.day);
            last = std::max(last, n.day);
        }
        QualityFlag f = makeFlag(r, issue, first, last, kNaN, {});
        f.months.clear();
        f.evidence = countText(static_cast<long>(notes.size()), "line", "lines") + " " + what +
                     " (" + example(notes.front(), false, other) +
                     (notes.size() > 1 ? ", ..." : "") + ")";
        flags.push_back(std::move(f));
    };
    lineFlag(r.datesOutOfOrder, QualityIssue::datesOutOfOrder,
             "with a date before the date of the line above", "after");
    lineFlag(r.repeatedDates, QualityIssue::repeatedDate,
             "repeating the date and value of an earlier line, left out", "as");
}

}  // namespace

std::string chanceText(double p) { return formatGeneral(p, 2); }

std::string countText(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What every flag of one issue shares: the level of its tests.
std::string sharedLevel(double level, long tests, const char* what) {
    return "below " + formatGeneral(level, 2) + " shared by " + std::to_string(tests) + " " + what;
}

QualityFlag makeFlag(const DailyRecord& r, QualityIssue issue, std::size_t first, std::size_t last,
                     double chance, std::string evidence) {
    QualityFlag f;
    f.issue = issue;
    f.firstDay = first;
    f.lastDay = last;
    f.first = recordDayText(r, first);
    f.last = recordDayText(r, last);
    f.months = monthsOf(r, first, last);
    f.chance = chance;
    f.evidence = std::move(evidence);
    return f;
}

const char* qualityIssueName(QualityIssue issue) {
    switch (issue) {
        case QualityIssue::dryDaysMissing:
            return "dry days coded missing";
        case QualityIssue::longWetRun:
            return "long wet run";
        case QualityIssue::repeatedValue:
            return "repeated value";
        case QualityIssue::accumulation:
            return "accumulation after missing days";
        case QualityIssue::outlier:
            return "outlier";
        case QualityIssue::negativeValue:
            return "negative values";
        case QualityIssue::datesOutOfOrder:
            return "dates out of order";
        case QualityIssue::repeatedDate:
            return "repeated dates";
        case QualityIssue::minimumAboveMaximum:
            return "Tmin above Tmax";
        case QualityIssue::temperatureOutlier:
            break;
    }
    return "temperature outlier";
}

std::string recordMonthText(const RecordMonth& month, bool dated) {
    if (!dated)
        return "year " + std::to_string(month.year) + " " +
               std::string(kMonthNames[month.month - 1], 3);
    std::string m = std::to_string(month.month);
    if (m.size() < 2) m.insert(0, "0");
    return std::to_string(month.year) + "-" + m;
}

namespace {

QualityReport checkRecordHeld(const DailyRecord& record, const QualityOptions& options);

}  // namespace

QualityReport checkRecord(const DailyRecord& record, const QualityOptions& options) {
    try {
        return checkRecordHeld(record, options);
    } catch (const std::bad_alloc&) {
        throw Error(ErrorKind::noMemory,
                    "out of memory checking the quality of the record of " +
                        std::to_string(record.values.size()) +
                        " days: its flags and the courses they are judged by could not be held");
    }
}

namespace {

QualityReport checkRecordHeld(const DailyRecord& record, const QualityOptions& options) {
    if (!(options.threshold > 0.0) || !std::isfinite(options.threshold))
        throw Error(ErrorKind::invalid,
                    "the wet-day threshold must be a positive number of mm, not " +
                        numberInMessage(options.threshold));
    if (!(options.level > 0.0 && options.level < 1.0))
        throw Error(ErrorKind::invalid,
                    "the level of quality control must be above 0 and below 1, not " +
                        numberInMessage(options.level));
    QualityReport report;
    report.threshold = options.threshold;
    report.level = options.level;
    report.dated = record.fromCsv;
    if (record.values.size() != record.yearCount() * kDays) return report;
    std::vector<QualityFlag>& flags = report.flags;
    findDryDaysMissing(record, options, flags);
    findLongWetRuns(record, options, flags);
    findRepeatedValues(record, options, flags);
    findAccumulations(record, options, flags);
    findOutliers(record, options, flags);
    addReadingNotes(record, flags);
    findTemperatureFaults(record, options, flags);
    std::stable_sort(flags.begin(), flags.end(), [](const QualityFlag& a, const QualityFlag& b) {
        return a.firstDay != b.firstDay ? a.firstDay < b.firstDay : a.issue < b.issue;
    });
    std::set<RecordMonth> months;
    for (const QualityFlag& f : flags) {
        months.insert(f.months.begin(), f.months.end());
        report.temperatures +=
            static_cast<long>(f.temperatureDays.size()) * ((f.tmax ? 1 : 0) + (f.tmin ? 1 : 0));
    }
    report.months.assign(months.begin(), months.end());
    return report;
}

}  // namespace

std::string qualityText(const QualityReport& report) {
    std::string out = "quality control (wet day: at least " + formatGeneral(report.threshold, 6) +
                      " mm; level " + formatGeneral(report.level, 2) + " per issue): ";
    if (report.clean()) return out + "no flags\n";
    out += countText(static_cast<long>(report.flags.size()), "flag", "flags") + ", " +
           countText(static_cast<long>(report.months.size()), "month", "months") + " flagged";
    if (report.temperatures > 0)
        out += ", " + countText(report.temperatures, "temperature", "temperatures") + " flagged";
    out += "\n";
    for (const QualityFlag& f : report.flags) {
        out += std::string("  ") + qualityIssueName(f.issue) + ", " + f.first;
        if (f.last != f.first) out += " to " + f.last;
        out += ": " + f.evidence + "\n";
    }
    if (!report.months.empty()) {
        out += "  flagged months:";
        for (const RecordMonth& m : report.months) {
            out += ' ';
            out += recordMonthText(m, report.dated);
        }
        out += "\n";
    }
    return out;
}

std::string droppedText(const QualityReport& report, const DroppedValues& dropped) {
    std::string out =
        countText(static_cast<long>(report.months.size()), "flagged month", "flagged months") +
        ", " + countText(dropped.days, "observed day", "observed days");
    if (report.temperatures > 0)
        out +=
            "; " + countText(dropped.temperatures, "flagged temperature", "flagged temperatures");
    return out;
}

DailyRecord withoutFlagged(const DailyRecord& record, const QualityReport& report,
                           DroppedValues* dropped) {
    DailyRecord out = record;
    DroppedValues count;
    for (const RecordMonth& m : report.months) {
        std::size_t year = 0;
        while (year < out.yearLabels.size() && out.yearLabels[year] != m.year) ++year;
        if (year == out.yearLabels.size() || m.month < 1 || m.month > 12) continue;
        const std::size_t first = year * kDays + static_cast<std::size_t>(monthStart(m.month - 1));
        for (std::size_t i = first; i < first + static_cast<std::size_t>(kMonthLength[m.month - 1]);
             ++i) {
            if (std::isnan(out.values[i])) continue;
            out.values[i] = kNaN;
            ++count.days;
        }
    }
    const auto drop = [&](std::vector<double>& values, std::size_t day) {
        if (day >= values.size() || std::isnan(values[day])) return;
        values[day] = kNaN;
        ++count.temperatures;
    };
    for (const QualityFlag& f : report.flags)
        for (const std::size_t day : f.temperatureDays) {
            if (f.tmax) drop(out.tmax, day);
            if (f.tmin) drop(out.tmin, day);
        }
    if (dropped != nullptr) *dropped = count;
    return out;
}

}  // namespace rainseries
