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
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/series_printer.h"
#include "common/stream_diagnostics.h"
#include "core/diagnostics.h"
#include "generation/classic_model.h"
#include "formats/parameter_file.h"
#include "generation/run.h"
#include "formats/series_file.h"
#include "formats/series_lines.h"
#include "generation/stations.h"
#include "rainseries/rainseries.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"

using namespace rainseries;
using rainseries::tools::StreamDiagnostics;

namespace {

// Runs `request` as the programs do: what they print goes to `out`, problems
// to `diagnostics`; the series go to the request's writer, else to text
// files in `dir`.
int runPrinted(RunRequest request, const std::filesystem::path& dir, std::ostream& out,
               Diagnostics& diagnostics, RunObserver* progress = nullptr) {
    TextSeriesWriter files(dir);
    if (request.writer == nullptr) request.writer = &files;
    tools::SeriesPrinter printer(request.station, out, diagnostics, progress);
    return runSeries(request, printer);
}

// The summary a run prints.
void writeSummary(std::ostream& out, int years, const std::array<int, kClassCount>& counts,
                  const ClassTable& table, float totalSum) {
    out << tools::summaryText(years, counts, table, totalSum);
}

TEST(Summary, PrintsTheExampleBlock) {
    std::ostringstream out;
    writeSummary(out, 30, {9, 13, 7, 1, 0, 0, 0, 0, 0, 0}, catalogueStation(9).classes, 4116.9f);
    EXPECT_EQ(out.str(),
              "\nclass probabilities\n"
              "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = 137.2\n"
              "   0.3  0.43  0.23 0.033     0     0     0     0     0     0\tgenerated\n"
              "  0.29  0.43   0.2  0.08     0     0     0     0     0     0\tobserved\n");
}

TEST(Summary, ProductsAreFormedInDoubleAndLongSharesRunIntoTheField) {
    std::ostringstream out;
    writeSummary(out, 30, {}, ClassTable::noCheck(), 3022.499755859375f);
    EXPECT_NE(out.str().find("MAP = 100.7\n"), std::string::npos);
    EXPECT_NE(
        out.str().find("     1     1     1     1     1     1     1     1     1     1\tobserved"),
        std::string::npos);
    out.str("");
    writeSummary(out, 1200, {1, 1199, 0, 0, 0, 0, 0, 0, 0, 0}, ClassTable::noCheck(), 0.0f);
    EXPECT_NE(out.str().find("MAP = 0\n0.00083     1     0"), std::string::npos) << out.str();
}

// A series through the library, with a real stream: its file and its counts
// must agree with the quota rule.
TEST(RunSeries, WritesTheAcceptedYearsAndCountsThem) {
    TempDir dir;
    std::string text = "Test station\n";
    for (int m = 1; m <= 12; ++m) {
        const bool summer = m <= 4 || m >= 10;
        text += std::to_string(m) + " 0 " + (summer ? "0.25" : "0.03") + " 0.1 0.03 120\n";
    }
    writeFile(dir.path() / "681100.txt", text);
    RunRequest request;
    request.station = Station::menuChoice(4, dir.path());
    request.shape.years = 30;
    request.shape.series = 1;
    request.shape.firstIndex = 2;
    request.shape.seed = 123;
    std::ostringstream out;
    CollectingDiagnostics diagnostics;
    EXPECT_EQ(runPrinted(request, dir.path(), out, diagnostics), 0);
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
        ASSERT_EQ(std::count(line.begin(), line.end(), '\t'), 364);
        std::istringstream values(line);
        float total = 0.0f, v;
        while (values >> v) total += v;
        mapSum += total;
        ++counts[static_cast<std::size_t>(annualClass(total))];
    }
    EXPECT_EQ(n, 30);
    EXPECT_TRUE(file.ends_with("\n") && file.find('\r') == std::string::npos);
    const ClassTable& table = catalogueStation(4).classes;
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
    const std::string generatedLine = summary.str().substr(summary.str().find("MAP") );
    EXPECT_NE(printed.find(generatedLine.substr(generatedLine.find('\n') + 1)), std::string::npos);
}

