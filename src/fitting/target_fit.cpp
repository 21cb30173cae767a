#include "rainseries/fitting/target_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "rainseries/core/files.h"
#include "rainseries/generation/year_model.h"
#include "rainseries/generation/quotas.h"
#include "rainseries/generation/series_generator.h"
#include "rainseries/fitting/nelder_mead.h"
#include "rainseries/generation/random.h"
#include "rainseries/fitting/rate_model.h"

namespace rainseries {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Search ranges of the two spread knobs.
constexpr double kSpreadMax = 2.5;
constexpr double kCapFactorMin = 1.5;
constexpr double kCapFactorMax = 60.0;
constexpr double kWetFactorMin = 0.25;
// Long-run candidates per accepted year above which the wet days are let fall.
constexpr double kWideningLimit = 20.0;

using Complex = std::complex<double>;

// In-place iterative radix-2 fast Fourier transform; `inverse` uses the
// conjugate roots and divides by the size. The size must be a power of two.
void fft(std::vector<Complex>& a, bool inverse) {
    const std::size_t n = a.size();
    // Roots of unity e^(-2 pi i k / n), computed once per size.
    static std::vector<Complex> roots;
    if (roots.size() != n / 2) {
        roots.resize(n / 2);
        for (std::size_t k = 0; k < n / 2; ++k)
            roots[k] = std::polar(
                1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex w = inverse ? std::conj(roots[k * stride]) : roots[k * stride];
                const Complex u = a[i + k];
                const Complex v = a[i + k + half] * w;
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
    if (inverse) {
        for (Complex& x : a) x /= static_cast<double>(n);
    }
}

// Daily distribution of one month on the grid (scaled amounts).
std::vector<double> dailyDistribution(const MonthParams& p, double scale, double step) {
    const double pWet = p.pWet;
    const double mean = p.rateMean, sd = p.rateSd;
    const double top = scale * static_cast<double>(p.rainMax);  // largest value, scaled
    if (!(pWet > 0.0) || !(top > 0.0) || !std::isfinite(top)) return {1.0};
    const auto S = [&](double y) { return exceedance(y / scale, mean, sd); };
    std::vector<double> q;
    q.push_back(1.0 - pWet * S(0.0));
    for (std::size_t j = 0;; ++j) {
        const double lo = std::max(0.0, (static_cast<double>(j) - 0.5) * step);
        if (lo >= top) break;
        const double hi = std::min(top, (static_cast<double>(j) + 0.5) * step);
        if (q.size() <= j) q.push_back(0.0);
        q[j] += pWet * (S(lo) - S(hi));
    }
    const double atTop = pWet * S(top);
    const double pos = top / step;
    const auto below = static_cast<std::size_t>(std::floor(pos));
    const double frac = pos - static_cast<double>(below);
    if (q.size() < below + 2) q.resize(below + 2, 0.0);
    q[below] += atTop * (1.0 - frac);
    q[below + 1] += atTop * frac;
    return q;
}

// Finds the rateMean at which the expected amount of a wet-drawn day divided by
// the probability that it reaches the threshold t (the monthly total per wet
// day of the normals) equals `amount`, for rateSd = spread x rateMean and the
// bound rainMax. That ratio falls from rainMax as rateMean grows from 0; with a
// rate spread it reaches a minimum and rises again (only rates near 0 then give
// days at or above t, while the drizzle of all the others adds up), so the
// root on the falling side is taken. Returns false when there is none.
bool solveRateMean(double amount, double t, double spread, double rainMax, double& mean) {
    const auto h = [&](double lm) {
        const double mu = std::exp(lm);
        const double perWetDay =
            boundedMeanAmount(mu, spread * mu, rainMax) / exceedance(t, mu, spread * mu);
        return std::log(perWetDay / amount);
    };
    double a = std::log(1.0 / amount) - 1.0;
    double fa = h(a);
    for (int i = 0; i < 30 && !(fa > 0.0); ++i) a -= 1.0, fa = h(a);
    if (!(fa > 0.0)) return false;
    double b = a, fb = fa;
    for (int i = 0;; ++i) {
        const double next = h(b + 0.5);
        if (i == 80 || !(next < fb)) return false;  // past the minimum without a root
        b += 0.5;
        fb = next;
        if (fb < 0.0) break;
        a = b, fa = fb;
    }
    int side = 0;
    for (int i = 0; i < 200; ++i) {
        const double c = (a * fb - b * fa) / (fb - fa);
        const double fc = h(c);
        if (!std::isfinite(fc)) return false;
        if (std::fabs(fc) < 1e-11 || b - a < 1e-12) {
            mean = std::exp(c);
            return true;
        }
        if (fc > 0.0) {
            a = c, fa = fc;
            if (side == 1) fb *= 0.5;
            side = 1;
        } else {
            b = c, fb = fc;
            if (side == -1) fa *= 0.5;
            side = -1;
        }
    }
    mean = std::exp(0.5 * (a + b));
    return std::fabs(h(std::log(mean))) < 1e-8;
}

double simulatedShareObjective(const DeriveTarget& target, const ClassShares& shares, double cv) {
    if (!target.hasTable) {
        const double r = std::log(cv / target.cv);
        return std::isfinite(r) ? r * r : kInf;
    }
    double divergence = 0.0, worst = 0.0;
    for (int c = 0; c < 10; ++c) {
        const double t = target.table.shares[static_cast<std::size_t>(c)];
        if (!(t > 0.0)) continue;
        const double p = std::max(shares[static_cast<std::size_t>(c)], 1e-300);
        divergence += t * std::log(t / p);
        worst = std::max(worst, std::log(t / p));
    }
    return divergence + worst;
}

}  // namespace

bool parseNormals(const std::string& text, MonthNormal (&normals)[12], long& line,
                  std::string& reason) {
    std::size_t pos = 0;
    long n = 0;
    int month = 0;
    std::string_view l;
    while (nextLine(text, pos, l)) {
        ++n;
        const std::size_t first = l.find_first_not_of(" \t");
        if (first == std::string::npos || l[first] == '#') continue;
        line = n;
        if (month == 12) {
            reason = "more than twelve month rows";
            return false;
        }
        double v[3];
        const char* p = l.data() + first;
        const char* e = l.data() + l.size();
        for (int k = 0; k < 3; ++k) {
            while (p < e && (*p == ' ' || *p == '\t')) ++p;
            const auto r = std::from_chars(p, e, v[k]);
            if (r.ec != std::errc() || !std::isfinite(v[k]) ||
                (r.ptr < e && *r.ptr != ' ' && *r.ptr != '\t')) {
                reason = "expected three numbers: month, mean monthly total (mm), mean wet days";
                return false;
            }
            p = r.ptr;
        }
        while (p < e && (*p == ' ' || *p == '\t')) ++p;
        if (p != e) {
            reason = "more than three numbers: month, mean monthly total (mm), mean wet days";
            return false;
        }
        if (v[0] != month + 1) {
            reason = "month " + std::to_string(month + 1) + " expected here";
            return false;
        }
        if (v[1] < 0.0 || v[2] < 0.0 || v[2] > monthLength[month]) {
            reason = "total must be at least 0 and wet days between 0 and " +
                     std::to_string(monthLength[month]);
            return false;
        }
        if ((v[1] > 0.0) != (v[2] > 0.0)) {
            reason = "a month with rain needs wet days, and wet days need rain";
            return false;
        }
        normals[month++] = {v[1], v[2]};
    }
    if (month < 12) {
        line = 0;
        reason = "only " + std::to_string(month) + " of twelve month rows";
        return false;
    }
    return true;
}

bool monthParamsFor(const DeriveTarget& target, double level, double spread, double capFactor,
                    double wetFactor, MonthParams (&params)[12]) {
    const double t = target.threshold / target.scale;  // the threshold before scaling
    for (int m = 0; m < 12; ++m) {
        const MonthNormal& n = target.normals[m];
        if (!(n.total > 0.0) || !(n.wetDays > 0.0)) {
            params[m] = {0.0f, 1.0f, 0.0f, 0.0f};
            continue;
        }
        const double wetDays = wetFactor * n.wetDays;
        const double amount = level * n.total / target.scale / wetDays;  // per wet day
        if (!(amount > t)) return false;
        // Where the spread and the bound cannot give the wanted amount per wet
        // day (see solveRateMean), the month's bound is lowered until they can.
        double rainMax = capFactor * amount;
        double mean = 0.0;
        for (int attempt = 0; !solveRateMean(amount, t, spread, rainMax, mean); ++attempt) {
            if (attempt == 30) return false;
            rainMax = amount + 0.7 * (rainMax - amount);
        }
        const double pWet = wetDays / monthLength[m] / exceedance(t, mean, spread * mean);
        if (!(pWet <= 1.0)) return false;
        params[m] = {static_cast<float>(pWet), static_cast<float>(mean),
                     static_cast<float>(spread * mean), static_cast<float>(rainMax)};
    }
    return true;
}

ClassShares annualDistribution(const MonthParams (&params)[12], double scale, double& mean,
                               double& cv, double step) {
    std::vector<double> daily[12];
    double mu = 0.0, var = 0.0, widest = 0.0;
    for (int m = 0; m < 12; ++m) {
        daily[m] = dailyDistribution(params[m], scale, step);
        double m1 = 0.0, m2 = 0.0;
        for (std::size_t j = 0; j < daily[m].size(); ++j) {
            const double y = static_cast<double>(j) * step;
            m1 += daily[m][j] * y;
            m2 += daily[m][j] * y * y;
        }
        mu += monthLength[m] * m1;
        var += monthLength[m] * (m2 - m1 * m1);
        widest = std::max(widest, static_cast<double>(daily[m].size()));
    }
    // Room for the whole distribution, so that the circular convolution does
    // not wrap mass around.
    const double need = (mu + 20.0 * std::sqrt(std::max(var, 0.0))) / step + 2.0 * widest;
    if (!(need < 131072.0)) {  // no usable distribution: not a number, or tens of metres a year
        mean = cv = std::numeric_limits<double>::quiet_NaN();
        return ClassShares(11, std::numeric_limits<double>::quiet_NaN());
    }
    std::size_t n = 1024;
    while (static_cast<double>(n) < need) n <<= 1;
    std::vector<Complex> total(n, Complex(1.0, 0.0));
    std::vector<Complex> f(n);
    for (int m = 0; m < 12; ++m) {
        std::fill(f.begin(), f.end(), Complex());
        for (std::size_t j = 0; j < daily[m].size(); ++j) f[j] = daily[m][j];
        fft(f, false);
        for (std::size_t k = 0; k < n; ++k) {
            Complex power(1.0, 0.0), base = f[k];
            for (int e = monthLength[m]; e > 0; e >>= 1) {
                if (e & 1) power *= base;
                base *= base;
            }
            total[k] *= power;
        }
    }
    fft(total, true);
    ClassShares shares(11, 0.0);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double p = std::max(total[k].real(), 0.0);
        const double y = static_cast<double>(k) * step;
        s1 += p * y;
        s2 += p * y * y;
        const double c = y / 100.0;
        if (c >= 10.0) {
            shares[10] += c == 10.0 ? 0.5 * p : p;
            if (c == 10.0) shares[9] += 0.5 * p;
            continue;
        }
        const auto cls = static_cast<std::size_t>(c);
        if (static_cast<double>(cls) == c && cls > 0) {
            shares[cls] += 0.5 * p;
            shares[cls - 1] += 0.5 * p;
        } else {
            shares[cls] += p;
        }
    }
    double sum = 0.0;
    for (const double s : shares) sum += s;
    for (double& s : shares) s /= sum;
    mean = s1 / sum;
    const double variance = s2 / sum - mean * mean;
    cv = mean > 0.0 ? std::sqrt(std::max(variance, 0.0)) / mean : 0.0;
    return shares;
}

bool deriveParams(const DeriveTarget& target, DeriveResult& result, std::string& problem) {
    result = DeriveResult{};
    double normalsSum = 0.0;
    for (const MonthNormal& n : target.normals) normalsSum += n.total;
    if (!(normalsSum > 0.0)) {
        problem = "the normals have no rain";
        return false;
    }
    if (target.hasTable) {
        double shareSum = 0.0;
        for (const float v : target.table.shares) {
            if (!(v >= 0.0f && v <= 1.0f)) {
                problem = "class shares must lie between 0 and 1";
                return false;
            }
            shareSum += static_cast<double>(v);
        }
        if (std::fabs(shareSum - 1.0) > 0.02) {
            problem = "class shares add up to " + std::to_string(shareSum) + ", not 1";
            return false;
        }
    } else if (!(target.cv > 0.0)) {
        problem = "no class table and no coefficient of variation to aim at";
        return false;
    }
    if (!(target.scale > 0.0) || !(target.threshold > 0.0)) {
        problem = "the scale factor and the wet-day threshold must be positive";
        return false;
    }
    const double wanted = target.mean > 0.0 ? target.mean
                          : target.hasTable ? target.table.mean()
                                            : normalsSum;
    result.level = wanted / normalsSum;
    for (int m = 0; m < 12; ++m) {
        const MonthNormal& n = target.normals[m];
        result.monthlyTotals[m] = result.level * n.total;
        if (n.wetDays > 0.0 && !(result.level * n.total / n.wetDays > target.threshold)) {
            problem = std::string(monthNames[m]) + ": mean amount per wet day (" +
                      std::to_string(result.level * n.total / n.wetDays) +
                      " mm) is not above the wet-day threshold";
            return false;
        }
    }

    const auto evaluate = [&](double spread, double capFactor, double wetFactor,
                              MonthParams(&p)[12], double& mean, double& cv, ClassShares& shares) {
        if (!monthParamsFor(target, result.level, spread, capFactor, wetFactor, p)) return kInf;
        shares = annualDistribution(p, target.scale, mean, cv);
        return simulatedShareObjective(target, shares, cv);
    };
    const double logCapMin = std::log(kCapFactorMin), logCapMax = std::log(kCapFactorMax);
    const double logWetMin = std::log(kWetFactorMin);
    // x = (spread, log bound factor[, log wet-day factor]); outside the box the
    // nearest point inside is evaluated, plus a penalty for the distance.
    const auto objective = [&](const std::vector<double>& x) {
        const double spread = std::clamp(x[0], 0.0, kSpreadMax);
        const double logCap = std::clamp(x[1], logCapMin, logCapMax);
        const double logWet = x.size() > 2 ? std::clamp(x[2], logWetMin, 0.0) : 0.0;
        double outside = std::fabs(spread - x[0]) + std::fabs(logCap - x[1]);
        if (x.size() > 2) outside += std::fabs(logWet - x[2]);
        MonthParams p[12];
        double mean = 0.0, cv = 0.0;
        ClassShares shares;
        return evaluate(spread, std::exp(logCap), std::exp(logWet), p, mean, cv, shares) +
               10.0 * outside;
    };
    const auto search = [&](const std::vector<double>& wetGrid, std::vector<double>& best) {
        double bestValue = kInf;
        for (const double wet : wetGrid) {
            for (int i = 0; i <= 10; ++i) {
                for (int j = 0; j <= 10; ++j) {
                    std::vector<double> x = {kSpreadMax * i / 10.0,
                                             logCapMin + (logCapMax - logCapMin) * j / 10.0};
                    if (wetGrid.size() > 1) x.push_back(std::log(wet));
                    const double v = objective(x);
                    if (v < bestValue) bestValue = v, best = x;
                }
            }
        }
        if (best.empty()) return;
        std::vector<double> step = {0.1, 0.15};
        if (best.size() > 2) step.push_back(0.1);
        const SimplexResult refined = minimizeSimplex(objective, best, step, 1e-6, 300);
        if (refined.value < bestValue) best = refined.x;
    };
    const auto adopt = [&](const std::vector<double>& x) {
        result.spread = std::clamp(x[0], 0.0, kSpreadMax);
        result.capFactor = std::exp(std::clamp(x[1], logCapMin, logCapMax));
        result.wetFactor = x.size() > 2 ? std::exp(std::clamp(x[2], logWetMin, 0.0)) : 1.0;
        evaluate(result.spread, result.capFactor, result.wetFactor, result.params,
                 result.predictedMean, result.predictedCv, result.predicted);
    };
    std::vector<double> best;
    search({1.0}, best);
    if (best.empty()) {
        problem = "no rate spread and bound give every month its wet days (pWet would exceed 1)";
        return false;
    }
    adopt(best);
    if (target.hasTable && longRunCandidates(target.table, result.predicted) > kWideningLimit) {
        // Spread and bound alone leave a class of the table (nearly) out of
        // reach: let the number of wet days fall as well.
        std::vector<double> wider;
        search({0.8, 0.65, 0.5, 0.4, 0.32, 0.25}, wider);
        if (!wider.empty()) {
            DeriveResult first = result;
            adopt(wider);
            if (longRunCandidates(target.table, result.predicted) >=
                longRunCandidates(target.table, first.predicted))
                result = first;
        }
    }
    return true;
}

SimulatedYears simulateYears(const MonthParams (&params)[12], float scale, long count,
                             std::uint64_t seed, double wetThreshold) {
    SimulatedYears s;
    s.shares.assign(11, 0.0);
    RandomStream st;
    st.seed(seed);
    std::vector<float> row(kDaysPerYear);
    double sum = 0.0, sumSq = 0.0;
    for (long y = 0; y < count; ++y) {
        const float total = generateYear(params, scale, row.data(), st);
        const int c = annualClass(total);
        s.shares[c < 0 ? 10 : static_cast<std::size_t>(c)] += 1.0;
        sum += static_cast<double>(total);
        sumSq += static_cast<double>(total) * static_cast<double>(total);
        std::size_t k = 0;
        for (int m = 0; m < 12; ++m) {
            for (int d = 0; d < monthLength[m]; ++d, ++k) {
                s.monthlyMean[m] += static_cast<double>(row[k]);
                if (static_cast<double>(row[k]) >= wetThreshold) s.monthlyWet[m] += 1.0;
            }
        }
    }
    const auto n = static_cast<double>(count);
    for (double& v : s.shares) v /= n;
    for (int m = 0; m < 12; ++m) {
        s.monthlyMean[m] /= n;
        s.monthlyWet[m] /= n;
    }
    s.mean = sum / n;
    const double variance = std::max(sumSq / n - s.mean * s.mean, 0.0);
    s.cv = s.mean > 0.0 ? std::sqrt(variance) / s.mean : 0.0;
    return s;
}

std::uint64_t seriesCandidates(const MonthParams (&params)[12], float scale,
                               const ClassTable& table, int length, std::uint64_t seed,
                               std::uint64_t limit) {
    QuotaCounter quotas(table, length);
    RandomStream st;
    st.seed(seed);
    std::vector<float> rows(static_cast<std::size_t>(length) * kDaysPerYear);
    const FillResult fill = acceptYears(params, scale, quotas, rows.data(), st, limit);
    return fill.stalled ? 0 : fill.candidates;
}

double longRunCandidates(const ClassTable& table, const ClassShares& shares) {
    if (table.checksNothing()) return shares[10] < 1.0 ? 1.0 / (1.0 - shares[10]) : kInf;
    double worst = 0.0;
    for (std::size_t c = 0; c < 10; ++c) {
        const double t = table.shares[c];
        if (!(t > 0.0)) continue;
        if (shares[c] > 0.0) {
            worst = std::max(worst, t / shares[c]);
        } else {
            worst = kInf;
        }
        if (std::isinf(worst)) break;
    }
    return worst;
}

namespace {

std::string fmt(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string padLeft(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::string deriveReport(const DeriveTarget& target, const DeriveResult& result,
                         const SimulatedYears& simulated, long simulatedYears, std::uint64_t seed,
                         const std::vector<int>& measuredLengths,
                         const std::vector<double>& measured) {
    double normalsSum = 0.0;
    for (const MonthNormal& n : target.normals) normalsSum += n.total;
    const double wanted = normalsSum * result.level;
    std::string out;
    out += "target mean annual total: " + fmt(wanted, 1) + " mm (normals " + fmt(normalsSum, 1) +
           " mm, scaled by " + fmt(result.level, 4) + "); scale factor " + fmt(target.scale, 4) +
           "; wet day: at least " + fmt(target.threshold, 2) + " mm\n";
    out += "rate spread (rateSd / rateMean): " + fmt(result.spread, 4) +
           "; bound factor (rainMax / mean wet-day amount): " + fmt(result.capFactor, 3) +
           "; wet days: " + fmt(result.wetFactor, 3) + " x the normals'\n";
    out += "\nclass        target  computed  simulated (" + std::to_string(simulatedYears) +
           " unconditioned years, seed " + std::to_string(seed) + ")\n";
    for (int c = 0; c < 11; ++c) {
        std::string label = c < 10 ? std::to_string(100 * c) + "-" + std::to_string(100 * (c + 1))
                                   : std::string(">=1000");
        label.resize(10, ' ');
        const std::string tgt =
            c == 10 ? std::string("-")
                    : (target.hasTable ? fmt(static_cast<double>(target.table.shares[static_cast<std::size_t>(c)]), 3)
                                       : std::string("any"));
        out += label + padLeft(tgt, 8) +
               padLeft(fmt(result.predicted[static_cast<std::size_t>(c)], 4), 10) +
               padLeft(fmt(simulated.shares[static_cast<std::size_t>(c)], 4), 11) + "\n";
    }
    out += "\nmean annual total: target " + fmt(wanted, 1) + " mm, computed " +
           fmt(result.predictedMean, 1) + " mm, simulated " + fmt(simulated.mean, 1) + " mm\n";
    out += "coefficient of variation: " +
           (target.hasTable ? std::string() : "target " + fmt(target.cv, 3) + ", ") + "computed " +
           fmt(result.predictedCv, 3) + ", simulated " + fmt(simulated.cv, 3) + "\n";
    const double longRun = longRunCandidates(
        target.hasTable ? target.table : ClassTable::noCheck(), simulated.shares);
    out += "candidates per accepted year under the quotas: long run " +
           (std::isfinite(longRun) ? fmt(longRun, 2)
                                   : std::string("unbounded (a class is never reached)"));
    for (std::size_t i = 0; i < measured.size() && i < measuredLengths.size(); ++i) {
        out += "; " + std::to_string(measuredLengths[i]) + "-year series " +
               (measured[i] > 0.0 ? fmt(measured[i], 2) : std::string("not filled"));
    }
    out += "\n\nmonth      total mm  wet days     pWet  rateMean    rateSd   rainMax\n";
    for (int m = 0; m < 12; ++m) {
        std::string line = monthNames[m];
        line.resize(9, ' ');
        const MonthParams& p = result.params[m];
        line += padLeft(fmt(result.monthlyTotals[m], 1), 10) +
                padLeft(fmt(result.wetFactor * target.normals[m].wetDays, 1), 10) +
                padLeft(fmt(static_cast<double>(p.pWet), 4), 9) +
                padLeft(fmt(static_cast<double>(p.rateMean), 4), 10) +
                padLeft(fmt(static_cast<double>(p.rateSd), 4), 10) +
                padLeft(fmt(static_cast<double>(p.rainMax), 1), 10);
        out += line + "\n";
    }
    return out;
}

}  // namespace rainseries
