#include "weather/weather_fit.h"

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/calendar.h"
#include "core/text.h"
#include "rainseries/error.h"
#include "weather/harmonics.h"
#include "weather/solar.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The record's days in order: rain, and the three variables (radiation
// estimated where the record has none).
struct WeatherRecordDays {
    std::vector<int> dayOfYear;
    std::vector<double> rain;
    std::array<std::vector<double>, kWeatherVariables> values;
};

WeatherRecordDays recordDays(const DailyRecord& record, double latitude, double elevation) {
    WeatherRecordDays r;
    const std::size_t n = record.values.size();
    r.dayOfYear.resize(n);
    r.rain = record.values;
    for (auto& v : r.values) v.assign(n, kNaN);
    const bool measured = !record.srad.empty();
    for (std::size_t i = 0; i < n; ++i) {
        const int day = static_cast<int>(i % kDaysPerYear);
        r.dayOfYear[i] = day;
        r.values[0][i] = record.tmax[i];
        r.values[1][i] = record.tmin[i];
        // Radiation as a share of the day's extraterrestrial radiation (none
        // in a polar night: the day is left out).
        const double srad = measured ? record.srad[i]
                                     : hargreavesRadiation(record.tmax[i], record.tmin[i],
                                                           latitude, elevation, day);
        const double top = extraterrestrialRadiation(latitude, day);
        r.values[2][i] = top > 0.1 ? srad / top : kNaN;
    }
    return r;
}

// The wet-day state of day `i` of the record (-1: unknown).
int stateOf(const WeatherRecordDays& days, std::size_t i, double threshold) {
    const double r = days.rain[i];
    return std::isnan(r) ? -1 : (r >= threshold ? 1 : 0);
}

// The harmonics of the mean of `values` (a course for every day, plus the
// shifts of a wet day and of the wet shares before and after, the shares'
// shifts of their own on dry and on wet days, and the shifts by a wet day just
// before and just after on dry and on wet days, fitted together to the days
// whose neighbours' states are known) and of its SD on dry and on wet days;
// fills `residual` with the standardised residuals. (With one shift of the
// shares for both states a wet day's mean followed its neighbours as a dry
// day's does, which it does less: at Merced in April the record's wet days
// have Tmax residuals that fall as that mean rises, covariance -1.9 C2, and
// generated wet days, whose residuals are independent of it, came out with
// an SD of 4.3 C against the record's 3.7 C. The shares weigh the three days
// alike, and the day next to a day weighs more: at Merced the record's Tmax
// residuals regressed on a wet day before were -0.5 to -1.9 C in spring and
// autumn, and moved with yesterday's residual, which generated days, whose
// means do not follow yesterday's residual, left out of their lag-1
// correlation.)
void fitVariable(const WeatherRecordDays& days, const std::vector<double>& values,
                 double threshold, WeatherVariable& variable, std::vector<double>& residual) {
    const std::size_t n = values.size();
    std::vector<double> chosen(n, kNaN);
    constexpr std::size_t kGroups = 10;
    std::vector<double> factors(kGroups * n, 0.0);
    std::vector<int> state(n, -1);
    for (std::size_t i = kWeatherSpellWindow; i + kWeatherSpellWindow < n; ++i) {
        const int now = stateOf(days, i, threshold);
        if (now < 0 || std::isnan(values[i])) continue;
        double before = 0.0, after = 0.0;
        bool known = true;
        for (std::size_t j = 1; j <= kWeatherSpellWindow; ++j) {
            const int b = stateOf(days, i - j, threshold);
            const int a = stateOf(days, i + j, threshold);
            known = known && a >= 0 && b >= 0;
            before += b;
            after += a;
        }
        if (!known) continue;
        chosen[i] = values[i];
        state[i] = now;
        const double shareBefore = before / kWeatherSpellWindow;
        const double shareAfter = after / kWeatherSpellWindow;
        double* f = factors.data() + kGroups * i;
        f[0] = 1.0;
        f[1] = now;
        f[2] = shareBefore;
        f[3] = shareAfter;
        f[4] = now * shareBefore;
        f[5] = now * shareAfter;
        // The day before and the day after on their own.
        const int dayBefore = stateOf(days, i - 1, threshold);
        const int dayAfter = stateOf(days, i + 1, threshold);
        f[6] = dayBefore;
        f[7] = dayAfter;
        f[8] = now * dayBefore;
        f[9] = now * dayAfter;
    }
    std::array<Harmonics, kGroups> parts{};
    if (!fitHarmonicGroups(days.dayOfYear, factors, chosen, parts))
        throw Error(ErrorKind::invalid,
                    "too few days with temperature and radiation to fit their course through "
                    "the year");
    variable.meanDry = parts[0];
    variable.afterWetDry = parts[2];
    variable.beforeWetDry = parts[3];
    variable.afterWetDayDry = parts[6];
    variable.beforeWetDayDry = parts[7];
    for (std::size_t t = 0; t < kHarmonicTerms; ++t) {
        variable.meanWet[t] = parts[0][t] + parts[1][t];
        variable.afterWetWet[t] = parts[2][t] + parts[4][t];
        variable.beforeWetWet[t] = parts[3][t] + parts[5][t];
        variable.afterWetDayWet[t] = parts[6][t] + parts[8][t];
        variable.beforeWetDayWet[t] = parts[7][t] + parts[9][t];
    }
    const auto meanOf = [&](std::size_t i) {
        const int d = days.dayOfYear[i];
        double mean = 0.0;
        for (std::size_t g = 0; g < parts.size(); ++g)
            mean += factors[kGroups * i + g] * harmonicValue(parts[g], d);
        return mean;
    };
    for (const int wet : {0, 1}) {
        std::vector<double> squares(n, kNaN);
        for (std::size_t i = 0; i < n; ++i)
            if (state[i] == wet) {
                const double e = chosen[i] - meanOf(i);
                squares[i] = e * e;
            }
        Harmonics variance{};
        if (!fitHarmonics(days.dayOfYear, squares, variance))
            throw Error(ErrorKind::invalid,
                        std::string("too few ") + (wet != 0 ? "wet" : "dry") +
                            " days with temperature and radiation to fit their spread through "
                            "the year");
        // The SD through the year, as harmonics of its own.
        std::vector<int> yearDays(kDaysPerYear);
        std::vector<double> sds(kDaysPerYear);
        for (int d = 0; d < kDaysPerYear; ++d) {
            yearDays[static_cast<std::size_t>(d)] = d;
            sds[static_cast<std::size_t>(d)] =
                std::sqrt(std::max(harmonicValue(variance, d), 0.01 * variance[0]));
        }
        Harmonics& sd = wet != 0 ? variable.sdWet : variable.sdDry;
        fitHarmonics(yearDays, sds, sd);
        for (std::size_t i = 0; i < n; ++i)
            if (state[i] == wet)
                residual[i] = (chosen[i] - meanOf(i)) /
                              std::max(harmonicValue(sd, days.dayOfYear[i]), 1e-6);
    }
}

