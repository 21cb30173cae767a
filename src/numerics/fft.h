// The discrete Fourier transform by the iterative radix-2 fast algorithm.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace rainseries {

using Complex = std::complex<double>;

// Transforms of one size, a power of two: the roots of unity are computed once
// and shared by every transform of the plan.
class FourierTransform {
  public:
    // A plan for sequences of `size` points. A size that is not a power of two
    // (0 included) gives a plan whose transforms all fail.
    explicit FourierTransform(std::size_t size);

    // Number of points the plan transforms. Never fails.
    std::size_t size() const { return size_; }

    // Replaces `a` by its transform X_k = sum_j a_j e^(-2 pi i j k / n).
    // Returns false, leaving `a` as it was, when a.size() is not the plan's
    // size or the size is not a power of two.
    bool forward(std::vector<Complex>& a) const;

    // Replaces `a` by its inverse transform (the conjugate roots, the sums
    // divided by n), so that inverse(forward(a)) gives `a` back up to rounding.
    // Fails as forward() does.
    bool inverse(std::vector<Complex>& a) const;

  private:
    bool transform(std::vector<Complex>& a, bool inverse) const;

    std::size_t size_;
    bool usable_;
    std::vector<Complex> roots_;  // e^(-2 pi i k / n), k < n / 2
};

}  // namespace rainseries
