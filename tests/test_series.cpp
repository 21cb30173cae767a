/*
 * Checks the path of a rain series from random draws to a file on disk and back: the shuffle, the
 * text writer, the printed summary, whole runs through runSeries and the reader. Most tests work
 * in a TempDir of their own and compare exact bytes or messages, so formatting and the order of
 * output count as behaviour. The rows stay in generation order in one flat array of 365 floats a
 * year, and a separate order vector says which row becomes which line. Runs on one thread, on two
 * and on the default number must agree in files, output and status. Helper classes record the
 * temporary file's events and the writing threads, or make one chosen series fail.
 */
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

// Position i, from 1 upwards, swaps with draw % (i + 1). Here 0 % 2 = 0 swaps positions 1 and 0, 5
// % 3 = 2 leaves position 2 alone, and 2 % 4 = 2 swaps positions 3 and 2, giving 1, 0, 3, 2.
TEST(Shuffle, SwapsEachPositionWithTheIntegerModuloItsCount) {
    std::vector<int> order = {0, 1, 2, 3};
    ScriptedStream st{{0, 5, 2}};
    shuffleYears(order, st);
    EXPECT_EQ(order, (std::vector<int>{1, 0, 3, 2}));
    // Four years take three draws, as position 0 has nothing to swap with. One draw more or less
    // would shift every later number of a seeded run.
    EXPECT_EQ(st.drawn(), 3u);
    EXPECT_FALSE(st.overrun);
    // One year: nothing is drawn.
    std::vector<int> one = {0};
    ScriptedStream none{{}};
    shuffleYears(one, none);
    EXPECT_EQ(none.drawn(), 0u);
    EXPECT_FALSE(none.overrun);
}

// The order vector lists row numbers in file order: {2, 0, 1} puts row 2 on the first line, then
// rows 0 and 1.
TEST(SeriesFile, OneLinePerRowInTheGivenOrder) {
    TempDir dir;
    std::vector<float> rows(std::size_t{3} * 365, 0.0f);
    rows[0] = 1.5f;           // row 0, 1 January
    // An amount this small comes out in exponent form, as 2e-05.
    rows[365 + 364] = 2e-5f;  // row 1, 31 December
    // Row 2, day index 58: 31 days of January and 28 of February make it 28 February. Years have
    // 365 days, with no leap day.
    rows[2 * 365 + 58] = 7.0f;
    const auto path = dir.path() / "X_0_rain.txt";
    // The old contents must be replaced whole, neither kept nor appended to.
    writeFile(path, "stale contents of an earlier run\n");
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(path, rows.data(), {2, 0, 1}, reason)) << reason;
    // Builds an expected line by hand: 365 fields with tabs between them, none at the end, a dry
    // day being a bare 0.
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
    // A file cannot replace a folder, so the write fails at its last step, with the data already
    // written; the folder must survive.
    EXPECT_FALSE(writeSeriesFile(dir.path() / "Y_0_rain.txt", rows.data(), {0}, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Y_0_rain.txt"));
    // A folder that does not exist.
    EXPECT_FALSE(writeSeriesFile(dir.path() / "none" / "Z_0_rain.txt", rows.data(), {0}, reason));
    EXPECT_EQ(reason, std::strerror(ENOENT));
    // The one entry left is the folder Y_0_rain.txt made above, so neither failure left a
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Records what an AtomicFile tells of its temporary file, and whether the
// file was there when it was told.
class RecordingHook : public TemporaryFileHook {
  public:
    // The existence check happens inside the call, since the file's state at that moment is what
    // the test is about.
    void created(const std::filesystem::path& temporary) noexcept override {
        events.push_back("created " + std::string(std::filesystem::exists(temporary) ? "there" : "absent"));
        names.push_back(temporary);
    }
    void gone(const std::filesystem::path& temporary) noexcept override {
        events.push_back("gone " + std::string(std::filesystem::exists(temporary) ? "there" : "absent"));
        names.push_back(temporary);
    }
    // Both vectors grow together: entry i of events and entry i of names come from the same call.
    std::vector<std::string> events;
    std::vector<std::filesystem::path> names;
};

TEST(SeriesFile, HookHearsOfTheTemporaryFile) {
    TempDir dir;
    std::vector<float> rows(365, 1.0f);
    std::string reason;
    RecordingHook hook;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "H_0_rain.txt", rows.data(), {0}, reason, &hook));
    // The hook hears of the file once it exists, and again when it no longer stands under its
    // temporary name.
    EXPECT_EQ(hook.events, (std::vector<std::string>{"created there", "gone absent"}));
    ASSERT_EQ(hook.names.size(), 2u);
    EXPECT_EQ(hook.names[0], hook.names[1]);
    // The temporary file lies in the target's own folder, so it can take the target's place
    // without crossing file systems.
    EXPECT_EQ(hook.names[0].parent_path(), dir.path());
    EXPECT_NE(hook.names[0], dir.path() / "H_0_rain.txt");
    // A failed commit removes the temporary file and says so too.
    RecordingHook failed;
    // A folder under the target's name makes the final replacement fail, after the temporary file
    // has been made.
    std::filesystem::create_directory(dir.path() / "D_0_rain.txt");
    EXPECT_FALSE(writeSeriesFile(dir.path() / "D_0_rain.txt", rows.data(), {0}, reason, &failed));
    EXPECT_EQ(failed.events, (std::vector<std::string>{"created there", "gone absent"}));
}

