#include "weather/standard_normals.h"

#include <cmath>

namespace rainseries {

namespace {

// The edge of the base layer and the area of every layer for 256 layers
// (Marsaglia and Tsang 2000).
constexpr double kTailStart = 3.6541528853610088;
constexpr double kLayerArea = 0.00492867323399;
constexpr double kPositions = 8388608.0;  // 2^23

double density(double x) { return std::exp(-0.5 * x * x); }

StandardNormals::Tables makeTables() {
    StandardNormals::Tables t;
    // The base layer is the rectangle under the tail's start and the tail
    // itself, of the same area as the others: its width is that area over
    // the height at the tail's start.
    t.edge[0] = kLayerArea / density(kTailStart);
    t.edge[1] = kTailStart;
    for (std::size_t i = 1; i < 255; ++i)
        t.edge[i + 1] = std::sqrt(-2.0 * std::log(kLayerArea / t.edge[i] + density(t.edge[i])));
    t.edge[256] = 0.0;
    for (std::size_t i = 0; i <= 256; ++i) t.height[i] = density(t.edge[i]);
    for (std::size_t i = 0; i < 256; ++i) {
        t.step[i] = t.edge[i] / kPositions;
        t.inside[i] = static_cast<std::uint32_t>(kPositions * (t.edge[i + 1] / t.edge[i]));
    }
    return t;
}

const StandardNormals::Tables& tables() {
    static const StandardNormals::Tables t = makeTables();
    return t;
}

}  // namespace

StandardNormals::StandardNormals(std::uint64_t seed) : tables_(tables()), stream_(seed) {}

void StandardNormals::fill(double* out, std::size_t n) {
    // next() with the stream and the word in hand held in locals, which the
    // compiler keeps in registers: the draws outside the core, which take
    // this object, see them put back first.
    RandomStream stream = stream_;
    std::uint64_t word = word_;
    int halves = halves_;
    for (std::size_t i = 0; i < n;) {
        if (halves == 0) {
            word = stream.next64();
            halves = 2;
        }
        --halves;
        const Draw d = draw(static_cast<std::uint32_t>(word));
        word >>= 32;
        if (d.inside) {
            out[i++] = withSign(d.x, d.sign);
            continue;
        }
        stream_ = stream;
        word_ = word;
        halves_ = halves;
        double value = 0.0;
        const bool taken = outsideTheCore(d.layer, d.x, value);
        stream = stream_;
        if (taken) out[i++] = withSign(value, d.sign);
    }
    stream_ = stream;
    word_ = word;
    halves_ = halves;
}

double StandardNormals::uniform() {
    return static_cast<double>((stream_.next64() >> 11) + 1) * 0x1p-53;
}

bool StandardNormals::outsideTheCore(std::uint32_t layer, double x, double& value) {
    if (layer == 0) {
        // Beyond the tail's start: Marsaglia's method for the normal's tail.
        double a = 0.0;
        double b = 0.0;
        do {
            a = -std::log(uniform()) / kTailStart;
            b = -std::log(uniform());
        } while (b + b < a * a);
        value = kTailStart + a;
        return true;
    }
    // A wedge: a height drawn within the layer, taken when under the curve.
    const double low = tables_.height[layer];
    const double high = tables_.height[layer + 1];
    if (low + uniform() * (high - low) < density(x)) {
        value = x;
        return true;
    }
    return false;
}

}  // namespace rainseries
