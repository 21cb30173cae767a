#include "numerics/fft.h"

#include <numbers>
#include <utility>

namespace rainseries {

FourierTransform::FourierTransform(std::size_t size)
    : size_(size), usable_(size > 0 && (size & (size - 1)) == 0) {
    if (!usable_) return;
    roots_.resize(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k)
        roots_[k] = std::polar(
            1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size));
}

bool FourierTransform::forward(std::vector<Complex>& a) const { return transform(a, false); }

bool FourierTransform::inverse(std::vector<Complex>& a) const { return transform(a, true); }

bool FourierTransform::transform(std::vector<Complex>& a, bool inverse) const {
    if (!usable_ || a.size() != size_) return false;
    const std::size_t n = size_;
    // Bit-reversed order, then butterflies of growing length.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex w = inverse ? std::conj(roots_[k * stride]) : roots_[k * stride];
                const Complex u = a[i + k];
                const Complex v = a[i + k + half] * w;
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
    if (inverse) {
        for (Complex& x : a) x /= static_cast<double>(n);
    }
    return true;
}

}  // namespace rainseries
