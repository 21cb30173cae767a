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
// changes, so a finding does not widen the spread it is measured by. Values no climate has
// (ten robust spreads from the record's median: 999, 10^4) are left out of the first course
// already, so that one such value cannot swell it. A value far out on the same side as the
// day's other temperature and as its own on the day before or after is a spell of weather
// (a cold wave, a heat wave), not a fault, and is not flagged.
#include "records/temperature_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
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

// Where a variable's values stand against its course: each value's departure
// (none where it is missing or the day inconsistent) and the level each is
// tested at.
struct Departures {
    std::vector<std::optional<Departure>> at;
    std::size_t tests = 0;
    double level = 0.0;
};

// How many robust spreads (1.4826 times the median absolute deviation of the
// whole record's values) from the record's median a value lies, at the
// least, to be left out of the first course: no value any climate has comes
// so far (De Bilt's Tmax: 90 C from its median), so a value of 999 or 10^4
// never swells the spread it is judged by.
constexpr double kGrossSpreads = 10.0;

Departures departuresOf(const DailyRecord& r, const QualityOptions& o, const Variable& v,
                        const std::vector<bool>& inconsistent) {
    const std::vector<double>& values = *v.values;
    const std::size_t n = values.size();
    Departures out;
    out.at.assign(n, std::nullopt);
    std::vector<bool> candidate(n);
    double labelSum = 0.0;
    std::vector<double> known;
    for (std::size_t i = 0; i < n; ++i) {
        candidate[i] = !std::isnan(values[i]) && !inconsistent[i];
        if (!candidate[i]) continue;
        ++out.tests;
        labelSum += r.yearLabels[i / kDays];
        known.push_back(values[i]);
    }
    if (out.tests < kMinValues) return out;
    const auto medianOf = [](std::vector<double>& x) {
        std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2), x.end());
        return x[x.size() / 2];
    };
    const double median = medianOf(known);
    for (double& k : known) k = std::fabs(k - median);
    const double robustSpread = 1.4826 * medianOf(known);
    const double middle = labelSum / static_cast<double>(out.tests);
    std::vector<int> days(n);
    std::vector<double> trend(n);
    for (std::size_t i = 0; i < n; ++i) {
        days[i] = static_cast<int>(i % kDays);
        trend[i] = (r.yearLabels[i / kDays] - middle) / 100.0;
    }
    out.level = o.level / static_cast<double>(out.tests);
    std::vector<bool> kept = candidate;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i] && std::fabs(values[i] - median) > kGrossSpreads * robustSpread)
            kept[i] = false;
    Course course;
    for (int round = 0; round < kMaxRounds; ++round) {
        if (!fitCourse(days, trend, values, kept, course)) return out;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!candidate[i]) continue;
            const bool keep =
                !(beyond(departureOf(course, days[i], trend[i], values[i]).z) < out.level);
            changed = changed || keep != kept[i];
            kept[i] = keep;
        }
        if (!changed) break;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (candidate[i]) out.at[i] = departureOf(course, days[i], trend[i], values[i]);
    return out;
}

// How many spreads on the same side a day's other variable, and the
// variable on the day before or after, depart at the least for a value to
// be part of a spell of weather (a cold wave, a heat wave) rather than a
// fault: a real extreme is seen in both temperatures and on more than one day.
constexpr double kSpellSpreads = 2.0;

bool sameSide(const std::optional<Departure>& d, double z) {
    return d && d->z * z > 0.0 && std::fabs(d->z) >= kSpellSpreads;
}

// Values that stand for a missing temperature in many archives.
bool commonMissingCode(double v) {
    constexpr std::array<double, 6> kCodes = {999.0, 999.9, 9999.0, 99.9, -99.9, -999.9};
    return std::ranges::any_of(kCodes, [v](double code) { return v == code; });
}

void flagOutliers(const DailyRecord& r, const QualityOptions& o, const Variable& v,
                  const Departures& own, const Departures& other, std::vector<QualityFlag>& flags) {
    const std::vector<double>& values = *v.values;
    const std::size_t n = own.at.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!own.at[i]) continue;
        const Departure& d = *own.at[i];
        const double chance = beyond(d.z);
        if (!(chance < own.level)) continue;
        // A spell: the other temperature that day, and this one the day
        // before or after, far out on the same side.
        const bool otherSide = i < other.at.size() && sameSide(other.at[i], d.z);
        const bool nextDay =
            (i > 0 && sameSide(own.at[i - 1], d.z)) || (i + 1 < n && sameSide(own.at[i + 1], d.z));
        if (otherSide && nextDay) continue;
        const double otherValue = v.other->empty() ? kNaN : (*v.other)[i];
        std::string evidence = std::string(v.name) + " " + degrees(values[i]);
        if (!std::isnan(otherValue))
            evidence += std::string(" (") + v.otherName + " " + degrees(otherValue) + ")";
        if (commonMissingCode(values[i]))
            evidence += ", a common code for a missing value (give it as one)";
        evidence += std::string(", where the record's ") + v.name +
                    " for the day of the year and the year is " + degrees(d.expected) +
                    ", spread " + degrees(d.spread) + (d.z < 0.0 ? " below it" : " above it") +
                    ": " + formatGeneral(std::abs(d.z), 3) + " spreads, chance " +
                    chanceText(chance) + ", " +
                    sharedLevel(o.level, static_cast<long>(own.tests),
                                v.isMax ? "Tmax values" : "Tmin values");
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
    const Variable tmax{"Tmax", &r.tmax, hasMin ? &r.tmin : &none, "Tmin", true};
    const Variable tmin{"Tmin", &r.tmin, hasMax ? &r.tmax : &none, "Tmax", false};
    const Departures maxDepartures = hasMax ? departuresOf(r, o, tmax, inconsistent) : Departures{};
    const Departures minDepartures = hasMin ? departuresOf(r, o, tmin, inconsistent) : Departures{};
    if (hasMax) flagOutliers(r, o, tmax, maxDepartures, minDepartures, flags);
    if (hasMin) flagOutliers(r, o, tmin, minDepartures, maxDepartures, flags);
}

}  // namespace rainseries
