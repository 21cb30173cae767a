#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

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
#include "generation/classic_model.h"
#include "generation/run.h"
#include "formats/series_file.h"
#include "formats/series_lines.h"
#include "generation/stations.h"
#include "support/matrix_with_room.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Every file of a folder, by name; folders show as "<folder>".
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : readFile(entry.path());
    return files;
}

TEST(SeriesFile, OneLinePerRowInTheGivenOrder) {
    TempDir dir;
    std::vector<float> rows(std::size_t{3} * 365, 0.0f);
    rows[0] = 1.5f;           // row 0, 1 January
    rows[365 + 364] = 2e-5f;  // row 1, 31 December
    rows[2 * 365 + 58] = 7.0f;
    const auto path = dir.path() / "X_0_rain.txt";
    writeFile(path, "stale contents of an earlier run\n");
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(path, rows.data(), {2, 0, 1}, reason)) << reason;
    const auto line = [](int day, const char* text) {
        std::string l;
        for (int k = 0; k < 365; ++k) {
            if (k > 0) l += '\t';
            l += k == day ? text : "0";
        }
        return l;
    };
    const std::string row2 = line(58, "7"), row0 = line(0, "1.5"), row1 = line(364, "2e-05");
    EXPECT_EQ(readFile(path), row2 + "\n" + row0 + "\n" + row1 + "\n");
    // Nothing but the series file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SeriesFile, FailureLeavesNoFileBehind) {
    TempDir dir;
    std::vector<float> rows(365, 1.0f);
    std::string reason;
    // A folder stands where the series file should go.
    std::filesystem::create_directory(dir.path() / "Y_0_rain.txt");
    EXPECT_FALSE(writeSeriesFile(dir.path() / "Y_0_rain.txt", rows.data(), {0}, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Y_0_rain.txt"));
    // A folder that does not exist.
    EXPECT_FALSE(writeSeriesFile(dir.path() / "none" / "Z_0_rain.txt", rows.data(), {0}, reason));
    EXPECT_EQ(reason, std::strerror(ENOENT));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Records what an AtomicFile tells of its temporary file, and whether the
// file was there when it was told.
class RecordingHook : public TemporaryFileHook {
  public:
    void created(const std::filesystem::path& temporary) noexcept override {
        events.push_back("created " + std::string(std::filesystem::exists(temporary) ? "there" : "absent"));
        names.push_back(temporary);
    }
    void gone(const std::filesystem::path& temporary) noexcept override {
        events.push_back("gone " + std::string(std::filesystem::exists(temporary) ? "there" : "absent"));
        names.push_back(temporary);
    }
    std::vector<std::string> events;
    std::vector<std::filesystem::path> names;
};

TEST(SeriesFile, HookHearsOfTheTemporaryFile) {
    TempDir dir;
    std::vector<float> rows(365, 1.0f);
    std::string reason;
    RecordingHook hook;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "H_0_rain.txt", rows.data(), {0}, reason, &hook));
    EXPECT_EQ(hook.events, (std::vector<std::string>{"created absent", "gone absent"}));
    ASSERT_EQ(hook.names.size(), 2u);
    EXPECT_EQ(hook.names[0], hook.names[1]);
    EXPECT_EQ(hook.names[0].parent_path(), dir.path());
    EXPECT_NE(hook.names[0], dir.path() / "H_0_rain.txt");
    // A failed commit removes the temporary file and says so too.
    RecordingHook failed;
    std::filesystem::create_directory(dir.path() / "D_0_rain.txt");
    EXPECT_FALSE(writeSeriesFile(dir.path() / "D_0_rain.txt", rows.data(), {0}, reason, &failed));
    EXPECT_EQ(failed.events, (std::vector<std::string>{"created absent", "gone absent"}));
}

TEST(SeriesFile, TwoThreadsWriteTheBytesOfOne) {
    TempDir dir;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(0.0f, 80.0f);
    // Around the block size, and many blocks.
    for (const std::size_t years : {std::size_t{1}, kSeriesBlockRows, kSeriesBlockRows + 1,
                                    5 * kSeriesBlockRows - 3, std::size_t{1000}}) {
        std::vector<float> rows(years * 365);
        for (float& v : rows) v = random() % 3 == 0 ? value(random) : 0.0f;
        std::vector<int> order(years);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        std::string reason;
        ASSERT_TRUE(writeSeriesFile(dir.path() / "one.txt", rows.data(), order, reason, nullptr, 1));
        ASSERT_TRUE(writeSeriesFile(dir.path() / "two.txt", rows.data(), order, reason, nullptr, 2));
        const std::string one = readFile(dir.path() / "one.txt");
        EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), static_cast<long>(years));
        EXPECT_TRUE(one == readFile(dir.path() / "two.txt")) << years << " years";
    }
}

