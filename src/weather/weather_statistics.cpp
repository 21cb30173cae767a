/*
 * Reduces daily weather to monthly statistics and sets a record's beside those of a long
 * simulation. weatherStatistics makes one pass over the days, adding each to the running sums of
 * its month, then turns the sums into rows. compareWeather calls it for the record, for the whole
 * simulation and for each record-length block, and matches the results by position, so the row
 * order must not depend on the data. The spread over the blocks gives the band that
 * weatherComparisonText prints. Not-a-number marks a missing value and is tested for before
 * summing, since a single one would spoil a total for good.
 */
#include "weather/weather_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Running sums of one or two quantities.
struct Moments {
    double n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0;
    // A caller with one quantity passes 0 for b: mean() and sd() read only n, x and xx.
    void add(double a, double b) {
        n += 1;
        x += a;
        y += b;
        xx += a * a;
        yy += b * b;
        xy += a * b;
    }
    double mean() const { return n >= 1 ? x / n : kNaN; }
    double sd() const {
        if (n < 2) return kNaN;
        // Rounding can leave the sum of squares of near-constant values slightly below 0, and the
        // max keeps the root from giving not-a-number. For 1, 2, 3: xx = 14, x * x / n = 12, so
        // the SD is sqrt(2 / 2) = 1.
        return std::sqrt(std::max(0.0, (xx - x * x / n) / (n - 1)));
    }
    double correlation() const {
        // Two points always lie on a line, so their correlation would say nothing.
        if (n < 3) return kNaN;
        const double sxy = xy - x * y / n;
        const double sxx = xx - x * x / n;
        const double syy = yy - y * y / n;
        return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : kNaN;
    }
};

// A value's percentile `p` (0 ... 1) of `v` (sorted), by linear interpolation.
double percentile(const std::vector<double>& v, double p) {
    if (v.empty()) return kNaN;
    // The position among the sorted values, counted from 0: for 20 values and p = 0.05 it is 0.95,
    // which gives 0.05 v[0] + 0.95 v[1].
    const double at = p * static_cast<double>(v.size() - 1);
    const auto i = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(i);
    // At p = 1 the position is the last value, which has no right neighbour to blend with.
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

// A month counts in the year-to-year SD when at least this share of its days
// have the value.
constexpr double kYearMonthDaysShare = 0.9;

// The SD of `means` (one per year, not-a-number: left out) about the
// straight line through them: how a month's mean varies from year to year,
// a record's trend apart (the model's climate does not move).
double sdAboutTrend(const std::vector<double>& means) {
    double n = 0, t = 0, x = 0, tt = 0, tx = 0, xx = 0;
    for (std::size_t y = 0; y < means.size(); ++y) {
        if (std::isnan(means[y])) continue;
        // The year keeps its own index when earlier ones were left out, so gaps do not bend the
        // fitted line.
        const auto year = static_cast<double>(y);
        n += 1;
        t += year;
        x += means[y];
        tt += year * year;
        tx += year * means[y];
        xx += means[y] * means[y];
    }
    if (n < 5) return kNaN;
    const double stt = tt - t * t / n, stx = tx - t * x / n, sxx = xx - x * x / n;
    const double residual = stt > 0 ? sxx - stx * stx / stt : sxx;
    // The line's slope and intercept are both fitted to the data, hence n - 2. Means of 1, 2, 3,
    // 4, 5 lie on the line and give 0.
    return std::sqrt(std::max(0.0, residual / (n - 2)));
}

// Each year's mean of a month's values, for the years whose month has
// nearly all its days.
struct YearMeans {
    std::vector<double> sum, count;
    void add(std::size_t year, double v) {
        if (year >= sum.size()) {
            sum.resize(year + 1, 0.0);
            count.resize(year + 1, 0.0);
        }
        sum[year] += v;
        count[year] += 1;
    }
    double sd(int month) const {
        std::vector<double> means(sum.size(), kNaN);
        // A 31-day month needs 27.9, so 28 days with a value. A year without any stays below this
        // and is never divided by its count of 0.
        const double needed = kYearMonthDaysShare * kMonthLength[month];
        for (std::size_t y = 0; y < sum.size(); ++y)
            if (count[y] >= needed) means[y] = sum[y] / count[y];
        return sdAboutTrend(means);
    }
};

}  // namespace

