#include "rainseries/generation/year_model.h"

#include <cmath>

#include "rainseries/generation/run_state.h"

namespace rainseries {

bool classOpen(const float* table, int c) {
    return quotaHasRoom(table[c], *classCounters[c], years);
}

bool check_distribution(float total, const float* table) {
    const int c = annualClass(total);
    if (c < 0 || !classOpen(table, c)) return false;
    ++*classCounters[c];
    return true;
}

int highestOpenClass(const float* table) {
    for (int c = 9; c >= 0; --c) {
        if (classOpen(table, c)) return c;
    }
    return -1;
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

}  // namespace rainseries