TEST(Summary, PrintsTheExampleBlock) {
    std::ostringstream out;
    // Shares are count / years at two significant digits: 9 / 30 = 0.3, 13 / 30 = 0.43, 1 / 30 =
    // 0.033. MAP is the sum over the years at four digits: 4116.9 / 30 = 137.23, printed as 137.2.
    writeSummary(out, 30, {9, 13, 7, 1, 0, 0, 0, 0, 0, 0}, catalogueStation(9).classes, 4116.9f);
    EXPECT_EQ(out.str(),
              "\nclass probabilities\n"
              "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = 137.2\n"
              "   0.3  0.43  0.23 0.033     0     0     0     0     0     0\tgenerated\n"
              "  0.29  0.43   0.2  0.08     0     0     0     0     0     0\tobserved\n");
}

TEST(Summary, ProductsAreFormedInDoubleAndLongSharesRunIntoTheField) {
    std::ostringstream out;
    // The sum lies just under 3022.5 = 30 * 100.75, so the mean is 100.74999 and prints as 100.7.
    // Rounded up to 100.75 on the way, it would print as 100.8.
    writeSummary(out, 30, {}, ClassTable::noCheck(), 3022.499755859375f);
    EXPECT_NE(out.str().find("MAP = 100.7\n"), std::string::npos);
    // The table without a check has a share of 1 in each of the ten classes, which shows in the
    // observed line.
    EXPECT_NE(
        out.str().find("     1     1     1     1     1     1     1     1     1     1\tobserved"),
        std::string::npos);
    out.str("");
    // 1 / 1200 prints as 0.00083, seven characters in a field of six, so the line grows by one
    // instead of losing a digit. 1199 / 1200 rounds to 1 at two digits.
    writeSummary(out, 1200, {1, 1199, 0, 0, 0, 0, 0, 0, 0, 0}, ClassTable::noCheck(), 0.0f);
    EXPECT_NE(out.str().find("MAP = 0\n0.00083     1     0"), std::string::npos) << out.str();
}