std::vector<WeatherStatistic> weatherStatistics(const WeatherSample& s, std::size_t first,
                                                std::size_t days,
                                                const std::vector<bool>& seriesStarts) {
    struct Month {
        Moments tmaxState[2], tminState[2], tmaxLag, tminLag, pair, sradState[2];
        YearMeans tmaxYears, tminYears;
        double frost = 0, tminDays = 0;
    };
    std::array<Month, 12> months;
    const auto present = [](double v) { return !std::isnan(v); };
    for (std::size_t i = first; i < first + days; ++i) {
        // The month follows from i itself, so index 0 of the sample must be the first day of a
        // 365-day year, while years below are counted from `first`.
        Month& m = months[static_cast<std::size_t>(kMonthOfDay[i % kDaysPerYear])];
        const double tmax = s.tmax[i];
        const double tmin = s.tmin[i];
        if (present(tmax) && present(tmin)) m.pair.add(tmax, tmin);
        const std::size_t year = (i - first) / kDaysPerYear;
        if (present(tmax)) m.tmaxYears.add(year, tmax);
        if (present(tmin)) m.tminYears.add(year, tmin);
        if (present(tmin)) {
            m.tminDays += 1;
            if (tmin < s.frostBelow) m.frost += 1;
        }
        const std::size_t day = i - first;
        // The size test lets an empty or short seriesStarts mean that no further series begins.
        // With flag 1 set, day 365 is not paired with day 364.
        const bool startsSeries = day % kDaysPerYear == 0 && day / kDaysPerYear < seriesStarts.size() &&
                                  seriesStarts[day / kDaysPerYear];
        // Keeps i - 1 inside the requested days. A pair counts in the month of its later day.
        if (i > first && !startsSeries) {
            if (present(tmax) && present(s.tmax[i - 1])) m.tmaxLag.add(tmax, s.tmax[i - 1]);
            if (present(tmin) && present(s.tmin[i - 1])) m.tminLag.add(tmin, s.tmin[i - 1]);
        }
        // Only the wet and dry sums below need rain, so a day without it has already counted for
        // the pairs, yearly means and frost.
        if (!present(s.rain[i])) continue;
        const int wet = s.rain[i] >= s.threshold ? 1 : 0;
        if (present(tmax)) m.tmaxState[wet].add(tmax, 0);
        if (present(tmin)) m.tminState[wet].add(tmin, 0);
        if (!s.srad.empty() && present(s.srad[i])) m.sradState[wet].add(s.srad[i], 0);
    }
    std::vector<WeatherStatistic> out;
    out.reserve(std::size_t{12} * kWeatherStatisticsPerMonth);
    using enum WeatherColumns;
    for (int m = 0; m < 12; ++m) {
        const Month& x = months[static_cast<std::size_t>(m)];
        const auto put = [&](const char* name, double value, const char* unit,
                             WeatherColumns needs) { out.push_back({name, m, value, unit, needs}); };
        put("Tmax mean, dry days", x.tmaxState[0].mean(), "C", tmax);
        put("Tmax mean, wet days", x.tmaxState[1].mean(), "C", tmax);
        put("Tmin mean, dry days", x.tminState[0].mean(), "C", tmin);
        put("Tmin mean, wet days", x.tminState[1].mean(), "C", tmin);
        put("Tmax SD, dry days", x.tmaxState[0].sd(), "C", tmax);
        put("Tmax SD, wet days", x.tmaxState[1].sd(), "C", tmax);
        put("Tmin SD, dry days", x.tminState[0].sd(), "C", tmin);
        put("Tmin SD, wet days", x.tminState[1].sd(), "C", tmin);
        put("Tmax year-to-year SD", x.tmaxYears.sd(m), "C", tmax);
        put("Tmin year-to-year SD", x.tminYears.sd(m), "C", tmin);
        put("Tmax lag-1 correlation", x.tmaxLag.correlation(), "", tmax);
        put("Tmin lag-1 correlation", x.tminLag.correlation(), "", tmin);
        put("Tmax-Tmin correlation", x.pair.correlation(), "", temperature);
        put("frost-day share", x.tminDays > 0 ? x.frost / x.tminDays : kNaN, "", tmin);
        // Only n and x are merged, which is all mean() reads; sd() of this sum would be wrong.
        Moments all = x.sradState[0];
        all.n += x.sradState[1].n;
        all.x += x.sradState[1].x;
        put("radiation mean", all.mean(), "MJ/m2", radiation);
        put("radiation wet - dry", x.sradState[1].mean() - x.sradState[0].mean(), "MJ/m2",
            radiation);
    }
    return out;
}

double frostLine(std::span<const double> recordTmin) {
    // The infinities mean "none found yet". A missing value fails both comparisons and is passed
    // over. With -0.6 and 0.0 nearest to zero, the line is -0.3.
    double below = -std::numeric_limits<double>::infinity();
    double above = std::numeric_limits<double>::infinity();
    for (const double t : recordTmin) {
        if (t < 0.0) below = std::max(below, t);
        if (t >= 0.0) above = std::min(above, t);
    }
    return std::isinf(below) || std::isinf(above) ? 0.0 : 0.5 * (below + above);
}

