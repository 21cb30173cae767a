#include "checking/year_statistics.h"

#include <algorithm>
#include <limits>

#include "core/calendar.h"

namespace rainseries {

void summariseYear(const float* row, YearStatistics& v) {
    v = YearStatistics{};
    v.largest.fill(-std::numeric_limits<float>::infinity());
    int runLength = 0;
    bool runWet = false;
    int runStart = 0;
    const auto endRun = [&]() {
        if (runLength == 0) return;
        const std::size_t kind = runWet ? 0 : 1;
        const auto s =
            static_cast<std::size_t>(seasonOfMonth(kMonthOfDay[static_cast<std::size_t>(runStart)]));
        v.x[qLen(kind, s)] += runLength;
        v.x[qCnt(kind, s)] += 1;
        v.longest[kind][s] = std::max(v.longest[kind][s], runLength);
        v.x[qBin(kind, static_cast<std::size_t>(spellBin(runLength)))] += 1;
    };
    for (int k = 0; k < kDaysPerYear; ++k) {
        const float value = row[k];
        const auto m = static_cast<std::size_t>(kMonthOfDay[static_cast<std::size_t>(k)]);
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

}  // namespace rainseries