TEST(RunSeries, TwoRunsInTwoThreadsWriteWhatTheyWriteOneAfterTheOther) {
    const auto run = [](const std::filesystem::path& folder, std::uint64_t seed,
                        std::string& printed) {
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   folder / "681100.txt");
        RunRequest request;
        request.station = Station::menuChoice(4, folder);
        request.shape.years = 200;
        request.shape.series = 3;
        request.shape.seed = seed;
        std::ostringstream out;
        CollectingDiagnostics diagnostics;
        EXPECT_EQ(runPrinted(request, folder, out, diagnostics), 0);
        printed = out.str();
    };
    TempDir a, b, c, d;
    std::string outA, outB, outC, outD;
    run(a.path(), 11, outA);
    run(b.path(), 12, outB);
    std::thread first([&] { run(c.path(), 11, outC); });
    std::thread second([&] { run(d.path(), 12, outD); });
    first.join();
    second.join();
    EXPECT_EQ(outA, outC);
    EXPECT_EQ(outB, outD);
    EXPECT_NE(outA, outB);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "681100_" + std::to_string(i) + "_rain.txt";
        EXPECT_TRUE(readFile(a.path() / name) == readFile(c.path() / name)) << name;
        EXPECT_TRUE(readFile(b.path() / name) == readFile(d.path() / name)) << name;
    }
}

// Every file of a folder, by name; folders show as "<folder>".
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : readFile(entry.path());
    return files;
}

// Writes text series files, except series `failing`, which takes its time
// and then fails; notes the thread that wrote each series.
class FailingWriter : public SeriesWriter {
  public:
    FailingWriter(std::filesystem::path dir, int failing) : files_(std::move(dir)), failing_(failing) {}
    std::filesystem::path target(const Station& station, int index) const override {
        return files_.target(station, index);
    }
    bool write(const Station& station, int index, const float* rows, const std::vector<int>& order,
               std::string& reason) override {
        {
            const std::lock_guard lock(mutex_);
            threads_[index] = std::this_thread::get_id();
        }
        if (index == failing_) {
            // Long enough for the next series to be well under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reason = "No space left on device";
            return false;
        }
        return files_.write(station, index, rows, order, reason);
    }
    std::map<int, std::thread::id> threads() const {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    TextSeriesWriter files_;
    int failing_;
    mutable std::mutex mutex_;
    std::map<int, std::thread::id> threads_;
};

// `printed` with every mention of `folder` (named in messages) shown as <dir>.
std::string withFolderHidden(std::string printed, const std::filesystem::path& folder) {
    const std::string dir = folder.string();
    for (std::size_t at = printed.find(dir); at != std::string::npos; at = printed.find(dir, at))
        printed.replace(at, dir.size(), "<dir>");
    return printed;
}

struct ThreadedRun {
    int status = 0;
    std::string printed;  // standard output and errors, in the order they came
    std::map<std::string, std::string> files;
    std::map<int, std::thread::id> writers;
};

// A run of station 4 (sample parameters) in `folder` on `threads` threads, with
// series `failing` failing to be written when `failing` is not negative.
ThreadedRun runThreaded(const std::filesystem::path& folder, int threads, int series, int failing) {
    if (!std::filesystem::exists(folder / "681100.txt"))
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   folder / "681100.txt");
    FailingWriter writer(folder, failing);
    RunRequest request;
    request.station = Station::menuChoice(4, folder);
    request.shape.years = 300;
    request.shape.series = series;
    request.shape.seed = 99;
    request.threads = threads;
    if (failing >= 0) request.writer = &writer;
    std::ostringstream out;
    StreamDiagnostics diagnostics("rainseries", out, out);
    ThreadedRun r;
    r.status = runPrinted(request, folder, out, diagnostics);
    r.printed = withFolderHidden(out.str(), folder);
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
        const ThreadedRun d = runThreaded(byDefault.path(), 0, c.series, c.failing);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(b.status, c.status) << c.name;
        EXPECT_EQ(a.printed, b.printed) << c.name;
        EXPECT_EQ(a.printed, d.printed) << c.name;
        EXPECT_TRUE(a.files == b.files && a.files == d.files) << c.name;
        std::size_t written = 0;
        for (int i = 0; i < c.series; ++i)
            written += a.files.count("681100_" + std::to_string(i) + "_rain.txt");
        EXPECT_EQ(written, static_cast<std::size_t>(c.series - (c.failing >= 0 ? 1 : 0))) << c.name;
        EXPECT_EQ(a.files.size(), written + 1) << c.name << ": a stray file";
        if (c.failing < 0) continue;
        // The failure comes right before its series' summary, and before the
        // next series is announced.
        const std::string failed = "rainseries: error: series file '<dir>/681100_" +
                                   std::to_string(c.failing) +
                                   "_rain.txt' not written: No space left on device\n\nclass probabilities";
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
            EXPECT_EQ(id != std::this_thread::get_id(), index + 1 < c.series) << c.name << index;
        }
    }
}

