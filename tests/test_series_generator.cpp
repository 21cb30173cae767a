#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.h"
#include "core/calendar.h"
#include "generation/markov_limits.h"
#include "formats/parameter_file.h"
#include "generation/quotas.h"
#include "core/random.h"
#include "generation/series_generator.h"
#include "generation/classic_model.h"
#include "generation/run.h"
#include "formats/series_file.h"
#include "generation/stations.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

TEST(Shuffle, SwapsEachPositionWithTheIntegerModuloItsCount) {
    std::vector<int> order = {0, 1, 2, 3};
    ScriptedStream st{{0, 5, 2}};
    shuffleYears(order, st);
    EXPECT_EQ(order, (std::vector<int>{1, 0, 3, 2}));
    EXPECT_EQ(st.drawn(), 3u);
    EXPECT_FALSE(st.overrun);
    // One year: nothing is drawn.
    std::vector<int> one = {0};
    ScriptedStream none{{}};
    shuffleYears(one, none);
    EXPECT_EQ(none.drawn(), 0u);
    EXPECT_FALSE(none.overrun);
}

// Windhoek's sample parameters (catalogue station 4).
void readWindhoekParams(MonthlyParams& months) {
    std::string problem;
    ASSERT_EQ(readMonthParams(RAINSERIES_SOURCE_DIR "/samples/681100.txt", months, problem),
              ParamStatus::ok)
        << problem;
}

// Publishing the accepted count changes nothing of the series or the stream,
// and leaves the count of the years accepted.
TEST(SeriesGenerator, PublishesTheAcceptedCountAndFillsTheSame) {
    MonthlyParams months{};
    ASSERT_NO_FATAL_FAILURE(readWindhoekParams(months));
    const Station station = catalogueStation(4);
    SeriesGenerator plain(120, 8), publishing(120, 8);
    ASSERT_TRUE(plain.reserveMatrix());
    ASSERT_TRUE(publishing.reserveMatrix());
    QuotaCounter q1(station.classes, 120), q2(station.classes, 120);
    std::atomic<int> published{0};
    const FillResult a = plain.fill(months, station.scale, q1);
    const FillResult b = publishing.fill(months, station.scale, q2, nullptr, 0, &published);
    EXPECT_EQ(published.load(), 120);
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.candidates, b.candidates);
    EXPECT_GT(b.candidates, 120u);  // the quotas rejected some candidates
    const std::size_t values = std::size_t{120} * kDaysPerYear;
    EXPECT_TRUE(std::equal(plain.rows(), plain.rows() + values, publishing.rows()));
    EXPECT_EQ(plain.stream().next15(), publishing.stream().next15());
}

// A room before the matrix moves the rows past it and changes nothing of the
// series; it excludes a second matrix, and the other way round.
TEST(SeriesGenerator, RoomBeforeTheMatrixFillsTheSame) {
    MonthlyParams months{};
    ASSERT_NO_FATAL_FAILURE(readWindhoekParams(months));
    const Station station = catalogueStation(4);
    SeriesGenerator plain(50, 3), roomy(50, 3), twoMatrices(50, 3);
    ASSERT_TRUE(plain.reserveMatrix());
    EXPECT_FALSE(roomy.reserveRoomBeforeMatrix(64)) << "the matrix first";
    ASSERT_TRUE(roomy.reserveMatrix());
    ASSERT_TRUE(roomy.reserveRoomBeforeMatrix(10));
    EXPECT_EQ(roomy.roomBytes(), 12u);  // whole floats
    EXPECT_EQ(reinterpret_cast<const char*>(roomy.rows()), roomy.room() + 12);
    EXPECT_FALSE(roomy.reserveSecondMatrix());
    ASSERT_TRUE(twoMatrices.reserveMatrix());
    ASSERT_TRUE(twoMatrices.reserveSecondMatrix());
    EXPECT_FALSE(twoMatrices.reserveRoomBeforeMatrix(64));
    EXPECT_EQ(twoMatrices.roomBytes(), 0u);
    QuotaCounter q1(station.classes, 50), q2(station.classes, 50);
    plain.fill(months, station.scale, q1);
    roomy.fill(months, station.scale, q2);
    const std::size_t values = std::size_t{50} * kDaysPerYear;
    EXPECT_TRUE(std::equal(plain.rows(), plain.rows() + values, roomy.rows()));
    EXPECT_EQ(plain.stream().next15(), roomy.stream().next15());
}

}  // namespace

