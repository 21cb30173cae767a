#include "generation/leap_day.h"

#include <limits>
#include <type_traits>
#include <variant>

#include "generation/classic_model.h"
#include "generation/markov_model.h"
#include "core/random.h"

namespace rainseries {

namespace {

constexpr std::size_t kFebruary = 1;

float classicLeapDay(const ClassicModel& model, float scale, RandomStream& st) {
    const MonthParams& month = (*model.months)[kFebruary];
    if (st.next15() >= wetThreshold(month.pWet)) return 0.0f;
    const float e = expDraw(st, expTable());
    const float rate = polarNormal(st, month.rateMean, month.rateSd);
    const float amount = e / rate;
    const float bounded = month.rainMax > amount ? amount : month.rainMax;
    return bounded > 0.0f ? scale * bounded : 0.0f;
}

float markovLeapDay(const MarkovModel& own, float scale, float before, float last, int year,
                    int years, RandomStream& st) {
    const MarkovModel p = transientYear(own, year, years);
    const MarkovMonth& month = p.months[kFebruary];
    const bool wetLast = last > 0.0f;
    const bool wetBefore = before > 0.0f;
    float chance;
    if (p.order == 2)
        chance = wetLast ? (wetBefore ? month.pWetWetWet : month.pWetWetDry)
                         : (wetBefore ? month.pWetDryWet : month.pWetDryDry);
    else
        chance = wetLast ? month.pWetWet : month.pWetDry;
    if (st.next15() >= wetThreshold(chance)) return 0.0f;
    const double limit =
        month.limit > 0.0 ? month.limit : std::numeric_limits<double>::infinity();
    double amount = limit;
    for (long draws = 0; draws < kMaxRedraws; ++draws) {
        const double drawn = p.threshold + markovVariate(month, p, st);
        if (drawn <= limit) {
            amount = drawn;
            break;
        }
    }
    return scale * static_cast<float>(amount);
}

}  // namespace

std::uint64_t leapDayStreamSeed(std::uint64_t seed, int index) {
    constexpr std::uint64_t kLeapDayTag = 0x6c65617064617900ULL;  // "leapday"
    return derivedStreamSeed(seed, kLeapDayTag, index);
}

float leapDayRain(const DailyModel& model, float scale, float before, float last, int year,
                  int years, RandomStream& stream) {
    return std::visit(
        [&](const auto& m) -> float {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, ClassicModel>)
                // Months not held (not read yet) give no rain: datedSeries
                // reads them first.
                return m.months ? classicLeapDay(m, scale, stream) : 0.0f;
            else
                return markovLeapDay(m, scale, before, last, year, years, stream);
        },
        model);
}

}  // namespace rainseries
