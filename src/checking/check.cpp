#include "rainseries/checking/check.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "rainseries/core/files.h"
#include "rainseries/generation/quotas.h"
#include "rainseries/generation/year_model.h"
#include "rainseries/generation/series_file.h"
#include "rainseries/generation/stations.h"

namespace rainseries {

const char* const seasonNames[4] = {"Dec-Feb", "Mar-May", "Jun-Aug", "Sep-Nov"};

const int spellBinLow[kSpellBins] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 31, 61};
const char* const spellBinLabels[kSpellBins] = {"1", "2", "3",  "4",     "5",     "6",     "7",
                                                "8", "9", "10", "11-15", "16-30", "31-60", "61+"};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;



// ---------------------------------------------------------------------------
// Adaptive Gauss-Kronrod quadrature of four functions at once.

using Vec4 = std::array<double, 4>;

constexpr double kXgk[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr double kWgk[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double kWg[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                           0.381830050505118944950369775488975,
                           0.417959183673469387755102040816327};

using Integrand = std::function<Vec4(double)>;

// One 15-point Kronrod estimate on [a, b] and its difference to the 7-point
// Gauss estimate.
void gk15(const Integrand& f, double a, double b, Vec4& result, Vec4& error) {
    const double centre = 0.5 * (a + b);
    const double half = 0.5 * (b - a);
    Vec4 k{}, g{};
    for (int i = 0; i < 8; ++i) {
        const double dx = half * kXgk[i];
        const Vec4 lo = f(centre - dx);
        const Vec4 hi = i == 7 ? Vec4{} : f(centre + dx);
        for (std::size_t c = 0; c < 4; ++c) {
            const double sum = i == 7 ? lo[c] : lo[c] + hi[c];
            k[c] += kWgk[i] * sum;
            if (i % 2 == 1) g[c] += kWg[i / 2] * sum;
        }
    }
    for (std::size_t c = 0; c < 4; ++c) {
        result[c] = k[c] * half;
        error[c] = std::fabs((k[c] - g[c]) * half);
    }
}

// Integrates on [a, b], bisecting while a part's error exceeds its share of the
// tolerance `tol` (per component, scaled by the part's width).
void adaptive(const Integrand& f, double a, double b, const Vec4& tol, double width, int depth,
              Vec4& sum) {
    Vec4 r, e;
    gk15(f, a, b, r, e);
    bool good = true;
    for (std::size_t c = 0; c < 4; ++c)
        if (e[c] > tol[c] * (b - a) / width) good = false;
    if (good || depth >= 60) {
        for (std::size_t c = 0; c < 4; ++c) sum[c] += r[c];
        return;
    }
    const double mid = 0.5 * (a + b);
    adaptive(f, a, mid, tol, width, depth + 1, sum);
    adaptive(f, mid, b, tol, width, depth + 1, sum);
}

Vec4 integrate(const Integrand& f, double a, double b) {
    // A first pass fixes the scale of each component for the tolerance.
    constexpr int kPanels = 16;
    Vec4 rough{};
    const double step = (b - a) / kPanels;
    for (int i = 0; i < kPanels; ++i) {
        Vec4 r, e;
        gk15(f, a + step * i, i + 1 == kPanels ? b : a + step * (i + 1), r, e);
        for (std::size_t c = 0; c < 4; ++c) rough[c] += r[c];
    }
    Vec4 tol;
    for (std::size_t c = 0; c < 4; ++c) tol[c] = 1e-11 * std::max(std::fabs(rough[c]), 1e-300);
    Vec4 sum{};
    for (int i = 0; i < kPanels; ++i)
        adaptive(f, a + step * i, i + 1 == kPanels ? b : a + step * (i + 1), tol, b - a, 0, sum);
    return sum;
}

}  // namespace

double boundedExpMoment(int k, double c) {
    if (c < 1.0) {
        // k * sum_n (-c)^n / (n! (k + n)): the lower incomplete gamma function's series.
        double term = 1.0;
        double sum = 0.0;
        for (int n = 0; n < 30; ++n) {
            sum += term / (k + n);
            term *= -c / (n + 1);
        }
        return k * sum;
    }
    // k! (1 - e^-c sum_{j<k} c^j / j!) / c^k.
    double partial = 0.0;
    double term = 1.0;
    double factorial = 1.0;
    for (int j = 0; j < k; ++j) {
        partial += term;
        term *= c / (j + 1);
        factorial *= j + 1;
    }
    return factorial * (1.0 - std::exp(-c) * partial) / std::pow(c, k);
}

DayModel dayModel(const MonthParams& month, float scale) {
    DayModel d;
    const double mu = month.rateMean;
    const double sigma = std::fabs(static_cast<double>(month.rateSd));
    const double rainMax = month.rainMax;
    d.bound = scale * month.rainMax;
    if (!std::isfinite(month.pWet) || !std::isfinite(mu) || !std::isfinite(sigma) ||
        !std::isfinite(rainMax) || !std::isfinite(scale))
        return d;
    d.valid = true;
    d.pWet = static_cast<double>(wetThreshold(month.pWet)) / 32768.0;
    if (sigma == 0.0) {
        d.pRatePos = mu >= 0.0 ? 1.0 : 0.0;
    } else {
        d.pRatePos = 0.5 * std::erfc(-mu / (sigma * std::sqrt(2.0)));
    }
    // A value is above 0 only when the bounded amount and the scale are.
    if (!(rainMax > 0.0) || !(scale > 0.0f)) d.pRatePos = 0.0;
    d.pPositive = d.pWet * d.pRatePos;
    if (!(d.pRatePos > 0.0)) return d;

    const double s = scale;
    if (sigma == 0.0) {
        for (int k = 1; k <= 4; ++k)
            d.m[static_cast<std::size_t>(k)] =
                std::pow(s * rainMax, k) * boundedExpMoment(k, mu * rainMax);
        d.hasMoments = true;
        return d;
    }
    const double a = std::max(0.0, mu - 12.0 * sigma);
    const double b = mu + 12.0 * sigma;
    if (!(b > a)) return d;
    const Integrand f = [&](double rate) {
        const double z = (rate - mu) / sigma;
        const double density = std::exp(-0.5 * z * z) * kInvSqrt2Pi / sigma;
        const double c = rate * rainMax;
        Vec4 v;
        double power = 1.0;
        for (int k = 1; k <= 4; ++k) {
            power *= rainMax;
            v[static_cast<std::size_t>(k - 1)] = density * power * boundedExpMoment(k, c);
        }
        return v;
    };
    const Vec4 integral = integrate(f, a, b);
    double sk = 1.0;
    for (std::size_t k = 1; k <= 4; ++k) {
        sk *= s;
        d.m[k] = sk * integral[k - 1] / d.pRatePos;
    }
    d.hasMoments = true;
    return d;
}

double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

double binomialTwoSidedP(long k, long n, double p) {
    if (!(p > 0.0)) return k == 0 ? 1.0 : 0.0;
    if (!(p < 1.0)) return k == n ? 1.0 : 0.0;
    const double q = 1.0 - p;
    const double logPmf =
        std::lgamma(static_cast<double>(n) + 1.0) - std::lgamma(static_cast<double>(k) + 1.0) -
        std::lgamma(static_cast<double>(n - k) + 1.0) + static_cast<double>(k) * std::log(p) +
        static_cast<double>(n - k) * std::log1p(-p);
    double term = std::exp(logPmf);
    double tail = 0.0;
    if (static_cast<double>(k) <= static_cast<double>(n) * p) {
        // P(X <= k), from k downwards: pmf(j-1) = pmf(j) j q / ((n - j + 1) p).
        for (long j = k; j >= 0; --j) {
            tail += term;
            if (term < 1e-17 * tail || j == 0) break;
            term *= static_cast<double>(j) * q / (static_cast<double>(n - j + 1) * p);
        }
    } else {
        // P(X >= k), from k upwards: pmf(j+1) = pmf(j) (n - j) p / ((j + 1) q).
        for (long j = k; j <= n; ++j) {
            tail += term;
            if (term < 1e-17 * tail || j == n) break;
            term *= static_cast<double>(n - j) * p / (static_cast<double>(j + 1) * q);
        }
    }
    return std::min(1.0, 2.0 * tail);
}

double spellAtLeastProbability(const std::vector<double>& pPositive, bool wet, int season,
                               int length) {
    if (length <= 0) return 1.0;
    if (length > kDaysPerYear) return 0.0;
    const auto& months = kMonthOfDay;
    const auto L = static_cast<std::size_t>(length);
    // state[r]: probability that the current spell has r days (r < length) and
    // no counted spell was seen; outside: a spell of length or more days that
    // started outside the season is running.
    std::vector<double> state(L, 0.0), next(L, 0.0);
    state[0] = 1.0;
    double outside = 0.0;
    double hit = 0.0;
    for (int k = 0; k < kDaysPerYear; ++k) {
        const double pk = wet ? pPositive[static_cast<std::size_t>(k)]
                              : 1.0 - pPositive[static_cast<std::size_t>(k)];
        const double qk = 1.0 - pk;
        std::fill(next.begin(), next.end(), 0.0);
        double nextOutside = outside * pk;
        double broken = outside * qk;
        for (std::size_t r = 0; r < L; ++r) {
            if (state[r] == 0.0) continue;
            broken += state[r] * qk;
            const double cont = state[r] * pk;
            if (r + 1 < L) {
                next[r + 1] += cont;
            } else {
                const int start = k - length + 1;
                if (seasonOfMonth(months[static_cast<std::size_t>(start)]) == season)
                    hit += cont;
                else
                    nextOutside += cont;
            }
        }
        next[0] += broken;
        state.swap(next);
        outside = nextOutside;
    }
    return hit;
}

namespace {

// P(max over n years >= length) from the one-year probability h.
double maxAtLeast(double h, long n) {
    if (h >= 1.0) return 1.0;
    return -std::expm1(static_cast<double>(n) * std::log1p(-h));
}

void setTest(Statistic& s, double p) {
    s.isTest = true;
    s.p = p;
    s.verdict = Verdict::ok;
}

void setUntested(Statistic& s, std::string why) {
    s.isTest = false;
    s.p = -1;
    s.verdict = Verdict::untested;
    s.why = std::move(why);
}

void setBound(Statistic& s, bool ok) {
    s.isBound = true;
    s.verdict = ok ? Verdict::ok : Verdict::off;
}


}  // namespace

namespace {

// Per-year quantities of a series, in one flat array, so that the series and the
// reference years of the model are summed alike.
constexpr std::size_t qWet(std::size_t m) { return m; }       // days above 0 in month m
constexpr std::size_t qPos(std::size_t m) { return 12 + m; }  // sum of those days' values
constexpr std::size_t qSum(std::size_t m) { return 24 + m; }  // month total
constexpr std::size_t kQTotal = 36;                           // annual total
// Days in spells of a kind (0 wet, 1 dry) that start in season s, and their number.
constexpr std::size_t qLen(std::size_t kind, std::size_t s) { return 37 + 4 * kind + s; }
constexpr std::size_t qCnt(std::size_t kind, std::size_t s) { return 45 + 4 * kind + s; }
// Spells of a kind per length bin.
constexpr std::size_t qBin(std::size_t kind, std::size_t b) { return 53 + kSpellBins * kind + b; }
constexpr std::size_t kQ = 53 + 2 * kSpellBins;

struct YearValues {
    std::array<double, kQ> x{};
    float totalF = 0;  // float sum in day order, as the generator sums
    std::array<std::array<int, 4>, 2> longest{};
    std::array<float, 12> largest{};
    bool negative = false;
};

void yearValues(const float* row, YearValues& v) {
    const auto& months = kMonthOfDay;
    v = YearValues{};
    v.largest.fill(-std::numeric_limits<float>::infinity());
    int runLength = 0;
    bool runWet = false;
    int runStart = 0;
    const auto endRun = [&]() {
        if (runLength == 0) return;
        const std::size_t kind = runWet ? 0 : 1;
        const auto s =
            static_cast<std::size_t>(seasonOfMonth(months[static_cast<std::size_t>(runStart)]));
        v.x[qLen(kind, s)] += runLength;
        v.x[qCnt(kind, s)] += 1;
        v.longest[kind][s] = std::max(v.longest[kind][s], runLength);
        int bin = kSpellBins - 1;
        while (runLength < spellBinLow[bin]) --bin;
        v.x[qBin(kind, static_cast<std::size_t>(bin))] += 1;
    };
    for (int k = 0; k < kDaysPerYear; ++k) {
        const float value = row[k];
        const auto m = static_cast<std::size_t>(months[static_cast<std::size_t>(k)]);
        v.totalF += value;
        v.x[kQTotal] += value;
        v.x[qSum(m)] += value;
        const bool wet = value > 0.0f;
        if (wet) {
            v.x[qWet(m)] += 1;
            v.x[qPos(m)] += value;
        }
        if (value < 0.0f) v.negative = true;
        v.largest[m] = std::max(v.largest[m], value);
        if (runLength > 0 && wet == runWet) {
            ++runLength;
        } else {
            endRun();
            runLength = 1;
            runWet = wet;
            runStart = k;
        }
    }
    endRun();
}

// Years of the model sorted by annual class: the reference for series whose
// years were selected by class. Sums and cross products per class of the
// quantities the tests need.
constexpr std::uint64_t kReferenceSeed = 20240917;
constexpr long kReferenceMin = 20000;
constexpr long kReferenceMax = 400000;

struct Reference {
    long candidates = 0;
    std::array<long, 10> years{};
    std::array<std::array<double, kQ>, 10> sum{};
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::array<std::vector<double>, 10> cross;

    std::size_t pairIndex(std::size_t i, std::size_t j) const {
        for (std::size_t p = 0; p < pairs.size(); ++p)
            if (pairs[p] == std::pair{i, j}) return p;
        return pairs.size();
    }
    double mean(std::size_t c, std::size_t i) const {
        return sum[c][i] / static_cast<double>(years[c]);
    }
    double cov(std::size_t c, std::size_t i, std::size_t j) const {
        const double n = static_cast<double>(years[c]);
        const double cr = cross[c][pairIndex(i, j)];
        return (cr - n * mean(c, i) * mean(c, j)) / (n - 1);
    }
};

// Simulates model years with the generator (a stream of its own, fixed seed)
// until every class that the series uses has ten times its count of years, at
// least kReferenceMin and at most kReferenceMax candidate years.
Reference simulateReference(const MonthParams (&months)[12], float scale,
                            const std::array<long, 10>& used) {
    Reference ref;
    for (std::size_t m = 0; m < 12; ++m) {
        ref.pairs.emplace_back(qWet(m), qWet(m));
        ref.pairs.emplace_back(qPos(m), qPos(m));
        ref.pairs.emplace_back(qPos(m), qWet(m));
        ref.pairs.emplace_back(qSum(m), qSum(m));
    }
    ref.pairs.emplace_back(kQTotal, kQTotal);
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            ref.pairs.emplace_back(qLen(kind, s), qLen(kind, s));
            ref.pairs.emplace_back(qLen(kind, s), qCnt(kind, s));
            ref.pairs.emplace_back(qCnt(kind, s), qCnt(kind, s));
        }
    for (auto& c : ref.cross) c.assign(ref.pairs.size(), 0.0);
    RandomStream st;
    st.seed(kReferenceSeed);
    std::vector<float> row(kDaysPerYear);
    YearValues v;
    while (true) {
        for (int i = 0; i < 10000; ++i) {
            const float total = generateYear(months, scale, row.data(), st);
            ++ref.candidates;
            const int c = annualClass(total);
            if (c < 0) continue;
            const auto cc = static_cast<std::size_t>(c);
            yearValues(row.data(), v);
            ++ref.years[cc];
            for (std::size_t q = 0; q < kQ; ++q) ref.sum[cc][q] += v.x[q];
            for (std::size_t p = 0; p < ref.pairs.size(); ++p)
                ref.cross[cc][p] += v.x[ref.pairs[p].first] * v.x[ref.pairs[p].second];
        }
        if (ref.candidates >= kReferenceMax) break;
        bool enough = ref.candidates >= kReferenceMin;
        for (std::size_t c = 0; c < 10; ++c)
            if (ref.years[c] < 10 * used[c]) enough = false;
        if (enough) break;
    }
    return ref;
}

// Expectation and variance of a sum over the series' years of quantity i, or of
// (i - R j) with R the expected ratio of the sums of i and j, for years with the
// class counts `counts`. The variance adds the reference's own sampling error.
struct Weighted {
    double expected = 0;  // expected sum of i (a ratio: R)
    double var = 0;       // variance of the sum of i (a ratio: of i - R j)
    std::string why;      // not empty when the reference cannot say
};

Weighted weighted(const Reference& ref, const std::array<long, 10>& counts, std::size_t i,
                  std::size_t j = kQ) {
    Weighted w;
    double num = 0, den = 0;
    for (std::size_t c = 0; c < 10; ++c) {
        if (counts[c] == 0) continue;
        if (ref.years[c] < 2) {
            w.why = "the model reaches class " + std::to_string(100 * c) + "-" +
                    std::to_string(100 * (c + 1)) + " mm in " + std::to_string(ref.years[c]) +
                    " of " + std::to_string(ref.candidates) + " reference years";
            return w;
        }
        num += static_cast<double>(counts[c]) * ref.mean(c, i);
        if (j < kQ) den += static_cast<double>(counts[c]) * ref.mean(c, j);
    }
    const double R = j < kQ ? num / den : 0.0;
    w.expected = j < kQ ? R : num;
    for (std::size_t c = 0; c < 10; ++c) {
        if (counts[c] == 0) continue;
        double v = ref.cov(c, i, i);
        if (j < kQ) v += -2 * R * ref.cov(c, i, j) + R * R * ref.cov(c, j, j);
        const double n = static_cast<double>(counts[c]);
        w.var += n * std::max(v, 0.0) * (1.0 + n / static_cast<double>(ref.years[c]));
    }
    return w;
}

// p-value of observing `observed` against a normal expectation; an exact match
// with no variance passes, any other value with none fails.
double normalP(double observed, double expected, double var) {
    if (var > 0) return twoSidedNormalP((observed - expected) / std::sqrt(var));
    return std::fabs(observed - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)) ? 1.0 : 0.0;
}

}  // namespace

