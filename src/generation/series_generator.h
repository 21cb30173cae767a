// The accept loop of a series and the generator that owns a run's random
// stream, year order and daily matrix.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "formats/parameter_file.h"
#include "generation/quotas.h"
#include "core/random.h"
#include "generation/markov_model.h"
#include "generation/classic_model.h"
#include "rainseries/observers.h"

namespace rainseries {

// Candidates in a row without an accepted year after which a series is given up:
// the classes that still have room are then out of reach of the parameters. A
// class that one candidate in a million hits is missed this long with odds of
// e^-10, about one in 22,000.
constexpr std::uint64_t kStallCandidates = 10'000'000;

// What filling one series came to.
struct FillResult {
    int accepted = 0;                 // years accepted (all requested unless stalled)
    std::uint64_t candidates = 0;     // candidate years generated
    std::uint64_t rejectedInARow = 0; // candidates since the last accepted one
    float totalSum = 0.0f;            // float sum of the accepted years' totals, in order
    bool stalled = false;             // given up after the stall limit of rejections in a row
    bool outOfReach = false;          // given up at a candidate out of reach of a limit (stalled too)
    bool stopped = false;             // the observer asked to stop (see RunObserver)
};

// The accept loop over any year model: `year(row, st, cutoff)` simulates one
// candidate year into `row` (365 floats) and returns its total (see
// generateYear and generateMarkovYear for the cutoff's contract). Generates
// candidate years into rows 0, 1, ... of `rows` and offers each total to
// `quotas` until quotas.years() years are accepted or `stallLimit` candidates
// in a row were rejected, or a candidate's total is not a number (a year out of
// reach of the model's limits, outOfReach). `observer` (may be null) hears of progress with
// series index `index` and may stop the loop (the result is then `stopped`).
// An accepted row is never written again; `published` (may be null) is given
// the count of accepted rows, with release order, as each is accepted, for a
// thread that reads them meanwhile (AheadFormatter).
// Never fails; a stall is reported in the result.
template <class YearModel, class Stream>
FillResult acceptModelYears(YearModel&& year, QuotaCounter& quotas, float* rows, Stream& st,
                            std::uint64_t stallLimit = kStallCandidates,
                            RunObserver* observer = nullptr, int index = 0,
                            std::atomic<int>* published = nullptr) {
    FillResult r;
    const int nYears = quotas.years();
    float cutoff = quotas.cutoff();
    do {
        float* row = rows + static_cast<std::size_t>(r.accepted) * kDaysPerYear;
        const float total = year(row, st, cutoff);
        ++r.candidates;
        if (std::isnan(total)) {
            r.stalled = r.outOfReach = true;
            return r;
        }
        if (quotas.offer(total)) {
            r.totalSum += total;
            ++r.accepted;
            if (published != nullptr) published->store(r.accepted, std::memory_order_release);
            r.rejectedInARow = 0;
            cutoff = quotas.cutoff();
        } else if (++r.rejectedInARow >= stallLimit) {
            r.stalled = true;
            return r;
        }
        if (observer != nullptr && (r.candidates & 0xffff) == 0) {
            observer->seriesProgress(index, r.accepted, r.candidates);
            if (observer->stopRequested()) {
                r.stopped = true;
                return r;
            }
        }
    } while (r.accepted != nYears);
    return r;
}

// The accept loop of the program's own model (generateYear): see
// acceptModelYears. Candidates whose total passes the quotas' cutoff are
// rejected whatever their last months bring; the year model then only consumes
// their stream integers. Never fails; a stall is reported in the result.
template <class Stream>
FillResult acceptYears(const MonthlyParams& months, float scale, QuotaCounter& quotas,
                       float* rows, Stream& st, std::uint64_t stallLimit = kStallCandidates,
                       RunObserver* observer = nullptr, int index = 0,
                       std::atomic<int>* published = nullptr) {
    return acceptModelYears(
        [&months, scale](float* row, Stream& s, float cutoff) {
            return generateYear(months, scale, row, s, cutoff);
        },
        quotas, rows, st, stallLimit, observer, index, published);
}

// The accept loop of the markov model (generateMarkovYear): see acceptModelYears.
// The candidates follow one another as the years of one series (MarkovCarry),
// the first starting afresh; those of a transient model each take their
// year's model (transientYear; its years are all taken, see whyNotRunnable).
template <class Stream>
FillResult acceptMarkovYears(const MarkovModel& params, float scale, QuotaCounter& quotas,
                             float* rows, Stream& st, std::uint64_t stallLimit = kStallCandidates,
                             RunObserver* observer = nullptr, int index = 0,
                             std::atomic<int>* published = nullptr) {
    MarkovCarry carry;
    if (params.transientEnd) {
        int year = 0;
        return acceptModelYears(
            [&params, scale, &carry, &year, years = quotas.years()](float* row, Stream& s,
                                                                   float cutoff) {
                return generateMarkovYear(transientYear(params, year++, years), scale, row, s,
                                          carry, cutoff);
            },
            quotas, rows, st, stallLimit, observer, index, published);
    }
    return acceptModelYears(
        [&params, scale, &carry](float* row, Stream& s, float cutoff) {
            return generateMarkovYear(params, scale, row, s, carry, cutoff);
        },
        quotas, rows, st, stallLimit, observer, index, published);
}

// Shuffles `order` in place: for each position p from 1 upwards, draws one
// stream integer r and swaps the entries at p and r mod (p + 1).
template <class Stream>
void shuffleYears(std::vector<int>& order, Stream& st) {
    for (std::size_t p = 1; p < order.size(); ++p) {
        const std::size_t q = st.next15() % (p + 1);
        std::swap(order[p], order[q]);
    }
}

// The state that carries over from one series of a run to the next: the random
// stream, the order in which the years are written (shuffled afresh from its
// last state for every series) and the daily matrix.
class SeriesGenerator {
  public:
    // A generator for series of `years` years (at least 1) whose stream starts
    // from `seed`; nothing is reserved yet.
    SeriesGenerator(int years, std::uint64_t seed);