std::vector<WeatherComparisonRow> compareWeather(const WeatherSample& record,
                                                 const WeatherSample& simulated) {
    const std::size_t length = record.rain.size();
    // Days beyond the last whole block are left out; an empty record gives no blocks.
    const std::size_t blocks = length > 0 ? simulated.rain.size() / length : 0;
    const std::vector<WeatherStatistic> own = weatherStatistics(record, 0, length);
    const std::vector<WeatherStatistic> whole =
        weatherStatistics(simulated, 0, blocks * length);
    // Each block of the simulation with the record's gaps.
    std::vector<double> rain(length), tmax(length), tmin(length), srad(length);
    std::vector<std::vector<double>> values(own.size());
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = b * length;
        for (std::size_t i = 0; i < length; ++i) {
            // Copying the record's gaps makes each block's statistics rest on the same days as the
            // record's. A column the record lacks becomes all missing.
            const auto masked = [&](std::span<const double> from, std::span<const double> mask) {
                return mask.empty() || std::isnan(mask[i]) ? kNaN : from[at + i];
            };
            rain[i] = masked(simulated.rain, record.rain);
            tmax[i] = masked(simulated.tmax, record.tmax);
            tmin[i] = masked(simulated.tmin, record.tmin);
            srad[i] = record.srad.empty() ? kNaN : masked(simulated.srad, record.srad);
        }
        // Only views of the four buffers, which the next block overwrites, so its statistics are
        // taken at once.
        const WeatherSample block{rain, tmax, tmin, srad, simulated.threshold,
                                  simulated.frostBelow};
        const std::vector<WeatherStatistic> stats = weatherStatistics(block, 0, length);
        // Missing results are dropped here because sorting needs values that can be ordered; rows
        // may therefore end with different numbers of draws.
        for (std::size_t r = 0; r < stats.size(); ++r)
            if (!std::isnan(stats[r].value)) values[r].push_back(stats[r].value);
    }
    std::vector<WeatherComparisonRow> rows;
    for (std::size_t r = 0; r < own.size(); ++r) {
        std::sort(values[r].begin(), values[r].end());
        WeatherComparisonRow row;
        row.name = own[r].name;
        row.month = own[r].month;
        row.record = own[r].value;
        row.simulated = whole[r].value;
        row.low = percentile(values[r], 0.05);
        row.high = percentile(values[r], 0.95);
        row.draws = values[r].size();
        // Without the draws test, a row with no draws would have not-a-number limits, fail both
        // comparisons and count as outside.
        row.within = std::isnan(row.record) || values[r].size() < 10 ||
                     (row.record >= row.low && row.record <= row.high);
        rows.push_back(row);
    }
    return rows;
}

double chanceOutsideBand(std::size_t draws) {
    if (draws == 0) return 0.0;
    // For 100 draws the position is 4.95, giving 2 x 5.95 / 101, about 0.118.
    const double at = 0.05 * static_cast<double>(draws - 1);
    return 2.0 * (std::floor(at) + 1.0 + (at - std::floor(at))) / static_cast<double>(draws + 1);
}

std::string weatherComparisonText(const std::vector<WeatherComparisonRow>& rows) {
    std::string text =
        "statistic                month     record  generated   90% band of a record's length\n";
    int outside = 0;
    int judged = 0;
    double chance = 0.0;
    for (const WeatherComparisonRow& r : rows) {
        if (std::isnan(r.record)) continue;
        ++judged;
        // Summing the rows' chances gives the expected count even when rows depend on each other.
        // Rows with fewer than 10 draws cannot be outside and add nothing.
        if (r.draws >= 10) chance += chanceOutsideBand(r.draws);
        std::string line = r.name;
        // Pads or cuts the name to a fixed width so that the columns line up.
        line.resize(25, ' ');
        std::string month = std::string(kMonthNames[r.month]).substr(0, 3);
        month.resize(6, ' ');
        line += month;
        appendGeneral(line, r.record, 4, 10);
        appendGeneral(line, r.simulated, 4, 11);
        line += "   ";
        appendGeneral(line, r.low, 4);
        line += " ... ";
        appendGeneral(line, r.high, 4);
        if (!r.within) {
            line += "  OUTSIDE";
            ++outside;
        }
        text += line + "\n";
    }
    text += std::to_string(outside) + " of " + std::to_string(judged) +
            " rows outside their band (by chance alone about " +
            std::to_string(std::lround(chance)) +
            " would be: a band from so few simulated records is narrower than 90 %)\n";
    return text;
}

}  // namespace rainseries