namespace {

// Stops when asked for the `stopAt`-th time; counts the progress reports.
class StoppingObserver : public RunObserver {
  public:
    explicit StoppingObserver(int stopAt) : stopAt_(stopAt) {}
    void seriesProgress(int /*index*/, int /*accepted*/, std::uint64_t candidates) override {
        ++reports;
        lastCandidates = candidates;
    }
    bool stopRequested() override { return ++asked >= stopAt_; }
    int reports = 0;
    int asked = 0;
    std::uint64_t lastCandidates = 0;

  private:
    int stopAt_;
};

// The accept loop asks the observer after each progress report and, told to
// stop, returns at once, neither stalled nor full.
TEST(AcceptLoop, StopsWhenTheObserverAsks) {
    MonthlyParams dry{};
    for (MonthParams& m : dry) m = {0.0f, 0.1f, 0.01f, 100.0f};
    // Windhoek's table has no room for a dry year: every candidate is rejected.
    for (const int stopAt : {1, 3}) {
        QuotaCounter quotas(catalogueStation(4).classes, 2);
        std::vector<float> rows(2 * static_cast<std::size_t>(kDaysPerYear));
        RandomStream st;
        st.seed(1);
        StoppingObserver observer(stopAt);
        const FillResult r = acceptYears(dry, 1.0f, quotas, rows.data(), st, kStallCandidates,
                                         &observer, 0);
        EXPECT_TRUE(r.stopped) << stopAt;
        EXPECT_FALSE(r.stalled) << stopAt;
        EXPECT_EQ(r.accepted, 0) << stopAt;
        EXPECT_EQ(observer.reports, stopAt);
        EXPECT_EQ(r.candidates, 65536u * static_cast<std::uint64_t>(stopAt));
        EXPECT_EQ(observer.lastCandidates, r.candidates);
    }
    // Never asked to stop, the same loop stalls.
    QuotaCounter quotas(catalogueStation(4).classes, 2);
    std::vector<float> rows(2 * static_cast<std::size_t>(kDaysPerYear));
    RandomStream st;
    st.seed(1);
    StoppingObserver never(1 << 30);
    const FillResult r = acceptYears(dry, 1.0f, quotas, rows.data(), st, 200000, &never, 0);
    EXPECT_TRUE(r.stalled);
    EXPECT_FALSE(r.stopped);
}

TEST(AcceptLoop, AYearOutOfReachOfItsLimitEndsTheLoopAtOnce) {
    // Amounts of a mean of a million millimetres, at most 0.1001 mm: no wet
    // day can be drawn, and the first wet day gives up after kMaxRedraws.
    MarkovModel p;
    p.family = AmountFamily::gamma;
    p.threshold = 0.1;
    for (MarkovMonth& m : p.months) {
        m.pWetDry = 0.5f;
        m.pWetWet = 0.5f;
        m.shape = 1.0;
        m.scale = 1e6;
        m.limit = 0.1001;
    }
    EXPECT_NE(unreachableLimit(p).find("January's limit 0.1001 mm is out of reach"),
              std::string::npos);
    std::vector<float> rows(3 * static_cast<std::size_t>(kDaysPerYear));
    RandomStream st(1);
    EXPECT_TRUE(std::isnan(generateMarkovYear(p, 1.0f, rows.data(), st)));
    QuotaCounter quotas(ClassTable::noCheck(), 3);
    const FillResult r = acceptMarkovYears(p, 1.0f, quotas, rows.data(), st);
    EXPECT_TRUE(r.stalled);
    EXPECT_TRUE(r.outOfReach);
    EXPECT_EQ(r.candidates, 1u);
    EXPECT_EQ(r.accepted, 0);
    // Within reach (one amount in 100 at or below the limit), the check
    // passes and years are drawn.
    for (MarkovMonth& m : p.months) m.scale = 1.0, m.limit = 0.11;
    EXPECT_EQ(unreachableLimit(p), "");
    QuotaCounter some(ClassTable::noCheck(), 3);
    const FillResult fine = acceptMarkovYears(p, 1.0f, some, rows.data(), st);
    EXPECT_FALSE(fine.stalled);
    EXPECT_EQ(fine.accepted, 3);
}

}  // namespace