TEST(RunSeries, AFolderInTheWayOfASeriesFileFailsItAloneOnTwoThreads) {
    TempDir one, two;
    for (const auto& folder : {one.path(), two.path()})
        std::filesystem::create_directory(folder / "681100_1_rain.txt");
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

// The text writer, noting how many lines were formatted ahead of each write.
class LinesCountingWriter : public TextSeriesWriter {
  public:
    using TextSeriesWriter::TextSeriesWriter;
    bool useLines(const SeriesLines* lines) override {
        lines_ = lines;
        return TextSeriesWriter::useLines(lines);
    }
    bool write(const Station& station, int index, const float* rows, const std::vector<int>& order,
               std::string& reason) override {
        offered.push_back(lines_ != nullptr);
        held.push_back(lines_ == nullptr ? 0 : lines_->count());
        return TextSeriesWriter::write(station, index, rows, order, reason);
    }
    std::vector<bool> offered;      // whether lines were offered, by write
    std::vector<std::size_t> held;  // lines formatted ahead, by write

  private:
    const SeriesLines* lines_ = nullptr;
};

struct AheadRun {
    int status = 0;
    std::string printed;
    std::map<std::string, std::string> files;
    std::vector<bool> offered;
    std::vector<std::size_t> held;
};

// One series of station 2 (sample parameters, no quotas) on `threads` threads
// with `aheadBytes` for the lines formatted ahead.
AheadRun runAhead(const std::filesystem::path& folder, int threads, std::size_t aheadBytes,
                  int years, const MarkovModel* markov = nullptr) {
    if (!std::filesystem::exists(folder / "680180.txt"))
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/680180.txt",
                                   folder / "680180.txt");
    LinesCountingWriter writer(folder);
    RunRequest request;
    request.station = Station::menuChoice(2, folder);
    if (markov != nullptr) request.station.model = *markov;
    request.shape.years = years;
    request.shape.series = 1;
    request.shape.seed = 5;
    request.threads = threads;
    request.aheadBytes = aheadBytes;
    request.writer = &writer;
    std::ostringstream out;
    StreamDiagnostics diagnostics("rainseries", out, out);
    AheadRun r;
    r.status = runPrinted(request, folder, out, diagnostics);
    r.printed = withFolderHidden(out.str(), folder);
    r.files = folderContents(folder);
    r.offered = writer.offered;
    r.held = writer.held;
    return r;
}