CheckResult runCheck(const CheckInput& in) {
    CheckResult r;
    if (in.hasStation) {
        const Station& station = catalogueStation(in.station);
        r.stationCode = station.code;
        r.scale = station.scale;
        r.tableName = station.name + "'s class table";
        r.hasTable = !station.classes.checksNothing();
        r.table = station.classes.shares;
    }
    for (std::size_t m = 0; m < 12; ++m) r.model[m] = dayModel(in.months[m], r.scale);

    const auto& months = kMonthOfDay;
    std::vector<double> pDay(kDaysPerYear);
    bool modelValid = true;
    for (std::size_t k = 0; k < pDay.size(); ++k) {
        const DayModel& d = r.model[static_cast<std::size_t>(months[k])];
        pDay[k] = d.pPositive;
        modelValid = modelValid && d.valid;
    }

    // ---- Pass over the data.
    std::array<double, kQ> dataSum{};
    std::array<float, 12> largest{};
    largest.fill(-std::numeric_limits<float>::infinity());
    std::vector<double> annual;
    std::vector<float> annualFloat;
    // Per year, the spell sums of each kind and season: [kind][season][year].
    std::array<std::array<std::vector<double>, 4>, 2> spellLength, spellCount;
    std::array<long, 10> classCount{};
    long outsideClasses = 0;
    std::array<std::array<int, 4>, 2> longest{};
    bool negativeValue = false;
    YearValues v;
    for (std::size_t f = 0; f < in.files.size(); ++f) {
        const std::vector<float>& values = in.files[f];
        const long nYears = static_cast<long>(values.size() / kDaysPerYear);
        r.fileYears.push_back(nYears);
        std::array<long, 10> certain{}, ambiguous{};
        for (long y = 0; y < nYears; ++y) {
            yearValues(values.data() + static_cast<std::size_t>(y) * kDaysPerYear, v);
            for (std::size_t q = 0; q < kQ; ++q) dataSum[q] += v.x[q];
            for (std::size_t m = 0; m < 12; ++m) largest[m] = std::max(largest[m], v.largest[m]);
            negativeValue = negativeValue || v.negative;
            for (std::size_t kind = 0; kind < 2; ++kind)
                for (std::size_t s = 0; s < 4; ++s) {
                    spellLength[kind][s].push_back(v.x[qLen(kind, s)]);
                    spellCount[kind][s].push_back(v.x[qCnt(kind, s)]);
                    longest[kind][s] = std::max(longest[kind][s], v.longest[kind][s]);
                }
            annual.push_back(v.x[kQTotal]);
            annualFloat.push_back(v.totalF);
            // The values of the file are rounded to 6 digits, so a total within
            // 0.01 mm of a class limit may have been in either class.
            const int c = annualClass(v.totalF);
            const int cLow = annualClass(v.totalF - 0.01f);
            const int cHigh = annualClass(v.totalF + 0.01f);
            if (c >= 0)
                ++classCount[static_cast<std::size_t>(c)];
            else
                ++outsideClasses;
            if (cLow == cHigh) {
                if (c >= 0) ++certain[static_cast<std::size_t>(c)];
            } else {
                if (cLow >= 0) ++ambiguous[static_cast<std::size_t>(cLow)];
                if (cHigh >= 0) ++ambiguous[static_cast<std::size_t>(cHigh)];
            }
        }
        r.years += nYears;
        if (r.hasTable) {
            std::array<long, 10> quota{};
            long quotaSum = 0;
            for (std::size_t c = 0; c < 10; ++c) {
                quota[c] = classQuota(r.table[c], nYears);
                quotaSum += quota[c];
            }
            for (std::size_t c = 0; c < 10; ++c) {
                const long low = std::max(0L, nYears - (quotaSum - quota[c]));
                const bool ok = certain[c] <= quota[c] && certain[c] + ambiguous[c] >= low;
                if (f == 0 || r.classCheck[c].verdict == Verdict::ok) setBound(r.classCheck[c], ok);
            }
        }
    }
    const long N = r.years;
    const double n = static_cast<double>(N);
    for (std::size_t c = 0; c < 10; ++c) {
        r.classShare[c] = static_cast<double>(classCount[c]) / n;
        r.classCheck[c].generated = r.classShare[c];
        r.classCheck[c].expected = r.hasTable ? static_cast<double>(r.table[c]) : kNaN;
        if (!r.hasTable)
            setUntested(r.classCheck[c],
                        in.hasStation ? "no check of annual distribution" : "no station given");
    }

    // ---- Annual totals under the model.
    double expMean = 0, expVar = 0, expK4 = 0;
    bool hasAnnualModel = modelValid;
    for (std::size_t m = 0; m < 12; ++m) {
        const DayModel& d = r.model[m];
        if (!d.valid) continue;
        if (!d.hasMoments) {
            if (d.pPositive > 0.0) hasAnnualModel = false;
            continue;
        }
        const double p = d.pPositive;
        const double r1 = p * d.m[1], r2 = p * d.m[2], r3 = p * d.m[3], r4 = p * d.m[4];
        const double k2 = r2 - r1 * r1;
        const double k4 =
            r4 - 4 * r3 * r1 - 3 * r2 * r2 + 12 * r2 * r1 * r1 - 6 * r1 * r1 * r1 * r1;
        expMean += monthLength[m] * r1;
        expVar += monthLength[m] * k2;
        expK4 += monthLength[m] * k4;
    }
    r.pAbove1000 = hasAnnualModel && expVar > 0
                       ? 0.5 * std::erfc((1000.0 - expMean) / std::sqrt(2.0 * expVar))
                       : (expMean >= 1000.0 ? 1.0 : 0.0);

    // Where years were selected by class (the quotas, or the rejection of totals
    // of 1000 mm or more), the daily statistics are tested against model years
    // of the same classes: reference years simulated with the generator.
    r.selected = modelValid && (r.hasTable || r.pAbove1000 > 1e-4);
    Reference ref;
    std::string refProblem;
    if (r.selected) {
        ref = simulateReference(in.months, r.scale, classCount);
        r.referenceYears = ref.candidates;
        if (outsideClasses > 0)
            refProblem = std::to_string(outsideClasses) + " years outside the ten classes";
    }
    // Sets a statistic of a sum over the years (or a ratio of two sums) against
    // the reference; returns false (and leaves it untested) when it cannot.
    const auto referenceTest = [&](Statistic& s, double observed, double scaleBy, std::size_t i,
                                   std::size_t j = kQ) {
        if (!refProblem.empty()) {
            setUntested(s, refProblem);
            return;
        }
        const Weighted w = weighted(ref, classCount, i, j);
        if (!w.why.empty()) {
            setUntested(s, w.why);
            return;
        }
        s.expected = w.expected / scaleBy;
        if (j < kQ)
            setTest(s, normalP(observed - w.expected * dataSum[j], 0.0, w.var));
        else
            setTest(s, normalP(observed, w.expected, w.var));
    };

    // ---- Per month.
    for (std::size_t m = 0; m < 12; ++m) {
        const DayModel& d = r.model[m];
        r.wetDays[m] = static_cast<long>(dataSum[qWet(m)]);
        r.days[m] = N * monthLength[m];
        const double days = static_cast<double>(r.days[m]);
        const long wet = r.wetDays[m];
        Statistic& share = r.wetShare[m];
        share.generated = static_cast<double>(wet) / days;
        share.expected = d.valid ? d.pPositive : kNaN;
        Statistic& mw = r.meanWet[m];
        mw.generated = wet > 0 ? dataSum[qPos(m)] / static_cast<double>(wet) : kNaN;
        mw.expected = d.hasMoments ? d.m[1] : kNaN;
        Statistic& mt = r.meanTotal[m];
        mt.generated = dataSum[qSum(m)] / n;
        mt.expected = d.valid ? monthLength[m] * d.pPositive * (d.hasMoments ? d.m[1] : 0.0) : kNaN;
        Statistic& lg = r.largest[m];
        lg.generated = largest[m];
        lg.expected = d.bound;
        // The file shows 6 significant digits, so the bound allows a rounding up.
        setBound(lg,
                 std::isnan(d.bound) || static_cast<double>(largest[m]) <=
                                            static_cast<double>(d.bound) * (1.0 + 1e-5) + 1e-30);

        if (!d.valid) {
            setUntested(share, "parameters not finite");
            setUntested(mw, "parameters not finite");
            setUntested(mt, "parameters not finite");
            continue;
        }
        const double expectedWet = days * d.pPositive;
        if (r.selected) {
            if (expectedWet < 20)
                setUntested(share, "fewer than 20 wet days expected");
            else
                referenceTest(share, static_cast<double>(wet), days, qWet(m));
        } else {
            setTest(share, binomialTwoSidedP(wet, r.days[m], d.pPositive));
        }
        if (!d.hasMoments) {
            setUntested(mw, "no wet day can be above 0");
        } else if (wet < 50) {
            setUntested(mw, "fewer than 50 wet days");
        } else if (r.selected) {
            referenceTest(mw, dataSum[qPos(m)], 1.0, qPos(m), qWet(m));
        } else {
            const double sd = std::sqrt(std::max(0.0, d.m[2] - d.m[1] * d.m[1]));
            setTest(mw, normalP(mw.generated, mw.expected, sd * sd / static_cast<double>(wet)));
        }
        if (!d.hasMoments) {
            setTest(mt, mt.generated == 0.0 ? 1.0 : 0.0);
        } else if (expectedWet < 50 || N < 10) {
            setUntested(mt, "fewer than 50 wet days expected");
        } else if (r.selected) {
            referenceTest(mt, dataSum[qSum(m)], n, qSum(m));
        } else {
            const double p = d.pPositive;
            const double var = monthLength[m] * (p * d.m[2] - p * p * d.m[1] * d.m[1]);
            setTest(mt, normalP(mt.generated, mt.expected, var / n));
        }
    }

    // ---- Per year.
    double mean = 0;
    for (const double t : annual) mean += t;
    mean /= n;
    double ss = 0;
    for (const double t : annual) ss += (t - mean) * (t - mean);
    const double sd = N > 1 ? std::sqrt(ss / (n - 1)) : kNaN;
    r.annualMean.generated = mean;
    r.annualSd.generated = sd;
    r.annualCv.generated = sd / mean;
    r.annualMin.generated = *std::min_element(annualFloat.begin(), annualFloat.end());
    r.annualMax.generated = *std::max_element(annualFloat.begin(), annualFloat.end());
    r.annualMean.expected = hasAnnualModel ? expMean : kNaN;
    r.annualSd.expected = hasAnnualModel ? std::sqrt(expVar) : kNaN;
    r.annualCv.expected = hasAnnualModel ? std::sqrt(expVar) / expMean : kNaN;
    r.annualMin.expected = 0.0;
    r.annualMax.expected = 1000.0;
    setUntested(r.annualCv, "follows from the mean and the standard deviation");
    if (!hasAnnualModel) {
        setUntested(r.annualMean, "no model moments");
        setUntested(r.annualSd, "no model moments");
    } else if (N < 10) {
        setUntested(r.annualMean, "fewer than 10 years");
        setUntested(r.annualSd, "fewer than 10 years");
    } else if (r.selected) {
        referenceTest(r.annualMean, dataSum[kQTotal], n, kQTotal);
        r.annualSd.expected = kNaN;
        r.annualCv.expected = kNaN;
        setUntested(r.annualSd, "the spread of selected years follows from their classes");
    } else {
        setTest(r.annualMean, normalP(mean, expMean, expVar / n));
        if (N < 30) {
            setUntested(r.annualSd, "fewer than 30 years");
        } else {
            const double mu4 = expK4 + 3 * expVar * expVar;
            // The sample variance s^2 has expectation expVar and this variance.
            const double expectedS2 = expVar;
            const double varianceOfS2 = mu4 / n - expVar * expVar * (n - 3) / (n * (n - 1));
            setTest(r.annualSd, normalP(sd * sd, expectedS2, varianceOfS2));
        }
    }
    setBound(r.annualMin, !negativeValue);
    setBound(r.annualMax, r.annualMax.generated < 1000.0);

    // ---- Spells.
    for (std::size_t kind = 0; kind < 2; ++kind) {
        const bool wet = kind == 0;
        std::vector<double> q(kDaysPerYear);
        for (std::size_t k = 0; k < q.size(); ++k) q[k] = wet ? pDay[k] : 1.0 - pDay[k];
        // remain[k]: expected length of a run of this kind from day k on, given it
        // has started; the year end ends it.
        std::vector<double> remain(kDaysPerYear + 1, 0.0);
        for (std::size_t k = q.size(); k-- > 0;) remain[k] = q[k] * (1.0 + remain[k + 1]);
        std::array<double, 4> expCount{}, expLength{};
        std::array<double, kSpellBins> expBin{};
        for (std::size_t k = 0; k < q.size(); ++k) {
            const double before = k == 0 ? 1.0 : 1.0 - q[k - 1];
            const auto s = static_cast<std::size_t>(seasonOfMonth(months[k]));
            expCount[s] += before * q[k];
            expLength[s] += before * remain[k];
            double run = before;
            for (std::size_t j = k; j < q.size(); ++j) {
                run *= q[j];
                if (run == 0.0) break;
                const double end = j + 1 < q.size() ? 1.0 - q[j + 1] : 1.0;
                const int len = static_cast<int>(j - k + 1);
                int bin = kSpellBins - 1;
                while (len < spellBinLow[bin]) --bin;
                expBin[static_cast<std::size_t>(bin)] += run * end;
            }
        }
        if (r.selected && refProblem.empty()) {
            // Expected spells per bin of years with the series' class counts.
            for (std::size_t b = 0; b < kSpellBins; ++b) {
                expBin[b] = 0;
                for (std::size_t c = 0; c < 10; ++c)
                    if (classCount[c] > 0 && ref.years[c] > 0)
                        expBin[b] +=
                            static_cast<double>(classCount[c]) * ref.mean(c, qBin(kind, b));
            }
        }
        double binTotal = 0, expBinTotal = 0;
        for (std::size_t b = 0; b < kSpellBins; ++b) {
            binTotal += dataSum[qBin(kind, b)];
            expBinTotal += expBin[b];
        }
        for (std::size_t b = 0; b < kSpellBins; ++b) {
            r.spellShare[kind][b] = binTotal > 0 ? dataSum[qBin(kind, b)] / binTotal : 0.0;
            r.spellShareExpected[kind][b] =
                modelValid && expBinTotal > 0 ? expBin[b] / expBinTotal : kNaN;
        }
        for (std::size_t s = 0; s < 4; ++s) {
            SpellStats& st = r.spells[kind][s];
            const double totalLength = dataSum[qLen(kind, s)];
            const double totalCount = dataSum[qCnt(kind, s)];
            st.spells = static_cast<long>(totalCount);
            st.meanLength.generated = totalCount > 0 ? totalLength / totalCount : kNaN;
            st.meanLength.expected =
                modelValid && expCount[s] > 0 ? expLength[s] / expCount[s] : kNaN;
            st.longest.generated = longest[kind][s];
            st.longest.expected = kNaN;
            if (!modelValid) {
                setUntested(st.meanLength, "parameters not finite");
                setUntested(st.longest, "parameters not finite");
                continue;
            }
            if (!(expCount[s] > 0)) {
                setUntested(st.meanLength, "no spells expected");
            } else if (N < 30 || totalCount < 50) {
                setUntested(st.meanLength, "fewer than 50 spells or 30 years");
            } else if ((expLength[s] - expCount[s]) * n < 30) {
                // The mean's spread comes from the days after a spell's first; when
                // few are expected, its distribution is far from normal.
                setUntested(st.meanLength, "fewer than 30 spell days after a first expected");
            } else if (r.selected) {
                referenceTest(st.meanLength, totalLength, 1.0, qLen(kind, s), qCnt(kind, s));
            } else {
                // Ratio estimator: per year e = length - R count, R the expected mean;
                // the standard error of the mean of e comes from the series itself.
                const double R = st.meanLength.expected;
                const std::vector<double>& len = spellLength[kind][s];
                const std::vector<double>& cnt = spellCount[kind][s];
                double eMean = 0;
                for (std::size_t y = 0; y < len.size(); ++y) eMean += len[y] - R * cnt[y];
                eMean /= n;
                double eSs = 0;
                for (std::size_t y = 0; y < len.size(); ++y) {
                    const double e = len[y] - R * cnt[y] - eMean;
                    eSs += e * e;
                }
                setTest(st.meanLength, normalP(eMean, 0.0, eSs / (n - 1) / n));
            }
            if (r.selected) {
                setUntested(st.longest, "years selected by class");
                continue;
            }
            const int observed = longest[kind][s];
            const double atLeast =
                maxAtLeast(spellAtLeastProbability(pDay, wet, static_cast<int>(s), observed), N);
            const double atMost =
                1.0 - maxAtLeast(
                          spellAtLeastProbability(pDay, wet, static_cast<int>(s), observed + 1), N);
            setTest(st.longest, std::min(1.0, 2.0 * std::min(atLeast, atMost)));
        }
    }

    // ---- The report's level and the verdicts.
    std::vector<Statistic*> all;
    std::vector<std::string> names;
    const auto add = [&](Statistic& s, std::string name) {
        all.push_back(&s);
        names.push_back(std::move(name));
    };
    for (std::size_t m = 0; m < 12; ++m) {
        add(r.wetShare[m], std::string("wet-day share ") + monthNames[m]);
        add(r.meanWet[m], std::string("mean wet-day amount ") + monthNames[m]);
        add(r.meanTotal[m], std::string("mean monthly total ") + monthNames[m]);
        add(r.largest[m], std::string("largest daily value ") + monthNames[m]);
    }
    add(r.annualMean, "mean annual total");
    add(r.annualSd, "standard deviation of annual totals");
    add(r.annualCv, "coefficient of variation");
    add(r.annualMin, "smallest annual total");
    add(r.annualMax, "largest annual total");
    for (std::size_t c = 0; c < 10; ++c)
        add(r.classCheck[c], "annual class " + std::to_string(100 * c) + "-" +
                                 std::to_string(100 * (c + 1)) + " mm");
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            const std::string what =
                std::string(kind == 0 ? "wet" : "dry") + " spells " + seasonNames[s];
            add(r.spells[kind][s].meanLength, what + " mean length");
            add(r.spells[kind][s].longest, what + " longest");
        }
    for (const Statistic* s : all) {
        if (s->isTest) ++r.tests;
        if (s->isBound) ++r.bounds;
    }
    const double each = r.tests > 0 ? r.level / r.tests : r.level;
    for (std::size_t i = 0; i < all.size(); ++i) {
        Statistic& s = *all[i];
        if (s.isTest) s.verdict = s.p < each ? Verdict::off : Verdict::ok;
        if (s.verdict == Verdict::off) r.offList.push_back(names[i]);
    }
    // The range of the longest spells at the level of each test.
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            SpellStats& st = r.spells[kind][s];
            if (!st.longest.isTest) continue;
            const auto pAtLeast = [&](int len) {
                return maxAtLeast(
                    spellAtLeastProbability(pDay, kind == 0, static_cast<int>(s), len), N);
            };
            // low: smallest length l with P(max <= l) > each / 2; high: smallest l
            // with P(max > l) <= each / 2. Both by bisection, P(max >= l) falling in l.
            int lo = 0, hi = kDaysPerYear + 1;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (1.0 - pAtLeast(mid + 1) > each / 2)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            st.longestLow = lo;
            lo = 0;
            hi = kDaysPerYear;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (pAtLeast(mid + 1) <= each / 2)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            st.longestHigh = lo;
        }
    return r;
}