// Lines formatted ahead for none, some or all of the rows (in row order, while
// the file takes them in its own order) give the bytes of the lines formatted
// as the file is written, on one thread and on two.
TEST(SeriesFile, LinesFormattedAheadGiveTheSameBytes) {
    TempDir dir;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(0.0f, 80.0f);
    const std::size_t years = 5 * kSeriesBlockRows + 7;
    std::vector<float> rows(years * 365);
    for (float& v : rows) v = random() % 3 == 0 ? value(random) : 0.0f;
    std::vector<int> order(years);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "plain.txt", rows.data(), order, reason));
    const std::string plain = readFile(dir.path() / "plain.txt");
    // Without a room the lines held take their rows' place (these lines are
    // short enough to go in all the same), so those rows can only be written
    // from the lines.
    for (const std::size_t room : {std::size_t{0}, years * kSeriesLineRoom}) {
        for (const std::size_t held : {std::size_t{0}, std::size_t{1}, years / 2, years}) {
            MatrixWithRoom matrix(room, rows);
            SeriesLines lines;
            ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years));
            while (lines.count() < held && lines.append()) {
            }
            ASSERT_EQ(lines.count(), held) << room << " bytes of room";
            for (const int threads : {1, 2}) {
                const auto path = dir.path() / ("ahead_" + std::to_string(threads) + ".txt");
                ASSERT_TRUE(
                    writeSeriesFile(path, matrix.rows(), order, reason, nullptr, threads, &lines))
                    << reason;
                EXPECT_TRUE(readFile(path) == plain)
                    << room << " bytes of room, " << lines.count() << " lines held, " << threads
                    << " threads";
            }
        }
    }
    // A failure with lines held is the failure without them, and leaves nothing.
    MatrixWithRoom matrix(years * kSeriesLineRoom, rows);
    SeriesLines lines;
    ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years));
    for (std::size_t r = 0; r < years / 2; ++r) ASSERT_TRUE(lines.append());
    std::filesystem::create_directory(dir.path() / "S_0_rain.txt");
    for (const int threads : {1, 2}) {
        reason.clear();
        EXPECT_FALSE(writeSeriesFile(dir.path() / "S_0_rain.txt", matrix.rows(), order, reason,
                                     nullptr, threads, &lines));
        EXPECT_EQ(reason, std::strerror(EISDIR)) << threads << " threads";
    }
    std::filesystem::remove(dir.path() / "plain.txt");
    for (const int threads : {1, 2})
        std::filesystem::remove(dir.path() / ("ahead_" + std::to_string(threads) + ".txt"));
    EXPECT_EQ(folderContents(dir.path()),
              (std::map<std::string, std::string>{{"S_0_rain.txt", "<folder>"}}));
}

// Lowers the limit on the size of files this process writes, as a full disk
// would stop it; writes past it fail with EFBIG (the signal the system would
// send is ignored meanwhile). Restores both at the end.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    bool set() const { return set_; }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool set_ = false;
};

// A write that fails partway (here at a file-size limit, as at a full disk) is
// reported with the system's reason, and leaves neither the file nor its
// temporary file, whichever way the lines are written: formatted on one
// thread or two, or every line held and gathered by the system.
TEST(SeriesFile, WriteFailingPartwayLeavesNothing) {
    TempDir dir;
    const std::size_t years = 3 * kSeriesBlockRows;
    std::vector<float> rows(years * 365);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i % 4 == 0 ? 0.0f : 1.25f + static_cast<float>(i % 97);
    std::vector<int> order(years);
    std::iota(order.begin(), order.end(), 0);
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "plain.txt", rows.data(), order, reason));
    const std::string plain = readFile(dir.path() / "plain.txt");
    std::filesystem::remove(dir.path() / "plain.txt");
    ASSERT_GT(plain.size(), 300'000u);
    // The lines held take the place of their rows: that matrix is written
    // from the lines alone.
    MatrixWithRoom matrix(years * kSeriesLineRoom, rows);
    SeriesLines lines;
    ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years));
    while (lines.append()) {
    }
    ASSERT_EQ(lines.count(), years);
    const struct {
        const char* name;
        int threads;
        const float* rows;
        const SeriesLines* lines;
    } cases[] = {{"one thread", 1, rows.data(), nullptr},
                 {"two threads", 2, rows.data(), nullptr},
                 {"lines held", 1, matrix.rows(), &lines}};
    for (const auto& c : cases) {
        reason.clear();
        bool written = true;
        {
            const FileSizeLimit limit(100'000);
            ASSERT_TRUE(limit.set());
            written = writeSeriesFile(dir.path() / "F_0_rain.txt", c.rows, order, reason, nullptr,
                                      c.threads, c.lines);
        }
        EXPECT_FALSE(written) << c.name;
        EXPECT_EQ(reason, std::strerror(EFBIG)) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.name;
        // Without the limit the same call writes the whole file.
        ASSERT_TRUE(writeSeriesFile(dir.path() / "F_0_rain.txt", c.rows, order, reason, nullptr,
                                    c.threads, c.lines))
            << c.name << ": " << reason;
        EXPECT_TRUE(readFile(dir.path() / "F_0_rain.txt") == plain) << c.name;
        std::filesystem::remove(dir.path() / "F_0_rain.txt");
    }
}