// A run of one series on two threads formats the accepted years' lines while
// it generates, within its budget, and writes and prints what one thread does
// however many lines were formatted ahead (the generation does not wait for
// them: how many depends on the threads' pace).
TEST(RunSeries, OneSeriesFormattedAheadWritesWhatOneThreadWrites) {
    const int years = 700;
    const std::size_t index = SeriesLines::indexBytes(years);
    MarkovModel markov;
    markov.family = AmountFamily::gamma;
    markov.yearCv = 0.2;
    for (MarkovMonth& m : markov.months) {
        m.pWetDry = 0.2f;
        m.pWetWet = 0.5f;
        m.shape = 0.7;
        m.scale = 5.0;
    }
    struct Case {
        const char* name;
        std::size_t aheadBytes;
        const MarkovModel* markov;
        bool offered;       // whether the writer is offered lines
        std::size_t heldTo; // at most this many lines formatted ahead
    };
    const Case cases[] = {
        {"the default budget", 0, nullptr, true, years},
        {"the markov model", 0, &markov, true, years},
        {"room for every line", index + years * kSeriesLineRoom, nullptr, true, years},
        // This station's lines are a little longer than their rows: a room of
        // 8 KiB is full after about a hundred lines, and the rest are
        // formatted after the shuffle.
        {"a budget full midway", index + 8192, nullptr, true, years / 2},
        // Without a room a line must go in its own row's bytes: few do.
        {"no room beside the index", index, nullptr, true, 10},
        {"a budget below the index", index - 1, nullptr, true, 0},
    };
    for (const Case& c : cases) {
        TempDir one, two;
        const AheadRun a = runAhead(one.path(), 1, c.aheadBytes, years, c.markov);
        const AheadRun b = runAhead(two.path(), 2, c.aheadBytes, years, c.markov);
        EXPECT_EQ(a.status, 0) << c.name << a.printed;
        EXPECT_EQ(b.status, 0) << c.name;
        EXPECT_EQ(a.printed, b.printed) << c.name;
        EXPECT_TRUE(a.files == b.files) << c.name;
        EXPECT_EQ(b.files.size(), 2u) << c.name;  // the parameters and the series
        EXPECT_EQ(a.offered, std::vector<bool>{false}) << c.name << ": one thread formats ahead";
        EXPECT_EQ(b.offered, std::vector<bool>{c.offered}) << c.name;
        ASSERT_EQ(b.held.size(), 1u) << c.name;
        EXPECT_LE(b.held[0], c.heldTo) << c.name;
    }
}