// ---------------------------------------------------------------------------
// Text report

std::string fmtG(double v, int digits) {
    if (std::isnan(v)) return "-";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    return std::string(buf, res.ptr);
}

std::string fmtF(double v, int decimals) {
    if (std::isnan(v)) return "-";
    if (v == 0.0) v = 0.0;  // no "-0"
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

namespace {

// Text of a p-value: fixed with 4 decimals, or "<0.0001".
std::string fmtP(double p) {
    if (p < 0) return "";
    if (p < 0.0001) return "<0.0001";
    return fmtF(p, 4);
}

std::string verdictText(const Statistic& s) {
    switch (s.verdict) {
        case Verdict::ok:
            return "ok";
        case Verdict::off:
            return "OFF";
        case Verdict::untested:
            return "- (" + s.why + ")";
    }
    return "";
}

// A table with right-aligned columns except the last, which is left as it is.
class Table {
  public:
    explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
    void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    std::string text() const {
        std::vector<std::size_t> width;
        for (const auto& r : rows_)
            for (std::size_t i = 0; i + 1 < r.size(); ++i) {
                if (width.size() <= i) width.push_back(0);
                width[i] = std::max(width[i], r[i].size());
            }
        std::string out;
        for (const auto& r : rows_) {
            for (std::size_t i = 0; i < r.size(); ++i) {
                if (i > 0) out += "  ";
                if (i + 1 < r.size()) {
                    const std::size_t pad = width[i] - r[i].size();
                    if (i == 0) {
                        out += r[i];
                        out.append(pad, ' ');
                    } else {
                        out.append(pad, ' ');
                        out += r[i];
                    }
                } else {
                    out += r[i];
                }
            }
            out += '\n';
        }
        return out;
    }

  private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::string checkReportText(const CheckInput& in, const CheckResult& r) {
    std::string out;
    out += "parameters: " + in.paramsName + "\n";
    if (in.hasStation) {
        out += "station: " + std::to_string(in.station) + " (" + r.stationCode +
               "), scale factor " + fmtG(r.scale, 6) + ", " + r.tableName +
               (r.hasTable ? "" : " (no check of annual distribution)") + "\n";
    } else {
        out += "station: none given; scale factor 1.0 assumed, no class table\n";
    }
    out += "series: " + std::to_string(r.years) + " years in " +
           std::to_string(in.fileNames.size()) + (in.fileNames.size() == 1 ? " file" : " files") +
           "\n";
    for (std::size_t f = 0; f < in.fileNames.size(); ++f)
        out += "  " + in.fileNames[f] + ": " + std::to_string(r.fileYears[f]) + " years\n";
    out += "tests: " + std::to_string(r.tests) +
           " statistical tests, each two-sided at level 0.01/" + std::to_string(r.tests) + " = " +
           fmtG(r.tests > 0 ? 0.01 / r.tests : 0.01, 3) +
           ", so that a series from these parameters passes all of them with a chance of 99% "
           "or more; " +
           std::to_string(r.bounds) + " bounds that the generator cannot exceed\n";
    if (r.selected)
        out += std::string("note: ") +
               (r.hasTable ? "the years of this station are selected by class quotas"
                           : "the generator rejects years of 1000 mm or more (" +
                                 fmtG(r.pAbove1000, 2) + " of the model's years)") +
               "; the daily statistics are tested against model years of the same classes, " +
               std::to_string(r.referenceYears) +
               " reference years simulated with the generator; the spread of annual totals "
               "and the longest spells are not tested\n";

    const auto monthTable = [&](const std::string& title, const std::array<Statistic, 12>& stats,
                                int decimals) {
        out += "\n" + title + "\n";
        Table t({"month", "generated", "expected", "p", "verdict"});
        for (std::size_t m = 0; m < 12; ++m)
            t.row({monthNames[m], fmtF(stats[m].generated, decimals),
                   fmtF(stats[m].expected, decimals), fmtP(stats[m].p), verdictText(stats[m])});
        out += t.text();
    };
    const std::string byReference =
        "normal approximation against reference years of the same classes";
    monthTable("Share of wet days (value above 0); expected pWet x P(rate >= 0); " +
                   (r.selected ? byReference : std::string("exact binomial test")),
               r.wetShare, 4);
    monthTable("Mean wet-day amount (mm); " +
                   (r.selected ? byReference
                               : std::string("normal approximation with the model's variance")),
               r.meanWet, 3);
    monthTable("Mean monthly total (mm); " +
                   (r.selected ? byReference
                               : std::string("normal approximation with the model's variance")),
               r.meanTotal, 2);
    {
        out += "\nLargest daily value (mm); bound: scale factor x rainMax\n";
        Table t({"month", "generated", "bound", "verdict"});
        for (std::size_t m = 0; m < 12; ++m)
            t.row({monthNames[m], fmtG(r.largest[m].generated, 6), fmtG(r.largest[m].expected, 6),
                   verdictText(r.largest[m])});
        out += t.text();
    }
    {
        out += "\nAnnual totals (mm)\n";
        Table t({"statistic", "generated", "expected", "p", "verdict"});
        t.row({"mean", fmtF(r.annualMean.generated, 2), fmtF(r.annualMean.expected, 2),
               fmtP(r.annualMean.p), verdictText(r.annualMean)});
        t.row({"standard deviation", fmtF(r.annualSd.generated, 2), fmtF(r.annualSd.expected, 2),
               fmtP(r.annualSd.p), verdictText(r.annualSd)});
        t.row({"coefficient of variation", fmtF(r.annualCv.generated, 4),
               fmtF(r.annualCv.expected, 4), "", verdictText(r.annualCv)});
        t.row({"smallest", fmtF(r.annualMin.generated, 2), ">= 0", "",
               r.annualMin.verdict == Verdict::ok ? "ok" : "OFF (negative daily values)"});
        t.row({"largest", fmtF(r.annualMax.generated, 2), "< 1000", "", verdictText(r.annualMax)});
        out += t.text();
    }
    {
        out += "\nAnnual classes (share of years)";
        out += r.hasTable ? "; every file's count per class must lie within what the quotas "
                            "allow for its number of years\n"
                          : "\n";
        Table t({"class", "generated", r.hasTable ? "table" : "", "verdict"});
        for (std::size_t c = 0; c < 10; ++c)
            t.row({std::to_string(100 * c) + "-" + std::to_string(100 * (c + 1)) + " mm",
                   fmtF(r.classShare[c], 4), r.hasTable ? fmtF(r.table[c], 2) : "",
                   verdictText(r.classCheck[c])});
        out += t.text();
    }
    {
        out +=
            "\nSpells (days; a spell belongs to the season of its first day and ends at the "
            "end of a year)\n";
        out += r.selected ? "mean length: " + byReference + "\n"
                          : "mean length: normal approximation, standard error from the years of "
                            "the series; longest: exact distribution of the longest of all "
                            "years\n";
        Table t({"spells", "season", "count", "mean", "expected", "p", "verdict", "longest",
                 "range", "p", "verdict"});
        for (std::size_t kind = 0; kind < 2; ++kind)
            for (std::size_t s = 0; s < 4; ++s) {
                const SpellStats& st = r.spells[kind][s];
                const bool tested = st.longest.isTest;
                t.row(
                    {kind == 0 ? "wet" : "dry", seasonNames[s], std::to_string(st.spells),
                     fmtF(st.meanLength.generated, 2), fmtF(st.meanLength.expected, 2),
                     fmtP(st.meanLength.p),
                     st.meanLength.verdict == Verdict::untested ? "-" : verdictText(st.meanLength),
                     fmtG(st.longest.generated, 6),
                     tested ? fmtG(st.longestLow, 6) + "-" + fmtG(st.longestHigh, 6) : "-",
                     fmtP(st.longest.p), verdictText(st.longest)});
            }
        out += t.text();
        for (std::size_t kind = 0; kind < 2; ++kind)
            for (std::size_t s = 0; s < 4; ++s) {
                const Statistic& m = r.spells[kind][s].meanLength;
                if (m.verdict == Verdict::untested && m.why != r.spells[kind][s].longest.why)
                    out += std::string("  ") + (kind == 0 ? "wet " : "dry ") + seasonNames[s] +
                           " mean length not tested: " + m.why + "\n";
            }
    }
    out += "\n";
    if (r.offList.empty()) {
        out += "verdict: all " + std::to_string(r.tests) + " tests and " +
               std::to_string(r.bounds) + " bounds pass\n";
    } else {
        out += "verdict: " + std::to_string(r.offList.size()) + " of " +
               std::to_string(r.tests + r.bounds) + " checks OFF: ";
        for (std::size_t i = 0; i < r.offList.size(); ++i) {
            if (i > 0) out += ", ";
            out += r.offList[i];
        }
        out += "\n";
    }
    return out;
}

namespace {}  // namespace

bool loadCheckInput(const std::string& paramsPath, const std::vector<std::string>& seriesPaths,
                    CheckInput& input, std::string& problem) {
    input.paramsName = paramsPath;
    std::string text;
    if (!readWholeFile(paramsPath, text, problem)) {
        problem = "parameter file '" + paramsPath + "': " + problem;
        return false;
    }
    if (!parseMonthParams(text, input.months, problem)) {
        problem = "parameter file '" + paramsPath + "': " + problem;
        return false;
    }
    input.fileNames.clear();
    input.files.clear();
    for (const std::string& path : seriesPaths) {
        std::vector<float> values;
        if (!readSeriesFile(path, values, problem)) {
            problem.insert(0, "series file ");
            return false;
        }
        input.fileNames.push_back(path);
        input.files.push_back(std::move(values));
    }
    if (input.files.empty()) {
        problem = "no series file given";
        return false;
    }
    return true;
}

}  // namespace rainseries
