// Standard normals for the weather's residuals: the ziggurat method of
// Marsaglia and Tsang (2000), 256 layers, one value from each 32-bit half of
// the stream's 64-bit outputs.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "rainseries/random.h"

namespace rainseries {

// Written here rather than taken from Boost.Random for two reasons: the
// generation library builds with a compiler alone, and the weather's
// residuals need about a thousand normals a year at a price near the rain's
// own, which one 64-bit output per value (as Boost's ziggurat draws) does
// not give. A 32-bit half holds the layer (8 bits), the sign (1) and the
// position within the layer (23 bits: steps of about 4e-7 standard
// deviations, far below what a day's weather can show).
class StandardNormals {
  public:
    explicit StandardNormals(std::uint64_t seed);

    // The next standard normal.
    double next() {
        for (;;) {
            const Draw d = draw(nextHalf());
            if (d.inside) return withSign(d.x, d.sign);
            double value = 0.0;
            if (outsideTheCore(d.layer, d.x, value)) return withSign(value, d.sign);
        }
    }

    // The next `n` normals into `out`, the same values as n calls of next().
    void fill(double* out, std::size_t n);

    // The layers' edges and what the draws need of them.
    struct Tables {
        std::array<double, 257> edge{};             // x of each layer's outer edge, 0 at the top
        std::array<double, 257> height{};           // exp(-edge^2 / 2)
        std::array<double, 256> step{};             // edge / 2^23
        std::array<std::uint32_t, 256> inside{};    // positions below the next layer's edge
    };

  private:
    // What a 32-bit half draws: its layer, its sign (as the double's sign
    // bit, set by the half's bit 8, so that it is applied without a branch,
    // which would be mispredicted half the time), and x at its position in
    // the layer, which is the value when it is inside the curve for every
    // height of the layer: most draws.
    struct Draw {
        std::uint32_t layer;
        std::uint64_t sign;
        double x;
        bool inside;
    };
    Draw draw(std::uint32_t half) const {
        const std::uint32_t layer = half & 0xffU;
        const std::uint32_t position = half >> 9;
        return {layer, static_cast<std::uint64_t>(half & 0x100U) << 55,
                position * tables_.step[layer], position < tables_.inside[layer]};
    }
    static double withSign(double value, std::uint64_t sign) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^ sign);
    }
    std::uint32_t nextHalf() {
        if (halves_ == 0) {
            word_ = stream_.next64();
            halves_ = 2;
        }
        --halves_;
        const auto half = static_cast<std::uint32_t>(word_);
        word_ >>= 32;
        return half;
    }
    // A uniform on (0, 1] from one 64-bit output.
    double uniform();
    // Whether a draw at `x` of `layer` that is not inside its core is taken:
    // the tail beyond the base layer's edge (then a fresh value), or a wedge
    // under the curve. Sets `value` when taken.
    bool outsideTheCore(std::uint32_t layer, double x, double& value);

    const Tables& tables_;
    RandomStream stream_;
    std::uint64_t word_ = 0;
    int halves_ = 0;
};

}  // namespace rainseries
