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
