// Quality control of a record's temperatures: days whose Tmin is above their
// Tmax, and Tmax or Tmin values far beyond the record's own for their day of
// the year and their year.
//
// A value is set against the record's course of its variable: the mean
// through the year as harmonics, with harmonics of a straight line through
// the years added (a record's warming would otherwise make its early cold
// nights and late warm ones look extreme), and the spread below the mean and
// above it apart, each as harmonics of the squared departures on its side
// (temperatures are skewed: a clear winter night falls further below the mean
// than a mild one rises above it), both spreads also with a straight line
// through the years (a station moved, an instrument changed). The departure in spreads of its side
// is tested as a standard normal's, two-sided, at the level shared by all the variable's values
// (Bonferroni); flagged values are left out of the course and it is fitted again until no flag
// changes, so a finding does not widen the spread it is measured by.
#include "records/temperature_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/text.h"
#include "records/quality_flags.h"
#include "weather/harmonics.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kDays = static_cast<std::size_t>(kDaysPerYear);
// Observed values of a variable needed to know its course: three years' worth.
constexpr std::size_t kMinValues = 3 * kDays;
// Rounds of fitting the course without the values flagged, at the most.
constexpr int kMaxRounds = 20;
// The smallest squared spread of a side, as a share of that side's mean
// squared departure: a course of squares that dips to nothing on a few days
// must not make every departure there extreme.
constexpr double kLeastSquaredSpreadShare = 0.1;

// A course through the year and the years: a course through the year plus
// the year's distance from the record's middle, in centuries, times a second.
using YearsCourse = std::array<Harmonics, 2>;

double valueOn(const YearsCourse& c, const Harmonics& terms, double trend) {
    return harmonicValue(c[0], terms) + trend * harmonicValue(c[1], terms);
}

// The course of one variable: its mean and its squared spreads below and
// above the mean.
struct Course {
    YearsCourse mean{}, below{}, above{};
    double leastBelow = 0, leastAbove = 0;
};

struct Variable {
    const char* name;  // "Tmax", "Tmin"
    const std::vector<double>* values;
    const std::vector<double>* other;  // the other variable, for the evidence
    const char* otherName;
    bool isMax;
};

// The course of `squares` (not-a-number: left out) and its floor.
bool fitSide(const std::vector<int>& days, const std::vector<double>& factors,
             const std::vector<double>& squares, YearsCourse& out, double& least) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const double s : squares)
        if (!std::isnan(s)) {
            sum += s;
            ++n;
        }
    if (n == 0 || !fitHarmonicGroups(days, factors, squares, out)) return false;
    least = kLeastSquaredSpreadShare * sum / static_cast<double>(n);
    return least > 0.0;
}

bool fitCourse(const std::vector<int>& days, const std::vector<double>& trend,
               const std::vector<double>& values, const std::vector<bool>& kept, Course& c) {
    const std::size_t n = values.size();
    std::vector<double> y(n, kNaN), factors(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        if (kept[i]) y[i] = values[i];
        factors[2 * i] = 1.0;
        factors[2 * i + 1] = trend[i];
    }
    if (!fitHarmonicGroups(days, factors, y, c.mean)) return false;
    std::vector<double> below(n, kNaN), above(n, kNaN);
    for (std::size_t i = 0; i < n; ++i) {
        if (!kept[i]) continue;
        const double r = values[i] - valueOn(c.mean, harmonicTerms(days[i]), trend[i]);
        (r < 0.0 ? below : above)[i] = r * r;
    }
    return fitSide(days, factors, below, c.below, c.leastBelow) &&
           fitSide(days, factors, above, c.above, c.leastAbove);
}

struct Departure {
    double expected = 0, spread = 0, z = 0;
};

Departure departureOf(const Course& c, int day, double trend, double value) {
    Departure d;
    const Harmonics terms = harmonicTerms(day);
    d.expected = valueOn(c.mean, terms, trend);
    const double r = value - d.expected;
    const double squared = r < 0.0 ? std::max(valueOn(c.below, terms, trend), c.leastBelow)
                                   : std::max(valueOn(c.above, terms, trend), c.leastAbove);
    d.spread = std::sqrt(squared);
    d.z = r / d.spread;
    return d;
}

// A standard normal's chance beyond |z|, on either side.
double beyond(double z) { return std::erfc(std::abs(z) / std::numbers::sqrt2); }

std::string degrees(double c) { return formatGeneral(c, 3) + " C"; }