// B with B B' = c: its Cholesky factor, or where c is not positive definite
// (round-off, or a pair of states whose moments, taken over other days than
// its states', do not agree with theirs: De Bilt's wet days after dry ones in
// February, least eigenvalue -0.18), V sqrt(max(L, 0)) from its eigen
// decomposition, the nearest that is.
Eigen::Matrix3d squareRootOf(const Eigen::Matrix3d& c) {
    const Eigen::LLT<Eigen::Matrix3d> llt(c);
    if (llt.info() == Eigen::Success) return llt.matrixL();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(c);
    const Eigen::Vector3d roots = eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    // + 0.0: a root of 0 times a negative element is -0, which a station file
    // would read back as 0.
    return (eigen.eigenvectors() * roots.asDiagonal()).array() + 0.0;
}

// Sums of the products of residuals (z z', or z(t) z(t-1)') and their count.
struct ResidualSums {
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    long n = 0;
};

// The weight, in days, of all the month's days in a state's or a pair's
// correlations (below).
constexpr double kPriorDays = 20.0;

// The largest correlation of a pair of days in a row that the fit keeps: a
// singular value of S(now)^-1 C1 S(before)^-1 (below).
constexpr double kMaxPairCorrelation = 0.98;
// The least eigenvalue a state's lag-0 correlations are taken to have in
// their roots (a nearly singular C0 is no reason to divide by nothing).
constexpr double kLeastCorrelationEigenvalue = 1e-9;

// The symmetric square root of a correlation matrix and its inverse.
struct SymmetricRoots {
    Eigen::Matrix3d root, inverse;
};

SymmetricRoots symmetricRootsOf(const Eigen::Matrix3d& c) {
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(c);
    const Eigen::Vector3d roots =
        eigen.eigenvalues().cwiseMax(kLeastCorrelationEigenvalue).cwiseSqrt();
    const Eigen::Matrix3d& v = eigen.eigenvectors();
    return {v * roots.asDiagonal() * v.transpose(),
            v * roots.cwiseInverse().asDiagonal() * v.transpose()};
}

