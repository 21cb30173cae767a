#include "weather/weather_fit.h"

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "generation/calendar.h"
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

// B with B B' = c: its Cholesky factor, or where round-off leaves c not
// positive definite, V sqrt(max(L, 0)) from its eigen decomposition.
Eigen::Matrix3d squareRootOf(const Eigen::Matrix3d& c) {
    const Eigen::LLT<Eigen::Matrix3d> llt(c);
    if (llt.info() == Eigen::Success) return llt.matrixL();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(c);
    const Eigen::Vector3d roots = eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    return eigen.eigenvectors() * roots.asDiagonal();
}

}  // namespace

WeatherFitResult fitWeather(const DailyRecord& record, double threshold, double latitude,
                            double elevation) {
    if (record.tmax.size() != record.values.size() || record.tmin.size() != record.values.size())
        throw Error(ErrorKind::invalid, "the record has no maximum and minimum temperature");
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
    // Lag-0 and lag-1 moments of the residuals on days (and pairs of days
    // in a row) that have all three, month by month (a pair in the month of
    // its second day).
    std::array<Eigen::Matrix3d, kMonths> s0, s1;
    std::array<long, kMonths> n0{}, n1{};
    constexpr auto kMonthCount = static_cast<std::size_t>(kMonths);
    for (std::size_t m = 0; m < kMonthCount; ++m) {
        s0[m].setZero();
        s1[m].setZero();
    }
    const auto complete = [&](std::size_t i) {
        return !std::isnan(z[0][i]) && !std::isnan(z[1][i]) && !std::isnan(z[2][i]);
    };
    long fitted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!complete(i)) continue;
        const auto m = static_cast<std::size_t>(kMonthOfDay[i % kDaysPerYear]);
        const Eigen::Vector3d now(z[0][i], z[1][i], z[2][i]);
        s0[m] += now * now.transpose();
        ++n0[m];
        ++fitted;
        if (i > 0 && complete(i - 1)) {
            const Eigen::Vector3d before(z[0][i - 1], z[1][i - 1], z[2][i - 1]);
            s1[m] += now * before.transpose();
            ++n1[m];
        }
    }
    for (std::size_t m = 0; m < kMonthCount; ++m) {
        if (n1[m] < 60)
            throw Error(ErrorKind::invalid,
                        std::string("fewer than 60 pairs of days in a row with rain, temperature "
                                    "and radiation in ") +
                            kMonthNames[m] + ": too few to fit their day-to-day correlation");
        s0[m] /= static_cast<double>(n0[m]);
        s1[m] /= static_cast<double>(n1[m]);
        const Eigen::Vector3d scale = s0[m].diagonal().cwiseSqrt().cwiseInverse();
        const Eigen::Matrix3d m0 = scale.asDiagonal() * s0[m] * scale.asDiagonal();
        const Eigen::Matrix3d m1 = scale.asDiagonal() * s1[m] * scale.asDiagonal();
        const Eigen::Matrix3d a = m1 * m0.inverse();
        const Eigen::Matrix3d b = squareRootOf(m0 - a * m1.transpose());
        for (std::size_t i = 0; i < kWeatherVariables; ++i)
            for (std::size_t j = 0; j < kWeatherVariables; ++j) {
                result.model.a[m][i * kWeatherVariables + j] =
                    a(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
                result.model.b[m][i * kWeatherVariables + j] =
                    b(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
            }
    }
    result.days = fitted;
    return result;
}

}  // namespace rainseries