void findTemperatureOutliers(const DailyRecord& r, const QualityOptions& o, const Variable& v,
                             const std::vector<bool>& inconsistent,
                             std::vector<QualityFlag>& flags) {
    const std::vector<double>& values = *v.values;
    const std::size_t n = values.size();
    std::vector<bool> candidate(n);
    std::size_t tests = 0;
    double labelSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        candidate[i] = !std::isnan(values[i]) && !inconsistent[i];
        if (!candidate[i]) continue;
        ++tests;
        labelSum += r.yearLabels[i / kDays];
    }
    if (tests < kMinValues) return;
    const double middle = labelSum / static_cast<double>(tests);
    std::vector<int> days(n);
    std::vector<double> trend(n);
    for (std::size_t i = 0; i < n; ++i) {
        days[i] = static_cast<int>(i % kDays);
        trend[i] = (r.yearLabels[i / kDays] - middle) / 100.0;
    }
    const double level = o.level / static_cast<double>(tests);
    std::vector<bool> kept = candidate;
    Course course;
    for (int round = 0; round < kMaxRounds; ++round) {
        if (!fitCourse(days, trend, values, kept, course)) return;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!candidate[i]) continue;
            const bool keep =
                !(beyond(departureOf(course, days[i], trend[i], values[i]).z) < level);
            changed = changed || keep != kept[i];
            kept[i] = keep;
        }
        if (!changed) break;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!candidate[i]) continue;
        const Departure d = departureOf(course, days[i], trend[i], values[i]);
        const double chance = beyond(d.z);
        if (!(chance < level)) continue;
        const double other = v.other->empty() ? kNaN : (*v.other)[i];
        std::string evidence = std::string(v.name) + " " + degrees(values[i]);
        if (!std::isnan(other))
            evidence += std::string(" (") + v.otherName + " " + degrees(other) + ")";
        evidence +=
            std::string(", where the record's ") + v.name +
            " for the day of the year and the year is " + degrees(d.expected) + ", spread " +
            degrees(d.spread) + (d.z < 0.0 ? " below it" : " above it") + ": " +
            formatGeneral(std::abs(d.z), 3) + " spreads, chance " + chanceText(chance) + ", " +
            sharedLevel(o.level, static_cast<long>(tests), v.isMax ? "Tmax values" : "Tmin values");
        QualityFlag f = makeFlag(r, QualityIssue::temperatureOutlier, i, i, chance, evidence);
        f.months.clear();
        f.temperatureDays = {i};
        f.tmax = v.isMax;
        f.tmin = !v.isMax;
        flags.push_back(std::move(f));
    }
}

}  // namespace

void findTemperatureFaults(const DailyRecord& r, const QualityOptions& o,
                           std::vector<QualityFlag>& flags) {
    const std::size_t n = r.values.size();
    const bool hasMax = r.tmax.size() == n && n > 0, hasMin = r.tmin.size() == n && n > 0;
    std::vector<bool> inconsistent(n, false);
    if (hasMax && hasMin) {
        std::vector<std::size_t> days;
        for (std::size_t i = 0; i < n; ++i)
            if (r.tmin[i] > r.tmax[i]) {  // false where either is missing
                inconsistent[i] = true;
                days.push_back(i);
            }
        if (!days.empty()) {
            const std::size_t first = days.front();
            QualityFlag f =
                makeFlag(r, QualityIssue::minimumAboveMaximum, first, days.back(), kNaN, {});
            f.months.clear();
            f.evidence = countText(static_cast<long>(days.size()), "day", "days") +
                         " with Tmin above Tmax (" + recordDayText(r, first) + ": Tmax " +
                         degrees(r.tmax[first]) + ", Tmin " + degrees(r.tmin[first]) +
                         (days.size() > 1 ? ", ..." : "") +
                         "); which of the two is wrong cannot be told";
            f.temperatureDays = std::move(days);
            f.tmax = f.tmin = true;
            flags.push_back(std::move(f));
        }
    }
    const std::vector<double> none;
    if (hasMax)
        findTemperatureOutliers(r, o, {"Tmax", &r.tmax, hasMin ? &r.tmin : &none, "Tmin", true},
                                inconsistent, flags);
    if (hasMin)
        findTemperatureOutliers(r, o, {"Tmin", &r.tmin, hasMax ? &r.tmax : &none, "Tmax", false},
                                inconsistent, flags);
}

}  // namespace rainseries