// A series file that cannot replace what is in its way fails as on one thread,
// its lines formatted ahead or not, and leaves nothing behind.
TEST(RunSeries, OneSeriesFormattedAheadFailsAsOneThread) {
    for (const std::size_t aheadBytes : {std::size_t{0}, std::size_t{100'000}}) {
        TempDir one, two;
        for (const auto& folder : {one.path(), two.path()})
            std::filesystem::create_directory(folder / "680180_0_rain.txt");
        const AheadRun a = runAhead(one.path(), 1, aheadBytes, 300);
        const AheadRun b = runAhead(two.path(), 2, aheadBytes, 300);
        EXPECT_EQ(a.status, 1);
        EXPECT_EQ(b.status, 1);
        EXPECT_EQ(a.printed, b.printed);
        const std::string failed =
            std::string("rainseries: error: series file '<dir>/680180_0_rain.txt' not written: ") +
            std::strerror(EISDIR) + "\n\nclass probabilities";
        EXPECT_NE(b.printed.find(failed), std::string::npos) << b.printed;
        EXPECT_EQ(b.files, (std::map<std::string, std::string>{
                               {"680180.txt", a.files.at("680180.txt")},
                               {"680180_0_rain.txt", "<folder>"}}));
        EXPECT_EQ(b.offered, std::vector<bool>{true}) << aheadBytes;
    }
}

}  // namespace

namespace {

}  // namespace

namespace {

// A run of the markov model reads no parameter file and writes the accepted
// years that SeriesGenerator::fill makes from the same seed, in the shuffled order.
TEST(MarkovRun, WritesTheModelsYearsWithoutAParameterFile) {
    using namespace rainseries;
    MarkovModel p;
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
    request.station = Station::menuChoice(4, dir.path());
    request.station.classes = ClassTable::noCheck();
    request.station.model = p;
    request.shape.years = 20;
    request.shape.series = 1;
    request.shape.seed = 99;
    request.threads = 1;
    std::ostringstream out;
    CollectingDiagnostics diagnostics;
    ASSERT_EQ(runPrinted(request, dir.path(), out, diagnostics), 0) << out.str();
    EXPECT_EQ(out.str().find("not found"), std::string::npos) << out.str();
    std::vector<float> values;
    std::string problem;
    ASSERT_TRUE(readSeriesFile(dir.path() / "681100_0_rain.txt", values, problem)) << problem;
    ASSERT_EQ(values.size(), 20u * 365u);

    SeriesGenerator generator(20, 99);
    ASSERT_TRUE(generator.reserveMatrix());
    QuotaCounter quotas(request.station.classes, 20);
    generator.fill(p, request.station.scale, quotas);
    generator.shuffle();
    auto text = [](float v) {
        char buf[32];
        return std::string(buf, formatValue(buf, v));
    };
    for (int y = 0; y < 20; ++y) {
        const float* row = generator.rows() + static_cast<std::size_t>(generator.order()[static_cast<std::size_t>(y)]) * 365;
        for (int k = 0; k < 365; ++k)
            ASSERT_EQ(text(values[static_cast<std::size_t>(y) * 365 + static_cast<std::size_t>(k)]), text(row[k]))
                << "year " << y << " day " << k;
    }
    // With the classic model the same request needs its parameter file.
    request.station.model = Station::menuChoice(4, dir.path()).model;
    std::ostringstream classic;
    EXPECT_EQ(runPrinted(request, dir.path(), classic, diagnostics), 1);
    EXPECT_NE(classic.str().find("File '681100.txt' not found. No file opened!"), std::string::npos);
}

TEST(MarkovRun, YearsThatFollowOneAnotherKeepTheirOrder) {
    using namespace rainseries;
    MarkovModel p;
    p.family = AmountFamily::gamma;
    p.yearCv = 0.3;
    p.yearRho = 0.6;
    for (MarkovMonth& m : p.months) {
        m.pWetDry = 0.15f;
        m.pWetWet = 0.4f;
        m.shape = 0.7;
        m.scale = 4.0;
    }
    Station station;
    station.code = "ordered";
    station.name = "ordered";
    station.model = p;
    station.quota = QuotaRule::stratified;  // every year taken
    GenerateOptions options;
    options.years = 40;
    options.series = 2;
    options.seed = 5;
    options.threads = 1;
    const Ensemble e = generate(station, options);
    // The first series is the model's first 40 years in the order drawn: not shuffled.
    const std::vector<float> drawn = sampleYears(station, 40, 5);
    const std::span<const float> first = e.seriesValues(0);
    ASSERT_EQ(first.size(), drawn.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), drawn.begin()));

    // A class table would reject years and break the order; so would the
    // capped rule, which rejects years of 1000 mm or more.
    Station withTable = station;
    withTable.classes = ClassTable{{0, 0.2f, 0.3f, 0.3f, 0.2f, 0, 0, 0, 0, 0}};
    Station capped = station;
    capped.quota = QuotaRule::capped;
    for (const Station& s : {withTable, capped}) {
        try {
            generate(s, options);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::invalid);
            EXPECT_NE(std::string(error.what()).find("year_rho"), std::string::npos) << error.what();
        }
    }
    // Without the correlation the years are shuffled as before.
    Station independent = station;
    std::get<MarkovModel>(independent.model).yearRho = 0.0;
    const Ensemble shuffled = generate(independent, options);
    const std::vector<float> independentDrawn = sampleYears(independent, 40, 5);
    const std::span<const float> again = shuffled.seriesValues(0);
    EXPECT_FALSE(std::equal(again.begin(), again.end(), independentDrawn.begin()));
}

}  // namespace

namespace {

// Monthly parameters given in memory make the run that their parameter file makes,
// and no parameter file is read.
TEST(RunSeries, MonthsInMemoryWriteWhatTheirParameterFileWrites) {
    const std::filesystem::path params =
        std::filesystem::path(RAINSERIES_SOURCE_DIR) / "samples" / "681100.txt";
    MonthlyParams months{};
    std::string problem;
    ASSERT_EQ(readMonthParams(params, months, problem), ParamStatus::ok) << problem;
    TempDir fromFile, fromMemory;
    RunRequest request;
    request.station = catalogueStation(4);
    request.station.model = ClassicModel{{}, params, {}, {}};
    request.shape.years = 15;
    request.shape.series = 2;
    request.shape.seed = 42;
    request.threads = 1;
    std::ostringstream fileOut, memoryOut;
    CollectingDiagnostics diagnostics;
    ASSERT_EQ(runPrinted(request, fromFile.path(), fileOut, diagnostics), 0) << fileOut.str();
    request.station.model = ClassicModel{months, fromMemory.path() / "absent.txt", {}, {}};
    ASSERT_EQ(runPrinted(request, fromMemory.path(), memoryOut, diagnostics), 0)
        << memoryOut.str();
    for (const char* name : {"681100_0_rain.txt", "681100_1_rain.txt"}) {
        const std::string text = readFile(fromFile.path() / name);
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(readFile(fromMemory.path() / name), text) << name;
    }
    // Without them the same request needs the file that is not there.
    request.station.model = ClassicModel{{}, fromMemory.path() / "681100.txt", {}, {}};
    std::ostringstream missing;
    EXPECT_EQ(runPrinted(request, fromMemory.path(), missing, diagnostics), 1);
    EXPECT_NE(missing.str().find("File '681100.txt' not found. No file opened!"), std::string::npos);
}

}  // namespace