// A series through the library, with a real stream: its file and its counts
// must agree with the quota rule.
TEST(RunSeries, WritesTheAcceptedYearsAndCountsThem) {
    TempDir dir;
    // The parameter file is a title line followed by one line for each month, 1 to 12.
    std::string text = "Test station\n";
    for (int m = 1; m <= 12; ++m) {
        const bool summer = m <= 4 || m >= 10;
        text += std::to_string(m) + " 0 " + (summer ? "0.25" : "0.03") + " 0.1 0.03 120\n";
    }
    // The run looks for its parameters under the station's code in request.dir, so the file name
    // must match catalogue station 4.
    writeFile(dir.path() / "681100.txt", text);
    RunRequest request;
    request.station = catalogueStation(4);
    request.years = 30;
    request.series = 1;
    // Numbering starts at 2, so the single series goes to 681100_2_rain.txt.
    request.firstIndex = 2;
    request.seed = 123;
    request.dir = dir.path();
    std::ostringstream out;
    CollectingDiagnostics diagnostics;
    EXPECT_EQ(runSeries(request, out, diagnostics), 0);
    EXPECT_TRUE(out.str().starts_with(
        "--------------------\nOutput is in file'681100_2_rain.txt'.\n"
        "--------------------\nannual precipitation summary\n\n"));
    const std::string file = readFile(dir.path() / "681100_2_rain.txt");
    std::istringstream lines(file);
    std::string line;
    int n = 0;
    std::array<int, 10> counts{};
    float mapSum = 0.0f;
    while (std::getline(lines, line)) {
        ++n;
        // 364 tabs separate 365 values.
        ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 364);
        std::istringstream values(line);
        float total = 0.0f, v;
        while (values >> v) total += v;
        mapSum += total;
        // The class index, 0 to 9, is worked out again from the file, independently of the counts
        // the run kept.
        ++counts[static_cast<std::size_t>(annualClass(total))];
    }
    // Years refused by the quota must not reach the file, nor may they leave it short: it holds
    // exactly the 30 asked for.
    EXPECT_EQ(n, 30);
    EXPECT_TRUE(file.ends_with("\n") && file.find('\r') == std::string::npos);
    const ClassTable& table = catalogueStation(4).classes;
    // With a share of 0.29 and 30 years, a ninth year is allowed as 8 / 30 = 0.267 lies below
    // 0.29, but a tenth is not, as 9 / 30 = 0.3. A class can thus end slightly above its share, by
    // less than one year.
    for (std::size_t c = 0; c < 10; ++c) {
        // Never more than the quota allows: q - 1 years stay below the share.
        if (counts[c] > 0) {
            EXPECT_GT(table.shares[c], (counts[c] - 1) / 30.0) << c;
        }
    }
    // The summary shows the same counts.
    std::ostringstream summary;
    writeSummary(summary, 30, counts, table, mapSum);
    const std::string printed = out.str();
    // Keeps the text from MAP on; the check below then drops the rest of that line and compares
    // the generated and observed lines. MAP itself stays out, as mapSum adds values read back from
    // rounded text.
    const std::string generatedLine = summary.str().substr(summary.str().find("MAP") );
    EXPECT_NE(printed.find(generatedLine.substr(generatedLine.find('\n') + 1)), std::string::npos);
}

TEST(RunSeries, TwoRunsInTwoThreadsWriteWhatTheyWriteOneAfterTheOther) {
    // Each call has its own folder, request, streams and diagnostics, so two calls could influence
    // each other only through state inside the library.
    const auto run = [](const std::filesystem::path& folder, std::uint64_t seed,
                        std::string& printed) {
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   folder / "681100.txt");
        RunRequest request;
        request.station = catalogueStation(4);
        request.years = 200;
        request.series = 3;
        request.seed = seed;
        request.dir = folder;
        std::ostringstream out;
        CollectingDiagnostics diagnostics;
        EXPECT_EQ(runSeries(request, out, diagnostics), 0);
        printed = out.str();
    };
    // Folders a and b take the runs made one after the other, c and d the same seeds run at the
    // same time.
    TempDir a, b, c, d;
    std::string outA, outB, outC, outD;
    run(a.path(), 11, outA);
    run(b.path(), 12, outB);
    std::thread first([&] { run(c.path(), 11, outC); });
    std::thread second([&] { run(d.path(), 12, outD); });
    // Both threads write into locals of this test, so they must be joined before anything is
    // compared or goes out of scope.
    first.join();
    second.join();
    EXPECT_EQ(outA, outC);
    EXPECT_EQ(outB, outD);
    // Different seeds must differ, or the equalities above would also hold for a run that ignored
    // its seed.
    EXPECT_NE(outA, outB);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "681100_" + std::to_string(i) + "_rain.txt";
        // Comparing inside EXPECT_TRUE keeps a mismatch to the file's name instead of printing two
        // whole series.
        EXPECT_TRUE(readFile(a.path() / name) == readFile(c.path() / name)) << name;
        EXPECT_TRUE(readFile(b.path() / name) == readFile(d.path() / name)) << name;
    }
}

// Every file of a folder, by name; folders show as "<folder>".
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    // The map sorts by name, so two folders compare equal whatever order the file system lists
    // them in.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : readFile(entry.path());
    return files;
}

