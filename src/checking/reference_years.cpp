#include "checking/reference_years.h"

#include <algorithm>

#include "core/text.h"
#include "core/calendar.h"
#include "generation/markov_model.h"
#include "generation/quotas.h"
#include "core/random.h"
#include "rainseries/error.h"
#include "generation/classic_model.h"

namespace rainseries {

namespace {

std::size_t pairIndex(const ReferenceYears& ref, std::size_t i, std::size_t j) {
    for (std::size_t p = 0; p < ref.pairs.size(); ++p)
        if (ref.pairs[p] == std::pair{i, j}) return p;
    return ref.pairs.size();
}

}  // namespace

double ReferenceYears::mean(std::size_t c, std::size_t i) const {
    return sum[c][i] / static_cast<double>(years[c]);
}

double ReferenceYears::cov(std::size_t c, std::size_t i, std::size_t j) const {
    const double n = static_cast<double>(years[c]);
    const double cr = cross[c][pairIndex(*this, i, j)];
    return (cr - n * mean(c, i) * mean(c, j)) / (n - 1);
}

double ReferenceYears::pooledMean(std::size_t i) const {
    double total = 0, n = 0;
    for (std::size_t c = 0; c < (poolsAbove ? kReferenceBins : kAboveClasses); ++c) {
        total += sum[c][i];
        n += static_cast<double>(years[c]);
    }
    return total / n;
}

double ReferenceYears::pooledVariance(std::size_t i) const {
    const std::size_t p = pairIndex(*this, i, i);
    double squares = 0, n = 0;
    for (std::size_t c = 0; c < (poolsAbove ? kReferenceBins : kAboveClasses); ++c) {
        squares += cross[c][p];
        n += static_cast<double>(years[c]);
    }
    const double mean = pooledMean(i);
    return (squares - n * mean * mean) / (n - 1);
}

namespace {

// The reference years of a year model: `year(row, stream)` simulates one
// candidate year into row and returns its total.
template <class YearModel>
ReferenceYears simulate(YearModel&& year, const BinCounts& used, bool poolsAbove,
                        const std::function<bool()>& stop) {
    ReferenceYears ref;
    ref.poolsAbove = poolsAbove;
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
    YearStatistics v;
    while (true) {
        if (stop && stop()) throw Error(ErrorKind::stopped, "the check was asked to stop");
        for (int i = 0; i < 10000; ++i) {
            const float total = year(row.data(), st);
            ++ref.candidates;
            const int c = annualClass(total);
            const auto cc = c >= 0 ? static_cast<std::size_t>(c) : kAboveClasses;
            summariseYear(row.data(), v);
            ++ref.years[cc];
            for (std::size_t q = 0; q < kQ; ++q) ref.sum[cc][q] += v.x[q];
            for (std::size_t p = 0; p < ref.pairs.size(); ++p)
                ref.cross[cc][p] += v.x[ref.pairs[p].first] * v.x[ref.pairs[p].second];
        }
        if (ref.candidates >= kReferenceMax) break;
        bool enough = ref.candidates >= kReferenceMin;
        for (std::size_t c = 0; c < kReferenceBins; ++c)
            if (ref.years[c] < 10 * used[c]) enough = false;
        if (enough) break;
    }
    return ref;
}

}  // namespace

ReferenceYears simulateReferenceYears(const MonthlyParams& months, float scale,
                                      const BinCounts& used, bool poolsAbove,
                                      const std::function<bool()>& stop) {
    return simulate(
        [&](float* row, RandomStream& st) { return generateYear(months, scale, row, st); }, used,
        poolsAbove, stop);
}

ReferenceYears simulateReferenceYears(const MarkovModel& params, float scale,
                                      const BinCounts& used, bool poolsAbove,
                                      const std::function<bool()>& stop) {
    MarkovCarry carry;
    return simulate(
        [&](float* row, RandomStream& st) {
            return generateMarkovYear(params, scale, row, st, carry);
        },
        used, poolsAbove, stop);
}

WeightedReference weightedReference(const ReferenceYears& ref, const BinCounts& counts,
                                    std::size_t i, std::size_t j) {
    WeightedReference w;
    double num = 0, den = 0;
    for (std::size_t c = 0; c < kReferenceBins; ++c) {
        if (counts[c] == 0) continue;
        if (ref.years[c] < 2) {
            const std::string bin =
                c == kAboveClasses ? std::string("1000 mm or more") : classLabel(static_cast<int>(c));
            w.why = "the model reaches class " + bin + " in " +
                    std::to_string(ref.years[c]) + " of " + std::to_string(ref.candidates) +
                    " reference years";
            return w;
        }
        num += static_cast<double>(counts[c]) * ref.mean(c, i);
        if (j < kQ) den += static_cast<double>(counts[c]) * ref.mean(c, j);
    }
    const double ratio = j < kQ ? num / den : 0.0;
    w.expected = j < kQ ? ratio : num;
    for (std::size_t c = 0; c < kReferenceBins; ++c) {
        if (counts[c] == 0) continue;
        double v = ref.cov(c, i, i);
        if (j < kQ) v += -2 * ratio * ref.cov(c, i, j) + ratio * ratio * ref.cov(c, j, j);
        const double n = static_cast<double>(counts[c]);
        w.var += n * std::max(v, 0.0) * (1.0 + n / static_cast<double>(ref.years[c]));
    }
    return w;
}

}  // namespace rainseries
