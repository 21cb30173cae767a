#include "rainseries/generation/series_generator.h"

#include <limits>
#include <new>
#include <numeric>

namespace rainseries {

std::size_t matrixBytes(int years) {
    const auto cells = static_cast<unsigned long long>(years < 0 ? 0 : years) * kDaysPerYear;
    if (cells > std::numeric_limits<std::size_t>::max() / sizeof(float)) return 0;
    return static_cast<std::size_t>(cells) * sizeof(float);
}

SeriesGenerator::SeriesGenerator(int years, std::uint64_t seed) : years_(years) {
    stream_.seed(seed);
}

bool SeriesGenerator::reserveMatrix() {
    if (rows_) return true;
    const std::size_t bytes = matrixBytes(years_);
    if (bytes == 0 && years_ > 0) return false;
    rows_.reset(new (std::nothrow) float[bytes / sizeof(float)]);
    if (!rows_) return false;
    try {
        order_.resize(static_cast<std::size_t>(years_));
    } catch (const std::bad_alloc&) {
        rows_.reset();
        return false;
    }
    std::iota(order_.begin(), order_.end(), 0);
    return true;
}

bool SeriesGenerator::reserveSecondMatrix() {
    if (spare_) return true;
    if (!rows_) return false;
    spare_.reset(new (std::nothrow) float[matrixBytes(years_) / sizeof(float)]);
    return spare_ != nullptr;
}

FillResult SeriesGenerator::fill(const MonthParams (&months)[12], float scale,
                                 QuotaCounter& quotas, ProgressObserver* observer, int index,
                                 std::atomic<int>* published) {
    // The stream state is worked on in a local copy so that it stays in registers.
    RandomStream st = stream_;
    const FillResult r = acceptYears(months, scale, quotas, rows_.get(), st, kStallCandidates,
                                     observer, index, published);
    stream_ = st;
    return r;
}

FillResult SeriesGenerator::fill(const MarkovParams& params, float scale, QuotaCounter& quotas,
                                 ProgressObserver* observer, int index,
                                 std::atomic<int>* published) {
    RandomStream st = stream_;
    const FillResult r = acceptMarkovYears(params, scale, quotas, rows_.get(), st,
                                           kStallCandidates, observer, index, published);
    stream_ = st;
    return r;
}

}  // namespace rainseries