// A pair's lag-1 correlations C1 held within what its two states' lag-0
// correlations allow. With S the symmetric roots of C0(state) and C0(state
// before), A C0(before) A' = S(now) M M' S(now) for M = S(now)^-1 C1
// S(before)^-1, so B B' = C0(now) - A C1' is a covariance only while no
// singular value of M is above 1; beyond it the residuals' spread grows from
// day to day. Separately estimated and drawn correlations can go beyond it,
// and a nearly singular C0 makes them: radiation estimated from the
// temperature range is nearly a function of Tmax and Tmin, and Merced's
// October fitted without its flagged days grew its residuals threefold a wet
// day (a generated Tmax of 2,000 C). Singular values above
// kMaxPairCorrelation are set to it, so that a day's residuals never spread
// beyond their state's, whatever the states before; a pair within the bound
// is kept as it is.
Eigen::Matrix3d heldWithinStates(const Eigen::Matrix3d& pair, const Eigen::Matrix3d& now,
                                 const Eigen::Matrix3d& before) {
    const SymmetricRoots n = symmetricRootsOf(now), b = symmetricRootsOf(before);
    const Eigen::Matrix3d m = n.inverse * pair * b.inverse;
    // M's singular values are the roots of M'M's eigenvalues; M V diag(min(s,
    // bound) / s) V' has them held at the bound, its singular vectors kept.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(m.transpose() * m);
    const Eigen::Vector3d singular = eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    if (singular.maxCoeff() <= kMaxPairCorrelation) return pair;
    Eigen::Vector3d factor;
    for (Eigen::Index i = 0; i < 3; ++i)
        factor(i) = singular(i) > kMaxPairCorrelation ? kMaxPairCorrelation / singular(i) : 1.0;
    const Eigen::Matrix3d& v = eigen.eigenvectors();
    return n.root * m * v * factor.asDiagonal() * v.transpose() * b.root;
}

struct DependenceFit {
    std::array<Eigen::Matrix3d, kWeatherStatePairs> a, b;
    std::array<Eigen::Matrix3d, 2> c0;  // each state's lag-0 correlations
};

// The A and B of a month's four pairs of states, from the residuals' lag-0
// moments on dry and on wet days and their lag-1 moments across each pair of
// states (a day's residuals times the day before's). The lag-0 correlations
// of each state (C0) and the lag-1 correlations of each pair (C1) give
// A = C1 C0(state before)^-1 and B B' = C0(state) - A C1', so that a day's
// residuals keep the correlations of its state and their correlation with the
// day before's is the pair's. (One A and B for all days fitted Merced's
// January with a Tmax-Tmin correlation of 0.30 on dry and 0.33 on wet days
// against the record's 0.20 and 0.53, and a Tmax lag-1 correlation of 0.78
// from dry day to dry day and 0.77 from wet to wet against 0.84 and 0.67;
// with the pairs apart 0.21 and 0.57, 0.87 and 0.61.)
// Each state's and pair's correlations are drawn toward those of all the
// month's days by the weight of kPriorDays days, so that a state with few days
// (the wet days of a dry summer) takes the month's; a pair's are then held
// within what its states' allow (heldWithinStates).
DependenceFit fitDependence(const std::array<ResidualSums, 2>& lag0,
                            const std::array<ResidualSums, kWeatherStatePairs>& lag1) {
    const auto scaleOf = [](const Eigen::Matrix3d& moments) {
        return Eigen::Vector3d(moments.diagonal().cwiseMax(1e-12).cwiseSqrt().cwiseInverse());
    };
    const auto correlation = [](const Eigen::Vector3d& rows, const Eigen::Matrix3d& moments,
                                const Eigen::Vector3d& columns) {
        return Eigen::Matrix3d(rows.asDiagonal() * moments * columns.asDiagonal());
    };
    const auto drawn = [](const Eigen::Matrix3d& own, long n, const Eigen::Matrix3d& all) {
        const auto w = static_cast<double>(n);
        return Eigen::Matrix3d((w * own + kPriorDays * all) / (w + kPriorDays));
    };
    // All the month's days.
    const Eigen::Matrix3d moments0 =
        (lag0[0].sum + lag0[1].sum) / static_cast<double>(lag0[0].n + lag0[1].n);
    const Eigen::Vector3d scale = scaleOf(moments0);
    Eigen::Matrix3d sum1 = Eigen::Matrix3d::Zero();
    long pairs = 0;
    for (const ResidualSums& p : lag1) {
        sum1 += p.sum;
        pairs += p.n;
    }
    const Eigen::Matrix3d c0 = correlation(scale, moments0, scale);
    const Eigen::Matrix3d c1 = correlation(scale, sum1 / static_cast<double>(pairs), scale);
    // Each state's.
    std::array<Eigen::Matrix3d, 2> states{c0, c0};
    std::array<Eigen::Vector3d, 2> scales{scale, scale};
    for (std::size_t s = 0; s < 2; ++s) {
        if (lag0[s].n < 3) continue;
        const Eigen::Matrix3d moments = lag0[s].sum / static_cast<double>(lag0[s].n);
        scales[s] = scaleOf(moments);
        states[s] = drawn(correlation(scales[s], moments, scales[s]), lag0[s].n, c0);
    }
    DependenceFit fit;
    fit.c0 = states;
    for (std::size_t p = 0; p < kWeatherStatePairs; ++p) {
        const std::size_t before = p / 2, now = p % 2;
        Eigen::Matrix3d pair = c1;
        if (lag1[p].n > 0)
            pair = drawn(correlation(scales[now], lag1[p].sum / static_cast<double>(lag1[p].n),
                                     scales[before]),
                         lag1[p].n, c1);
        pair = heldWithinStates(pair, states[now], states[before]);
        fit.a[p] = pair * states[before].inverse();
        fit.b[p] = squareRootOf(states[now] - fit.a[p] * pair.transpose());
    }
    return fit;
}

