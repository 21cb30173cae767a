#include "generation/series_generator.h"

#include <limits>
#include <new>
#include <numeric>
#include <variant>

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
    if (block_) return true;
    const std::size_t bytes = matrixBytes(years_);
    if (bytes == 0 && years_ > 0) return false;
    block_.reset(new (std::nothrow) float[bytes / sizeof(float)]);
    if (!block_) return false;
    try {
        order_.resize(static_cast<std::size_t>(years_));
    } catch (const std::bad_alloc&) {
        block_.reset();
        return false;
    }
    std::iota(order_.begin(), order_.end(), 0);
    return true;
}

bool SeriesGenerator::reserveSecondMatrix() {
    if (spare_) return true;
    if (!block_ || roomFloats_ != 0) return false;
    spare_.reset(new (std::nothrow) float[matrixBytes(years_) / sizeof(float)]);
    return spare_ != nullptr;
}

bool SeriesGenerator::reserveRoomBeforeMatrix(std::size_t bytes) {
    if (!block_ || spare_) return false;
    const std::size_t floats = bytes / sizeof(float) + (bytes % sizeof(float) != 0 ? 1 : 0);
    const std::size_t cells = matrixBytes(years_) / sizeof(float);
    if (floats > std::numeric_limits<std::size_t>::max() / sizeof(float) - cells) return false;
    std::unique_ptr<float[]> block(new (std::nothrow) float[floats + cells]);
    if (!block) return false;
    block_ = std::move(block);
    roomFloats_ = floats;
    return true;
}

FillResult SeriesGenerator::fill(const MonthlyParams& months, float scale,
                                 QuotaCounter& quotas, RunObserver* observer, int index,
                                 std::atomic<int>* published) {
    // The stream state is worked on in a local copy so that it stays in registers.
    RandomStream st = stream_;
    const FillResult r = acceptYears(months, scale, quotas, matrix(), st, kStallCandidates,
                                     observer, index, published);
    stream_ = st;
    return r;
}

FillResult SeriesGenerator::fill(const DailyModel& model, float scale, QuotaCounter& quotas,
                                 RunObserver* observer, int index,
                                 std::atomic<int>* published) {
    struct Fill {
        SeriesGenerator& generator;
        float scale;
        QuotaCounter& quotas;
        RunObserver* observer;
        int index;
        std::atomic<int>* published;
        FillResult operator()(const ClassicModel& m) const {
            return generator.fill(*m.months, scale, quotas, observer, index, published);
        }
        FillResult operator()(const MarkovModel& m) const {
            return generator.fill(m, scale, quotas, observer, index, published);
        }
    };
    return std::visit(Fill{*this, scale, quotas, observer, index, published}, model);
}

FillResult SeriesGenerator::fill(const MarkovModel& params, float scale, QuotaCounter& quotas,
                                 RunObserver* observer, int index,
                                 std::atomic<int>* published) {
    RandomStream st = stream_;
    const FillResult r = acceptMarkovYears(params, scale, quotas, matrix(), st,
                                           kStallCandidates, observer, index, published);
    stream_ = st;
    return r;
}

}  // namespace rainseries
