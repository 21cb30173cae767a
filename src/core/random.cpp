/*
 * Precomputes the logarithms for exponential draws, so each draw is one lookup.
 */
#include "core/random.h"

#include <limits>
#include <vector>

namespace rainseries {

const float* expTable() {
    // Threads racing on the first call still build it once; entry 16384 is about 0.693.
    static const std::vector<float> table = [] {
        std::vector<float> t(32768);
        t[0] = std::numeric_limits<float>::infinity();
        for (std::size_t r = 1; r < t.size(); ++r) {
            const double u = static_cast<double>(r) * (1.0 / 32768.0);
            t[r] = -static_cast<float>(std::log(u));
        }
        return t;
    }();
    return table.data();
}

}  // namespace rainseries