TEST(SeriesFile, TwoThreadsWriteTheBytesOfOne) {
    TempDir dir;
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(0.0f, 80.0f);
    // Around the block size, and many blocks.
    for (const std::size_t years : {std::size_t{1}, kSeriesBlockRows, kSeriesBlockRows + 1,
                                    5 * kSeriesBlockRows - 3, std::size_t{1000}}) {
        std::vector<float> rows(years * 365);
        // About one day in three is wet, which gives lines of different lengths, so a block's
        // place in the file cannot be told from its row number alone.
        for (float& v : rows) v = random() % 3 == 0 ? value(random) : 0.0f;
        std::vector<int> order(years);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        std::string reason;
        // The last two arguments are the hook, none here, and the number of threads.
        ASSERT_TRUE(writeSeriesFile(dir.path() / "one.txt", rows.data(), order, reason, nullptr, 1));
        ASSERT_TRUE(writeSeriesFile(dir.path() / "two.txt", rows.data(), order, reason, nullptr, 2));
        const std::string one = readFile(dir.path() / "one.txt");
        // Equal files could both be short; counting the line ends rules that out.
        EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), static_cast<long>(years));
        EXPECT_TRUE(one == readFile(dir.path() / "two.txt")) << years << " years";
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
    // EISDIR is the system's reason for refusing to put a file in a folder's place. It must reach
    // the caller unchanged by the clean-up or by the second thread.
    EXPECT_EQ(reason2, std::strerror(EISDIR));
    EXPECT_EQ(folderContents(dir.path()),
              (std::map<std::string, std::string>{{"S_0_rain.txt", "<folder>"}}));
    // A missing folder: not even the temporary file can be made.
    EXPECT_FALSE(writeSeriesFile(dir.path() / "no" / "S_1_rain.txt", rows.data(), order,
                                 reason2, nullptr, 2));
    EXPECT_EQ(reason2, std::strerror(ENOENT));
}

// Writes text series files, except series `failing`, which takes its time
// and then fails; notes the thread that wrote each series.
class FailingWriter : public SeriesWriter {
  public:
    // A negative `failing` matches no index, so every series is written.
    FailingWriter(std::filesystem::path dir, int failing) : files_(std::move(dir)), failing_(failing) {}
    // Gives the real path even for the series that will fail, because the error message names it.
    std::filesystem::path target(const Station& station, int index) const override {
        return files_.target(station, index);
    }
    bool write(const Station& station, int index, const float* rows, const std::vector<int>& order,
               std::string& reason) override {
        {
            // Series may be written on different threads, so the map needs the lock. It is
            // released before the sleep and the file work, which therefore do not hold up other
            // callers.
            const std::lock_guard lock(mutex_);
            // Noted before the failure is decided, so the failing series has an entry too.
            threads_[index] = std::this_thread::get_id();
        }
        if (index == failing_) {
            // Long enough for the next series to be well under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // A fixed text rather than a system error, so the test can look for the exact message.
            reason = "No space left on device";
            return false;
        }
        return files_.write(station, index, rows, order, reason);
    }
    std::map<int, std::thread::id> threads() const {
        // Returns a copy made under the lock, so the caller can walk through it without one.
        const std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    TextSeriesWriter files_;
    int failing_;
    // Mutable so that the const threads() can lock it.
    mutable std::mutex mutex_;
    std::map<int, std::thread::id> threads_;
};

struct ThreadedRun {
    int status = 0;
    std::string printed;  // standard output and errors, in the order they came
    std::map<std::string, std::string> files;
    // Stays empty unless a series was told to fail, as FailingWriter is put to use only then.
    std::map<int, std::thread::id> writers;
};

// A run of station 4 (sample parameters) in `folder` on `threads` threads, with
// series `failing` failing to be written when `failing` is not negative.
ThreadedRun runThreaded(const std::filesystem::path& folder, int threads, int series, int failing) {
    // The copy would throw if the file were there already; a caller may also have put other things
    // in the folder beforehand.
    if (!std::filesystem::exists(folder / "681100.txt"))
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   folder / "681100.txt");
    FailingWriter writer(folder, failing);
    RunRequest request;
    request.station = catalogueStation(4);
    request.years = 300;
    request.series = series;
    request.seed = 99;
    request.dir = folder;
    request.threads = threads;
    // Without a failure to stage, the run keeps its own default writer, so those cases test the
    // real path.
    if (failing >= 0) request.writer = &writer;
    std::ostringstream out;
    // Errors and normal output go to one stream, so comparing the text also compares how they are
    // interleaved.
    StreamDiagnostics diagnostics("rainseries", out, out);
    ThreadedRun r;
    r.status = runSeries(request, out, diagnostics);
    // The folder, named in messages, shows as <dir>.
    r.printed = out.str();
    const std::string dir = folder.string();
    // Each run has a different temporary folder; without this replacement no two printed texts
    // holding an error would match. The search goes on from the replaced spot, which no longer
    // contains the path.
    for (std::size_t at = r.printed.find(dir); at != std::string::npos;
         at = r.printed.find(dir, at))
        r.printed.replace(at, dir.size(), "<dir>");
    r.files = folderContents(folder);
    r.writers = writer.threads();
    return r;
}