namespace {

// Asked before each series, stops before the `stopAt`-th one.
class StopBeforeSeries : public RunObserver {
  public:
    explicit StopBeforeSeries(int stopAt) : stopAt_(stopAt) {}
    void seriesProgress(int /*index*/, int /*accepted*/, std::uint64_t /*candidates*/) override {}
    void seriesDone(int /*index*/, int /*accepted*/, std::uint64_t /*candidates*/) override { ++done; }
    bool stopRequested() override { return ++asked > stopAt_; }
    int done = 0;
    int asked = 0;

  private:
    int stopAt_;
};

// A run stopped by its observer keeps the series written before and writes no
// more, on one thread and on two.
TEST(RunSeries, StopsWhenTheObserverAsksAndWritesNothingMore) {
    for (const int threads : {1, 2}) {
        TempDir dir;
        RunRequest request;
        request.station = Station::menuChoice(4, std::filesystem::path(RAINSERIES_SOURCE_DIR) / "samples");
        request.shape.years = 10;
        request.shape.series = 4;
        request.shape.seed = 5;
        request.threads = threads;
        std::ostringstream out;
        CollectingDiagnostics diagnostics;
        StopBeforeSeries observer(2);
        EXPECT_EQ(runPrinted(request, dir.path(), out, diagnostics, &observer), 1) << threads;
        EXPECT_EQ(observer.done, 2) << threads;
        EXPECT_TRUE(diagnostics.of(Severity::error).empty()) << threads;
        TempDir whole;
        request.shape.series = 2;
        ASSERT_EQ(runPrinted(request, whole.path(), out, diagnostics), 0);
        for (const char* name : {"681100_0_rain.txt", "681100_1_rain.txt"})
            EXPECT_EQ(readFile(dir.path() / name), readFile(whole.path() / name)) << name;
        // Nothing else: no later series, no temporary file.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 2) << threads;
    }
}

}  // namespace

namespace {

// What a run with a prelude printed, on standard output and errors in one
// stream, and where its prelude ran.
struct PreludeRun {
    int status = 0;
    std::string printed;
    int preludes = 0;
    bool preludeOnTheCallersThread = false;
};

// A run of station 4 in a fresh folder, with or without its parameter file,
// whose prelude warns twice after taking long enough for the first series to
// be generated meanwhile.
PreludeRun runWithPrelude(int threads, int series, bool withParameters) {
    TempDir dir;
    if (withParameters)
        std::filesystem::copy_file(RAINSERIES_SOURCE_DIR "/samples/681100.txt",
                                   dir.path() / "681100.txt");
    RunRequest request;
    request.station = Station::menuChoice(4, dir.path());
    request.shape.years = 200;
    request.shape.series = series;
    request.shape.seed = 8;
    request.threads = threads;
    std::atomic<int> preludes{0};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    request.prelude = [&](Diagnostics& warnings) {
        ++preludes;
        onCaller = std::this_thread::get_id() == caller;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        warnings.warning("first");
        warnings.warning("second");
    };
    std::ostringstream out;
    StreamDiagnostics diagnostics("rainseries", out, out);
    PreludeRun r;
    r.status = runPrinted(request, dir.path(), out, diagnostics);
    r.printed = withFolderHidden(out.str(), dir.path());
    r.preludes = preludes;
    r.preludeOnTheCallersThread = onCaller;
    return r;
}

// A prelude's messages come before anything of the run, in their order, on
// one thread and on two; on two it runs beside the first series' generation.
TEST(RunSeries, APreludesMessagesComeFirstOnAnyThreads) {
    struct Case {
        const char* name;
        int series;
        bool withParameters;
        int status;
        const char* then;  // what the run prints right after the messages
    };
    const Case cases[] = {
        {"one series", 1, true, 0, "--------------------\nOutput is in file'681100_0_rain.txt'"},
        {"three series", 3, true, 0, "--------------------\nOutput is in file'681100_0_rain.txt'"},
        {"no parameter file", 2, false, 1, "File '681100.txt' not found. No file opened!"},
    };
    const std::string messages = "rainseries: warning: first\nrainseries: warning: second\n";
    for (const Case& c : cases) {
        const PreludeRun one = runWithPrelude(1, c.series, c.withParameters);
        const PreludeRun two = runWithPrelude(2, c.series, c.withParameters);
        EXPECT_EQ(one.status, c.status) << c.name;
        EXPECT_EQ(two.status, c.status) << c.name;
        EXPECT_EQ(one.printed.rfind(messages + c.then, 0), 0u) << c.name << "\n" << one.printed;
        EXPECT_EQ(two.printed, one.printed) << c.name;
        EXPECT_EQ(one.preludes, 1) << c.name;
        EXPECT_EQ(two.preludes, 1) << c.name;
        EXPECT_TRUE(one.preludeOnTheCallersThread) << c.name;
        EXPECT_FALSE(two.preludeOnTheCallersThread) << c.name;
    }
    // Without a series to make, the prelude does not run.
    const PreludeRun none = runWithPrelude(2, 0, true);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.preludes, 0);
    EXPECT_EQ(none.printed, "");
}

}  // namespace

