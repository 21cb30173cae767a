#include <gtest/gtest.h>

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

#include "rainseries/core/diagnostics.h"
#include "rainseries/generation/year_model.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/series_file.h"
#include "rainseries/generation/stations.h"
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

}  // namespace