TEST(SeriesFile, TwoThreadsFailAsOneAndLeaveNothing) {
    TempDir dir;
    std::vector<float> rows(std::size_t{300} * 365, 1.5f);
    std::vector<int> order(300);
    std::iota(order.begin(), order.end(), 0);
    // A folder where the file should be: the temporary file is written whole,
    // then cannot replace it.
    std::filesystem::create_directory(dir.path() / "S_0_rain.txt");
    std::string reason1, reason2;
    EXPECT_FALSE(writeSeriesFile(dir.path() / "S_0_rain.txt", rows.data(), order, reason1, nullptr, 1));
    EXPECT_FALSE(writeSeriesFile(dir.path() / "S_0_rain.txt", rows.data(), order, reason2, nullptr, 2));
    EXPECT_EQ(reason2, reason1);
    EXPECT_EQ(reason2, std::strerror(EISDIR));
    EXPECT_EQ(folderContents(dir.path()),
              (std::map<std::string, std::string>{{"S_0_rain.txt", "<folder>"}}));
    // A missing folder: not even the temporary file can be made.
    EXPECT_FALSE(writeSeriesFile(dir.path() / "no" / "S_1_rain.txt", rows.data(), order,
                                 reason2, nullptr, 2));
    EXPECT_EQ(reason2, std::strerror(ENOENT));
}

}  // namespace

namespace {

TEST(SeriesReader, ReadsWhatTheWriterWrites) {
    TempDir dir;
    std::vector<float> rows(std::size_t{2} * 365);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<float>(i % 7) * 0.37f;
    rows[5] = 2e-5f;
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "S_0_rain.txt", rows.data(), {1, 0}, reason));
    std::vector<float> values;
    std::string problem;
    ASSERT_TRUE(readSeriesFile(dir.path() / "S_0_rain.txt", values, problem)) << problem;
    ASSERT_EQ(values.size(), rows.size());
    // Six significant digits: equal within a relative 5e-6.
    for (std::size_t k = 0; k < 365; ++k) {
        EXPECT_NEAR(values[k], rows[365 + k], rows[365 + k] * 5e-6) << k;
        EXPECT_NEAR(values[365 + k], rows[k], rows[k] * 5e-6) << k;
    }
}

TEST(SeriesReader, NamesTheLineAndValueOfAMalformedFile) {
    std::string year;
    for (int k = 0; k < 365; ++k) year += k ? "\t1.5" : "0";
    const std::string good = year + "\n";
    const struct {
        const char* name;
        std::string text;
        std::string problem;
    } cases[] = {
        {"364 values", good + year.substr(0, year.rfind('\t')) + "\n",
         "line 2: 364 values, expected 365"},
        {"366 values", year + "\t2\n", "line 1: more than 365 values"},
        {"text for a number", good + good + "0\tabc" + year.substr(1 + 4) + "\n",
         "line 3, value 2: 'abc' is not a finite number"},
        {"empty line", good + "\n" + good, "line 2: empty line"},
        {"two tabs", "0\t\t" + year.substr(2 + 4) + "\n",
         "line 1, value 2: '' is not a finite number"},
        {"empty file", "", "no years in the file"},
    };
    for (const auto& c : cases) {
        std::vector<float> values;
        std::string problem;
        EXPECT_FALSE(parseSeriesText(c.text, values, problem)) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    std::vector<float> values;
    std::string problem;
    EXPECT_TRUE(parseSeriesText(year + "\r\n" + year, values, problem)) << problem;
    EXPECT_EQ(values.size(), 730u);
    // A series file holds amounts of 0 or more (-0 among them).
    TempDir dir;
    writeFile(dir.path() / "x_rain.txt", good + "0\t-1" + year.substr(1 + 4) + "\n");
    EXPECT_FALSE(readSeriesFile(dir.path() / "x_rain.txt", values, problem));
    EXPECT_EQ(problem, (dir.path() / "x_rain.txt").string() +
                           ": line 2, value 2: -1 is a negative amount: a series holds rain in "
                           "mm, 0 or more");
    writeFile(dir.path() / "x_rain.txt", "-0" + year.substr(1) + "\n");
    EXPECT_TRUE(readSeriesFile(dir.path() / "x_rain.txt", values, problem)) << problem;
    EXPECT_FALSE(readSeriesFile("/nonexistent/x_rain.txt", values, problem));
    EXPECT_EQ(problem, "/nonexistent/x_rain.txt: No such file or directory");
}

}  // namespace
