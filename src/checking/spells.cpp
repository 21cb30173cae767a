#include "checking/spells.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/calendar.h"

namespace rainseries {


int spellBin(int length) {
    int bin = kSpellBins - 1;
    while (bin > 0 && length < kSpellBinLow[bin]) --bin;
    return bin;
}

double spellAtLeastProbability(const std::vector<double>& pPositive, bool wet, int season,
                               int length) {
    if (length <= 0) return 1.0;
    if (length > kDaysPerYear) return 0.0;
    const auto lengthDays = static_cast<std::size_t>(length);
    // state[r]: probability that the current spell has r days (r < length) and
    // no counted spell was seen; outside: a spell of length or more days that
    // started outside the season is running.
    std::vector<double> state(lengthDays, 0.0), next(lengthDays, 0.0);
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
        for (std::size_t r = 0; r < lengthDays; ++r) {
            if (state[r] == 0.0) continue;
            broken += state[r] * qk;
            const double cont = state[r] * pk;
            if (r + 1 < lengthDays) {
                next[r + 1] += cont;
            } else {
                const int start = k - length + 1;
                if (seasonOfMonth(kMonthOfDay[static_cast<std::size_t>(start)]) == season)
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

double longestAtLeast(double oneYear, long years) {
    if (oneYear >= 1.0) return 1.0;
    return -std::expm1(static_cast<double>(years) * std::log1p(-oneYear));
}

ExpectedSpells expectedSpells(const std::vector<double>& pPositive, bool wet) {
    std::vector<double> q(kDaysPerYear);
    for (std::size_t k = 0; k < q.size(); ++k) q[k] = wet ? pPositive[k] : 1.0 - pPositive[k];
    // remain[k]: expected length of a run of this kind from day k on, given it
    // has started; the year end ends it.
    std::vector<double> remain(kDaysPerYear + 1, 0.0);
    for (std::size_t k = q.size(); k-- > 0;) remain[k] = q[k] * (1.0 + remain[k + 1]);
    ExpectedSpells e;
    for (std::size_t k = 0; k < q.size(); ++k) {
        const double before = k == 0 ? 1.0 : 1.0 - q[k - 1];
        const auto s = static_cast<std::size_t>(seasonOfMonth(kMonthOfDay[k]));
        e.count[s] += before * q[k];
        e.days[s] += before * remain[k];
        double run = before;
        for (std::size_t j = k; j < q.size(); ++j) {
            run *= q[j];
            if (run == 0.0) break;
            const double end = j + 1 < q.size() ? 1.0 - q[j + 1] : 1.0;
            e.perBin[static_cast<std::size_t>(spellBin(static_cast<int>(j - k + 1)))] += run * end;
        }
    }
    return e;
}

LongestRange longestSpellRange(const std::vector<double>& pPositive, bool wet, int season,
                               long years, double level) {
    const auto pAtLeast = [&](int len) {
        return longestAtLeast(spellAtLeastProbability(pPositive, wet, season, len), years);
    };
    // Both by bisection, P(longest >= l) falling in l.
    LongestRange range;
    int lo = 0, hi = kDaysPerYear + 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (1.0 - pAtLeast(mid + 1) > level / 2)
            hi = mid;
        else
            lo = mid + 1;
    }
    range.low = lo;
    lo = 0;
    hi = kDaysPerYear;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (pAtLeast(mid + 1) <= level / 2)
            hi = mid;
        else
            lo = mid + 1;
    }
    range.high = lo;
    return range;
}

}  // namespace rainseries
