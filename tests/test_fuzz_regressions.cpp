// Replays the fuzz targets' seed corpus (fuzz/corpus/<target>/) and every input
// that fuzzing once found failing (fuzz/regressions/<target>/) through the same
// property checks as the fuzz targets (fuzz/checks.h), in the normal build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "support/test_support.h"

using namespace rainseries;

namespace fuzzchecks {
// Names a target in test output (GoogleTest looks for this name).
// NOLINTNEXTLINE(readability-identifier-naming)
inline void PrintTo(const Target& t, std::ostream* out) { *out << t.name; }
}  // namespace fuzzchecks

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(RAINSERIES_SOURCE_DIR) / "fuzz";

// The regular files of `dir` in name order; none when it does not exist.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<fuzzchecks::Target> {};

TEST_P(FuzzReplay, SeedsAndRegressionsKeepEveryProperty) {
    const fuzzchecks::Target& t = GetParam();
    const auto seeds = filesIn(kFuzzDir / "corpus" / t.name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << t.name;
    auto inputs = seeds;
    for (const auto& f : filesIn(kFuzzDir / "regressions" / t.name)) inputs.push_back(f);
    for (const auto& f : inputs) {
        EXPECT_EQ(t.check(readFile(f)), "") << f.string();
    }
}

std::string targetName(const ::testing::TestParamInfo<fuzzchecks::Target>& target) {
    return target.param.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(fuzzchecks::kTargets),
                         targetName);

// Every corpus or regression folder belongs to a target, so that no kept input
// is left out of the replay by a misspelt folder name.
TEST(FuzzReplayFolders, EveryFolderNamesATarget) {
    std::set<std::string> names;
    for (const auto& t : fuzzchecks::kTargets) names.insert(t.name);
    for (const char* kind : {"corpus", "regressions"}) {
        if (!fs::is_directory(kFuzzDir / kind)) continue;
        for (const auto& e : fs::directory_iterator(kFuzzDir / kind)) {
            if (e.is_directory()) {
                EXPECT_EQ(names.count(e.path().filename().string()), 1u) << e.path().string();
            }
        }
    }
}

}  // namespace