namespace {

// Series that can never be filled are given up before their first candidate
// year, with the reason, in no time.
TEST(RunSeries, CertainStallsAreGivenUpAtOnceWithTheirReason) {
    MonthlyParams ordinary{}, huge{};
    for (MonthParams& m : ordinary) m = {0.2f, 0.1f, 0.03f, 200.0f};
    for (MonthParams& m : huge) m = {0.3f, 0.0f, 0.0f, 100.0f};  // every wet day 100 mm
    Station halfTable = catalogueStation(4);
    halfTable.classes = ClassTable{{0, 0, 0.2f, 0.3f, 0, 0, 0, 0, 0, 0}};
    halfTable.model = ClassicModel{ordinary, {}, {}, {}};
    Station beyond = catalogueStation(2);  // no class table: every year below 1000 mm
    beyond.model = ClassicModel{huge, {}, {}, {}};
    struct Case {
        const char* what;
        Station station;
        std::string reason;
    };
    const Case cases[] = {
        {"shares summing to a half", halfTable,
         "the class table's shares sum to 0.5, so its quotas take at most 17 of the 30 years of a "
         "series"},
        {"every year 1000 mm or more", beyond,
         "every one of 1000 years simulated from the parameters totals 1000 mm or more, which no "
         "class holds"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunRequest request;
        request.station = c.station;
        request.shape.years = 30;
        request.shape.series = 2;
        request.shape.seed = 1;
        std::ostringstream out;
        CollectingDiagnostics diagnostics;
        EXPECT_EQ(runPrinted(request, dir.path(), out, diagnostics), 1) << c.what;
        const std::vector<std::string> errors = diagnostics.of(Severity::error);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0], "station " + c.station.code +
                                 ": series 0 given up before its first candidate year: " +
                                 c.reason + "; no series file written")
            << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.what;
    }
}

// A model that puts a year below 1000 mm only rarely (every wet day 7 mm, half
// the days wet: 1,278 mm on average, SD 67) is not given up: its series fill.
TEST(RunSeries, AModelThatRarelyReachesAClassIsNotGivenUp) {
    MonthlyParams sevens{};
    for (MonthParams& m : sevens) m = {0.5f, 0.0f, 0.0f, 7.0f};
    Station rare = catalogueStation(2);  // no class table: every year below 1000 mm
    rare.model = ClassicModel{sevens, {}, {}, {}};
    TempDir dir;
    RunRequest request;
    request.station = rare;
    request.shape.years = 1;
    request.shape.series = 1;
    request.shape.seed = 1;
    std::ostringstream out;
    CollectingDiagnostics diagnostics;
    EXPECT_EQ(runPrinted(request, dir.path(), out, diagnostics), 0);
    EXPECT_TRUE(diagnostics.of(Severity::error).empty());
    EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