// The residuals of one calendar month: each year's days in order, with
// their states, and the means of the years whose days are nearly all there.
struct MonthDays {
    std::vector<std::vector<unsigned char>> years;  // each year's wet states (unknown: dry)
    std::vector<double> yearNumbers;                // of the years with a mean
    std::vector<Eigen::Vector3d> means;             // their mean residuals
};

// Years of a month's means needed to measure how they vary.
constexpr std::size_t kMinAnomalyYears = 10;
// A month's mean counts when at least this share of its days have all three.
constexpr double kAnomalyDaysShare = 0.9;
// The most of the residuals' spread the monthly anomalies may take.
constexpr double kMaxAnomalyShare = 0.5;

// The covariance of the month's means from year to year about a straight
// line through the years (the record's trend is not the model's to repeat).
Eigen::Matrix3d yearToYearCovariance(const MonthDays& month) {
    const std::size_t n = month.means.size();
    const Eigen::Map<const Eigen::VectorXd> years(month.yearNumbers.data(),
                                                  static_cast<Eigen::Index>(n));
    Eigen::MatrixXd design(static_cast<Eigen::Index>(n), 2);
    design.col(0).setOnes();
    design.col(1) = years.array() - years.mean();
    Eigen::MatrixXd means(static_cast<Eigen::Index>(n), 3);
    for (std::size_t y = 0; y < n; ++y) means.row(static_cast<Eigen::Index>(y)) = month.means[y];
    const Eigen::MatrixXd coefficients = design.colPivHouseholderQr().solve(means);
    const Eigen::MatrixXd departures = means - design * coefficients;
    return departures.transpose() * departures / static_cast<double>(n - 2);
}

// The covariance of a month's mean residuals that the day-to-day steps give
// alone, averaged over the record's years of that month (their own wet and
// dry days): exactly, from the residuals' covariance P(t) = A P(t-1) A' +
// B B' and that of a day with the sum S of the days before it,
// G(t) = A (P(t-1) + G(t-1)), as Var(S(t)) = Var(S(t-1)) + P(t) + G(t) + G(t)'.
Eigen::Matrix3d dayToDayCovariance(const MonthDays& month, const DependenceFit& fit) {
    Eigen::Matrix3d total = Eigen::Matrix3d::Zero();
    for (const std::vector<unsigned char>& states : month.years) {
        Eigen::Matrix3d p = fit.c0[states[0]];
        Eigen::Matrix3d g = Eigen::Matrix3d::Zero();
        Eigen::Matrix3d sum = p;
        for (std::size_t t = 1; t < states.size(); ++t) {
            const std::size_t pair = weatherStatePair(states[t - 1] != 0, states[t] != 0);
            const Eigen::Matrix3d& a = fit.a[pair];
            g = a * (p + g);
            p = a * p * a.transpose() + fit.b[pair] * fit.b[pair].transpose();
            sum += p + g + g.transpose();
        }
        const auto days = static_cast<double>(states.size());
        total += sum / (days * days);
    }
    return total / static_cast<double>(month.years.size());
}

