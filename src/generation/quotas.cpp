#include "generation/quotas.h"

#include <cmath>
#include <limits>

#include "core/text.h"

namespace rainseries {

long classQuota(float share, long nYears) {
    long q = 0;
    while (q < nYears && quotaHasRoom(share, q, nYears)) ++q;
    return q;
}

float classCutoff(int highestOpen) {
    if (highestOpen < 0) return 0.0f;
    // annualClass is monotone in the total, so search the float boundary near
    // 100 (highestOpen + 1) where the class changes.
    const auto above = [highestOpen](float t) {
        const int c = annualClass(t);
        return c < 0 || c > highestOpen;
    };
    float t = 100.0f * static_cast<float>(highestOpen + 1);
    while (!above(t)) t = std::nextafter(t, std::numeric_limits<float>::infinity());
    while (t > 0.0f && above(std::nextafter(t, 0.0f))) t = std::nextafter(t, 0.0f);
    return t;
}

std::array<int, kClassCount> stratifiedCounts(const ClassTable& table, int years, double u) {
    std::array<int, kClassCount> counts{};
    const double sum = table.sum();
    if (table.checksNothing() || !(sum > 0.0)) {
        counts.fill(years);
        return counts;
    }
    std::array<double, kClassCount> fraction{};
    int given = 0;
    for (std::size_t c = 0; c < 10; ++c) {
        const double x = static_cast<double>(table.shares[c]) / sum * years;
        const double whole = std::floor(x);
        counts[c] = static_cast<int>(whole);
        fraction[c] = x - whole;
        given += counts[c];
    }
    // Systematic sampling: the points u, u + 1, ... over the fractional parts
    // laid end to end, whose sum is the years left over; a part is shorter
    // than 1, so it holds one point at most.
    const int left = years - given;
    std::array<bool, kClassCount> more{};
    double end = 0.0;
    int point = 0;
    for (std::size_t c = 0; c < 10 && point < left; ++c) {
        end += fraction[c];
        if (u + point < end) {
            more[c] = true;
            ++counts[c];
            ++point;
        }
    }
    // Rounding of the sum may leave the last point just beyond the last part:
    // it goes to the last class with a fractional part and no point yet.
    for (std::size_t c = 10; c-- > 0 && point < left;)
        if (fraction[c] > 0.0 && !more[c]) {
            ++counts[c];
            ++point;
        }
    return counts;
}

int QuotaCounter::highestOpenClass() const {
    for (int c = 9; c >= 0; --c) {
        if (hasRoom(c)) return c;
    }
    return -1;
}

std::string QuotaCounter::openClassesText() const {
    std::string list;
    for (int c = 0; c < kClassCount; ++c) {
        if (hasRoom(c)) {
            if (!list.empty()) list += ", ";
            list += classLabel(c);
        }
    }
    return list.empty() ? "none" : list;
}

}  // namespace rainseries
