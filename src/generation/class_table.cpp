#include "rainseries/generation/class_table.h"

#include <algorithm>

namespace rainseries {

bool ClassTable::checksNothing() const {
    return std::all_of(shares.begin(), shares.end(), [](float v) { return v == 1.0f; });
}

double ClassTable::mean() const {
    double sum = 0.0, weight = 0.0;
    for (int c = 0; c < 10; ++c) {
        const auto share = static_cast<double>(shares[static_cast<std::size_t>(c)]);
        sum += (100.0 * c + 50.0) * share;
        weight += share;
    }
    return weight > 0.0 ? sum / weight : 0.0;
}

double ClassTable::sum() const {
    double s = 0.0;
    for (const float v : shares) s += static_cast<double>(v);
    return s;
}

}  // namespace rainseries