// The month's anomalies (their covariance Q, in units of the residuals) and
// the steps of the days within them. The residuals' moments are those of
// the days' own steps plus Q, at lag 0 and at lag 1 alike, as an anomaly
// lasts the month; so the steps are fitted to the moments less Q, and Q is
// what the record's months vary from year to year beyond what those steps
// make them vary, found by turns (half of each new estimate taken, as the
// steps' share shrinks as Q grows). (Fitted to the whole moments, Merced's
// generated monthly means of Tmin varied 16 to 28 % less from year to year
// than the record's, and its days were more persistent within the month.)
struct MonthFit {
    DependenceFit steps;
    Eigen::Matrix3d anomaly = Eigen::Matrix3d::Zero();  // Q
};

MonthFit fitMonth(const std::array<ResidualSums, 2>& lag0,
                  const std::array<ResidualSums, kWeatherStatePairs>& lag1,
                  const MonthDays& days) {
    MonthFit fit;
    const auto less = [](ResidualSums sums, const Eigen::Matrix3d& q) {
        sums.sum -= static_cast<double>(sums.n) * q;
        return sums;
    };
    const auto stepsWith = [&](const Eigen::Matrix3d& q) {
        const std::array<ResidualSums, 2> own0{less(lag0[0], q), less(lag0[1], q)};
        std::array<ResidualSums, kWeatherStatePairs> own1;
        for (std::size_t p = 0; p < kWeatherStatePairs; ++p) own1[p] = less(lag1[p], q);
        return fitDependence(own0, own1);
    };
    fit.steps = stepsWith(fit.anomaly);
    if (days.means.size() < kMinAnomalyYears) return fit;
    const Eigen::Matrix3d observed = yearToYearCovariance(days);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        // The days' own residuals keep 1 - Q(v, v) of the spread.
        const Eigen::Vector3d keep = (1.0 - fit.anomaly.diagonal().array()).sqrt();
        const Eigen::Matrix3d fromDays =
            keep.asDiagonal() * dayToDayCovariance(days, fit.steps) * keep.asDiagonal();
        const Eigen::Matrix3d root = squareRootOf(observed - fromDays);
        Eigen::Matrix3d beyond = root * root.transpose();
        // At most kMaxAnomalyShare of any variable's spread.
        const Eigen::Vector3d shrink =
            (kMaxAnomalyShare / beyond.diagonal().array().max(kMaxAnomalyShare)).sqrt();
        beyond = shrink.asDiagonal() * beyond * shrink.asDiagonal();
        fit.anomaly = 0.5 * (fit.anomaly + beyond);
        fit.steps = stepsWith(fit.anomaly);
    }
    return fit;
}

}  // namespace