    // Reserves the daily matrix (years x 365 floats) and the year order
    // 0 ... years-1, unless they are reserved. Returns false, reserving
    // nothing, when they cannot be had.
    bool reserveMatrix();

    // Reserves a second daily matrix (reserveMatrix first) so that one series can
    // be filled while the last one is still being read: see swapMatrices.
    // Returns false, reserving nothing, when it cannot be had.
    bool reserveSecondMatrix();
    bool hasSecondMatrix() const { return spare_ != nullptr; }

    // Reserves the daily matrix anew (reserveMatrix first) with a room of
    // `bytes` (rounded up to whole floats) right before its first row, where
    // a series' lines may go (SeriesLines); not with a second matrix. Returns
    // false, keeping the matrix as it was, when it cannot be had.
    bool reserveRoomBeforeMatrix(std::size_t bytes);
    // The room before the first row (its start), and its bytes: 0 unless reserved.
    char* room() { return reinterpret_cast<char*>(block_.get()); }
    std::size_t roomBytes() const { return roomFloats_ * sizeof(float); }

    // Makes the second matrix the one that fill() fills and rows() shows; the
    // rows filled so far stay where they are, at the pointer rows() gave. Does
    // nothing without a second matrix.
    void swapMatrices() {
        if (spare_) block_.swap(spare_);
    }

    // Fills the matrix with one series' accepted years of `model`, whose
    // parameters must be ready (loadParameters: a classic model's months held);
    // see acceptModelYears, also for `published`.
    FillResult fill(const DailyModel& model, float scale, QuotaCounter& quotas,
                    RunObserver* observer = nullptr, int index = 0,
                    std::atomic<int>* published = nullptr);

    // Fills the matrix with one series' accepted years (reserveMatrix first);
    // see acceptYears, also for `published`.
    FillResult fill(const MonthlyParams& months, float scale, QuotaCounter& quotas,
                    RunObserver* observer = nullptr, int index = 0,
                    std::atomic<int>* published = nullptr);

    // Fills the matrix with one series' accepted years of the markov model
    // (reserveMatrix first); see acceptMarkovYears.
    FillResult fill(const MarkovModel& params, float scale, QuotaCounter& quotas,
                    RunObserver* observer = nullptr, int index = 0,
                    std::atomic<int>* published = nullptr);

    // Shuffles the year order, drawing years - 1 stream integers.
    void shuffle() { shuffleYears(order_, stream_); }

    // Puts the year order back to 0 ... years-1, as a series of its own
    // starts from whatever came before it. Only once the last series' write
    // is done: its writer reads the order.
    void resetOrder() { std::iota(order_.begin(), order_.end(), 0); }

    int years() const { return years_; }
    const float* rows() const { return block_.get() + roomFloats_; }
    const std::vector<int>& order() const { return order_; }
    RandomStream& stream() { return stream_; }

  private:
    float* matrix() { return block_.get() + roomFloats_; }

    int years_;
    RandomStream stream_;
    std::vector<int> order_;
    std::unique_ptr<float[]> block_;  // the room (roomFloats_ floats), then the matrix
    std::size_t roomFloats_ = 0;
    std::unique_ptr<float[]> spare_;  // the second matrix, when reserved
};

// Bytes of the daily matrix of `years` years, or 0 when that does not fit a size_t.
std::size_t matrixBytes(int years);

}  // namespace rainseries