TEST(RunSeries, TwoThreadsPrintWriteAndFailAsOne) {
    struct Case {
        const char* name;
        int series;
        int failing;  // the series whose write fails; -1: none
        int status;
    };
    const Case cases[] = {
        {"one series", 1, -1, 0},
        {"four series", 4, -1, 0},
        {"second of four fails", 4, 1, 1},
        {"last of three fails", 3, 2, 1},
    };
    for (const Case& c : cases) {
        TempDir one, two, byDefault;
        const ThreadedRun a = runThreaded(one.path(), 1, c.series, c.failing);
        const ThreadedRun b = runThreaded(two.path(), 2, c.series, c.failing);
        // Zero threads leaves the number to the library, and the choice must not show in the
        // results.
        const ThreadedRun d = runThreaded(byDefault.path(), 0, c.series, c.failing);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(b.status, c.status) << c.name;
        EXPECT_EQ(a.printed, b.printed) << c.name;
        EXPECT_EQ(a.printed, d.printed) << c.name;
        EXPECT_TRUE(a.files == b.files && a.files == d.files) << c.name;
        std::size_t written = 0;
        for (int i = 0; i < c.series; ++i)
            written += a.files.count("681100_" + std::to_string(i) + "_rain.txt");
        // When the second of four series fails, three files remain: the series after a failure are
        // still made.
        EXPECT_EQ(written, static_cast<std::size_t>(c.series - (c.failing >= 0 ? 1 : 0))) << c.name;
        // The one further entry is the parameter file 681100.txt.
        EXPECT_EQ(a.files.size(), written + 1) << c.name << ": a stray file";
        // The checks below need an error message and the writers' thread ids, which exist only
        // when a failure was staged.
        if (c.failing < 0) continue;
        // The failure comes right before its series' summary, and before the
        // next series is announced.
        const std::string failed = "rainseries: error: series file '<dir>/681100_" +
                                   std::to_string(c.failing) +
                                   "_rain.txt' not written: No space left on device\n\nclass probabilities";
        // The searched text runs from the error into the heading of the summary, so finding it
        // proves that nothing was printed between them.
        const std::size_t at = a.printed.find(failed);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << a.printed;
        const std::string next =
            "Output is in file'681100_" + std::to_string(c.failing + 1) + "_rain.txt'";
        if (c.failing + 1 < c.series) {
            EXPECT_GT(a.printed.find(next), at) << c.name;
        }
        // On two threads every series but the last was written on another
        // thread than the run's, while the next one was generated.
        for (const auto& [index, id] : b.writers) {
            // The run was called from this thread. With four series, 0 to 2 must carry another id
            // and 3 this one, as no generation is left to overlap with the last write.
            EXPECT_EQ(id != std::this_thread::get_id(), index + 1 < c.series) << c.name << index;
        }
    }
}

TEST(RunSeries, AFolderInTheWayOfASeriesFileFailsItAloneOnTwoThreads) {
    TempDir one, two;
    for (const auto& folder : {one.path(), two.path()})
        std::filesystem::create_directory(folder / "681100_1_rain.txt");
    // With -1 the library's own writer is used, so the error comes from the file system and not
    // from FailingWriter.
    const ThreadedRun a = runThreaded(one.path(), 1, 3, -1);
    const ThreadedRun b = runThreaded(two.path(), 2, 3, -1);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(a.printed, b.printed);
    EXPECT_TRUE(a.files == b.files);
    const std::string failed =
        std::string("rainseries: error: series file '<dir>/681100_1_rain.txt' not written: ") +
        std::strerror(EISDIR) + "\n\nclass probabilities";
    EXPECT_NE(b.printed.find(failed), std::string::npos)
        << b.printed;
    EXPECT_EQ(b.files.at("681100_1_rain.txt"), "<folder>");
    EXPECT_EQ(b.files.size(), 4u);  // parameters, series 0 and 2, the folder: nothing stray
}

}  // namespace