WeatherFitResult fitWeather(const DailyRecord& record, double threshold, double latitude,
                            double elevation) {
    if (record.tmax.size() != record.values.size() || record.tmin.size() != record.values.size())
        throw Error(ErrorKind::invalid, "the record has no maximum and minimum temperature");
    // A column that holds one value on every day it has is no measured
    // weather (a placeholder, a fill value): it has no spread to fit.
    for (const auto& [name, column] :
         {std::pair{"maximum temperature", &record.tmax},
          std::pair{"minimum temperature", &record.tmin}, std::pair{"radiation", &record.srad}}) {
        double first = kNaN;
        bool varies = false;
        long known = 0;
        for (const double v : *column) {
            if (!std::isfinite(v)) continue;
            if (known++ == 0) first = v;
            varies = varies || v != first;
        }
        if (known > 0 && !varies)
            throw Error(ErrorKind::invalid,
                        std::string("the record's ") + name + " is " + formatGeneral(first, 6) +
                            " on every day it has (" + std::to_string(known) +
                            " days): measured weather varies from day to day, so this is a "
                            "placeholder or fill value rather than a measurement");
    }
    const WeatherRecordDays days = recordDays(record, latitude, elevation);
    WeatherFitResult result;
    result.radiationSource =
        record.srad.empty()
            ? "estimated from the temperature range (Hargreaves-Samani, coefficient 0.16) and "
              "the latitude's extraterrestrial radiation"
            : "measured";
    result.model.radiationEstimated = record.srad.empty();
    const std::size_t n = days.rain.size();
    std::array<std::vector<double>, kWeatherVariables> z;
    for (std::size_t v = 0; v < kWeatherVariables; ++v) {
        z[v].assign(n, kNaN);
        fitVariable(days, days.values[v], threshold, result.model.variables[v], z[v]);
    }
    // Lag-0 moments of the residuals on the days of each month and state, and
    // lag-1 moments of the pairs of days in a row of each month (that of the
    // second day) and pair of states, on days that have all three.
    constexpr auto kMonthCount = static_cast<std::size_t>(kMonths);
    std::array<std::array<ResidualSums, 2>, kMonthCount> lag0;
    std::array<std::array<ResidualSums, kWeatherStatePairs>, kMonthCount> lag1;
    const auto complete = [&](std::size_t i) {
        return !std::isnan(z[0][i]) && !std::isnan(z[1][i]) && !std::isnan(z[2][i]);
    };
    long fitted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!complete(i)) continue;
        const auto m = static_cast<std::size_t>(kMonthOfDay[i % kDaysPerYear]);
        const bool wet = stateOf(days, i, threshold) == 1;
        const Eigen::Vector3d now(z[0][i], z[1][i], z[2][i]);
        ResidualSums& same = lag0[m][wet ? 1 : 0];
        same.sum += now * now.transpose();
        ++same.n;
        ++fitted;
        if (i > 0 && complete(i - 1)) {
            const bool wetBefore = stateOf(days, i - 1, threshold) == 1;
            const Eigen::Vector3d before(z[0][i - 1], z[1][i - 1], z[2][i - 1]);
            ResidualSums& pair = lag1[m][weatherStatePair(wetBefore, wet)];
            pair.sum += now * before.transpose();
            ++pair.n;
        }
    }
    // Each month of each year: its days' states, and its mean residuals
    // when nearly all its days have them.
    std::array<MonthDays, kMonthCount> months;
    for (std::size_t first = 0; first + kDaysPerYear <= n; first += kDaysPerYear)
        for (std::size_t m = 0; m < kMonthCount; ++m) {
            const std::size_t start = first + static_cast<std::size_t>(monthStart(static_cast<int>(m)));
            const auto length = static_cast<std::size_t>(kMonthLength[m]);
            std::vector<unsigned char> states(length);
            Eigen::Vector3d sum = Eigen::Vector3d::Zero();
            std::size_t present = 0;
            for (std::size_t d = 0; d < length; ++d) {
                states[d] = stateOf(days, start + d, threshold) == 1 ? 1 : 0;
                if (!complete(start + d)) continue;
                sum += Eigen::Vector3d(z[0][start + d], z[1][start + d], z[2][start + d]);
                ++present;
            }
            MonthDays& month = months[m];
            month.years.push_back(std::move(states));
            if (static_cast<double>(present) < kAnomalyDaysShare * static_cast<double>(length))
                continue;
            const std::size_t year = first / kDaysPerYear;
            month.yearNumbers.push_back(static_cast<double>(year));
            month.means.push_back(sum / static_cast<double>(present));
        }
    for (std::size_t m = 0; m < kMonthCount; ++m) {
        long pairs = 0;
        for (const ResidualSums& s : lag1[m]) pairs += s.n;
        if (pairs < 60)
            throw Error(ErrorKind::invalid,
                        std::string("fewer than 60 pairs of days in a row with rain, temperature "
                                    "and radiation in ") +
                            kMonthNames[m] + ": too few to fit their day-to-day correlation");
        const MonthFit fit = fitMonth(lag0[m], lag1[m], months[m]);
        const Eigen::Matrix3d anomaly = squareRootOf(fit.anomaly);
        for (std::size_t i = 0; i < kWeatherVariables; ++i)
            for (std::size_t j = 0; j < kWeatherVariables; ++j) {
                const auto row = static_cast<Eigen::Index>(i);
                const auto column = static_cast<Eigen::Index>(j);
                const std::size_t at = i * kWeatherVariables + j;
                result.model.monthlyAnomaly[m][at] = anomaly(row, column);
                for (std::size_t p = 0; p < kWeatherStatePairs; ++p) {
                    result.model.a[m][p][at] = fit.steps.a[p](row, column);
                    result.model.b[m][p][at] = fit.steps.b[p](row, column);
                }
            }
    }
    result.days = fitted;
    return result;
}

}  // namespace rainseries
