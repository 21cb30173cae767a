#include "generation/markov_limits.h"

#include "core/text.h"
#include "core/calendar.h"
#include "generation/markov_model.h"
#include "core/random.h"

namespace rainseries {

std::string unreachableLimit(const MarkovModel& model) {
    for (std::size_t m = 0; m < model.months.size(); ++m) {
        const MarkovMonth& month = model.months[m];
        const bool rains = month.pWetDry > 0.0f || month.pWetWet > 0.0f;
        if (!(month.limit > 0.0) || !rains) continue;
        RandomStream st(1);
        int reached = 0;
        for (int i = 0; i < kLimitDraws; ++i)
            if (model.threshold + markovVariate(month, model, st) <= month.limit) ++reached;
        if (reached < kLimitReached)
            return std::string(kMonthNames[m]) + "'s limit " + formatGeneral(month.limit, 6) +
                   " mm is out of reach of its amounts: " + std::to_string(reached) + " of " +
                   std::to_string(kLimitDraws) +
                   " drawn are at or below it, and a wet day draws its amount again while it "
                   "lies above: raise the limit, or set it to 0 (none)";
    }
    return {};
}

}  // namespace rainseries