namespace {

TEST(SeriesReader, ReadsWhatTheWriterWrites) {
    TempDir dir;
    std::vector<float> rows(std::size_t{2} * 365);
    // The pattern repeats every 7 values and 365 = 52 * 7 + 1, so the second row starts one step
    // further on and rows in the wrong order would be noticed.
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
    // A good year is 0 followed by 364 times a tab and 1.5, with no line end, so the first value
    // takes 1 character and each later one 4.
    for (int k = 0; k < 365; ++k) year += k ? "\t1.5" : "0";
    const std::string good = year + "\n";
    // Each case breaks one thing. substr(1 + 4) cuts the first two values, which 0 and abc
    // replace, so the count stays 365; substr(2 + 4) also cuts the next tab, as the text before it
    // already ends in one.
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
    // Windows line ends are accepted, and so is a last line without any end: two years give 2 *
    // 365 = 730 values.
    EXPECT_TRUE(parseSeriesText(year + "\r\n" + year, values, problem)) << problem;
    EXPECT_EQ(values.size(), 730u);
    EXPECT_FALSE(readSeriesFile("/nonexistent/x_rain.txt", values, problem));
    // readSeriesFile puts the path before the system's reason, while parseSeriesText, which has no
    // path, names just the line.
    EXPECT_EQ(problem, "/nonexistent/x_rain.txt: No such file or directory");
}

}  // namespace

namespace {

// A run of the markov model reads no parameter file and writes the accepted
// years that SeriesGenerator::fill makes from the same seed, in the shuffled order.
TEST(MarkovRun, WritesTheModelsYearsWithoutAParameterFile) {
    using namespace rainseries;
    // The request holds a pointer to these parameters, so they must outlive the run.
    MarkovParams p;
    p.family = AmountFamily::gamma;
    p.yearCv = 0.2;
    for (MarkovMonth& m : p.months) {
        m.pWetDry = 0.15f;
        m.pWetWet = 0.4f;
        m.shape = 0.7;
        m.scale = 4.0;
    }
    TempDir dir;
    RunRequest request;
    request.station = catalogueStation(4);
    // With a share of 1 in every class the quota refuses none of the 20 years, even if they all
    // fall in one class: 19 / 20 is still below 1.
    request.station.classes = ClassTable::noCheck();
    request.years = 20;
    request.series = 1;
    request.seed = 99;
    request.dir = dir.path();
    request.threads = 1;
    request.markov = &p;
    std::ostringstream out;
    CollectingDiagnostics diagnostics;
    ASSERT_EQ(runSeries(request, out, diagnostics), 0) << out.str();
    // The folder holds no parameter file, so a run that looked for one would say so here.
    EXPECT_EQ(out.str().find("not found"), std::string::npos) << out.str();
    std::vector<float> values;
    std::string problem;
    ASSERT_TRUE(readSeriesFile(dir.path() / "681100_0_rain.txt", values, problem)) << problem;
    ASSERT_EQ(values.size(), 20u * 365u);

    // Repeats the run's steps by hand with the same number of years and seed. The matrix must be
    // reserved before fill writes to it, and shuffle comes after fill, as both depend on where the
    // generator stands in its random numbers.
    SeriesGenerator generator(20, 99);
    ASSERT_TRUE(generator.reserveMatrix());
    QuotaCounter quotas(request.station.classes, 20);
    generator.fill(p, request.station.scale, quotas);
    generator.shuffle();
    // formatValue returns the number of characters it wrote, which sets the string's length.
    // Comparing texts allows for the digits lost in the file: a value read back may differ from
    // the row's float and still print the same.
    auto text = [](float v) {
        char buf[32];
        return std::string(buf, formatValue(buf, v));
    };
    for (int y = 0; y < 20; ++y) {
        // Line y of the file is row order()[y], as the rows themselves are not moved by the
        // shuffle.
        const float* row = generator.rows() + static_cast<std::size_t>(generator.order()[static_cast<std::size_t>(y)]) * 365;
        for (int k = 0; k < 365; ++k)
            ASSERT_EQ(text(values[static_cast<std::size_t>(y) * 365 + static_cast<std::size_t>(k)]), text(row[k]))
                << "year " << y << " day " << k;
    }
    // Without the model the same request needs its parameter file.
    request.markov = nullptr;
    std::ostringstream classic;
    // With nothing else changed, the run now needs 681100.txt, so it reports the missing file and
    // returns 1.
    EXPECT_EQ(runSeries(request, classic, diagnostics), 1);
    EXPECT_NE(classic.str().find("File '681100.txt' not found. No file opened!"), std::string::npos);
}

}  // namespace
