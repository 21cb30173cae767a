// The front door, used as a program uses it: only rainseries/rainseries.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "rainseries/rainseries.h"
#include "support/test_support.h"

namespace {

const std::filesystem::path kSamples = std::filesystem::path(RAINSERIES_SOURCE_DIR) / "samples";
const std::filesystem::path kRecord =
    std::filesystem::path(RAINSERIES_SOURCE_DIR) / "tests" / "data" / "grand-junction.csv";

// Every file of a folder, by name.
std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Tells nothing and keeps the errors.
class Quiet : public RunObserver {
  public:
    void error(const Error& e) override { errors.emplace_back(e.what()); }
    std::vector<std::string> errors;
};

// A station in memory writes what the programs' run writes from its files,
// for either model: the same series, year for year, and the same files.
TEST(FrontDoor, SeriesInMemoryAreTheRunsSeries) {
    Station markov;
    markov.code = "M";
    markov.classes = catalogue()[3].classes;
    MarkovModel model;
    model.yearCv = 0.2;
    for (MarkovMonth& m : model.months) m = {0.2f, 0.5f, 0.8, 8.0, 1.0, 1.0, 1.0, 0.0};
    markov.model = model;
    const Station stations[] = {Station::builtin(4, kSamples), markov};
    for (const Station& station : stations) {
        SCOPED_TRACE(modelName(station.model));
        const Ensemble ensemble = generate(station, {.years = 12, .series = 3, .seed = 7});
        ASSERT_EQ(ensemble.values.size(), 3u * 12u * kDaysPerYear);
        ASSERT_EQ(ensemble.summaries.size(), 3u);
        EXPECT_EQ(ensemble.seed, 7u);

        TempDir run, memory;
        RunOptions options;
        options.years = 12;
        options.series = 3;
        options.seed = 7;
        options.dir = run.path();
        Quiet quiet;
        ASSERT_EQ(runSeries(station, options, quiet), 0);
        EXPECT_TRUE(quiet.errors.empty());
        const std::vector<std::filesystem::path> written =
            writeSeries(ensemble, SeriesFormat::tsv, memory.path());
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(fileNames(run.path()), fileNames(memory.path()));
        for (const std::string& name : fileNames(run.path()))
            EXPECT_EQ(readFile(memory.path() / name), readFile(run.path() / name)) << name;

        // Each summary's total is the float sum of its series' years.
        for (int i = 0; i < 3; ++i) {
            float sum = 0.0f;
            for (const float t : ensemble.annualTotals(i)) sum += t;
            const float stored = ensemble.summaries[static_cast<std::size_t>(i)].totalSum;
            EXPECT_NEAR(sum, stored, 1e-3f * stored) << i;
        }
    }
}

TEST(FrontDoor, IndependentStreamsGiveEachSeriesItsOwnWhateverRunsBeside) {
    // Windhoek: a classic model under the stratified rule, which draws its
    // own stream too; and a markov station with a year factor.
    Station markov;
    markov.code = "M";
    MarkovModel model;
    model.yearCv = 0.2;
    for (MarkovMonth& m : model.months) m = {0.2f, 0.5f, 0.8, 8.0, 1.0, 1.0, 1.0, 0.0};
    markov.model = model;
    Station windhoek = Station::builtin(4, kSamples);
    windhoek.quota = QuotaRule::stratified;
    for (const Station& station : {windhoek, markov}) {
        SCOPED_TRACE(modelName(station.model));
        GenerateOptions all{.years = 15, .series = 4, .seed = 21};
        all.streams = SeriesStreams::independent;
        all.threads = 2;
        const Ensemble whole = generate(station, all);
        for (const int k : {0, 3}) {
            GenerateOptions alone = all;
            alone.firstIndex = k;
            alone.series = 1;
            alone.threads = 1;
            const Ensemble one = generate(station, alone);
            const auto a = one.seriesValues(0);
            const auto b = whole.seriesValues(k);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "series " << k;
        }
        // The sequential default is the run it always was: its second series
        // goes on from the first's stream, so it differs from its own alone.
        GenerateOptions sequential{.years = 15, .series = 2, .seed = 21};
        GenerateOptions second = sequential;
        second.firstIndex = 1;
        second.series = 1;
        const Ensemble sequentialRun = generate(station, sequential);
        const Ensemble secondAlone = generate(station, second);
        const auto s = sequentialRun.seriesValues(1);
        const auto t = secondAlone.seriesValues(0);
        EXPECT_FALSE(std::equal(s.begin(), s.end(), t.begin(), t.end()));
        const auto u = whole.seriesValues(1);
        EXPECT_FALSE(std::equal(s.begin(), s.end(), u.begin(), u.end()));
    }
}

TEST(FrontDoor, ErrorsSayWhatAndHowAProgramEnds) {
    TempDir dir;
    writeFile(dir.path() / "681100.txt", "first line\n1 2 0.3 x\n");
    struct Case {
        const char* what;
        Station station;
        GenerateOptions options;
        ErrorKind kind;
        int status;
        std::string start;  // of the message
    };
    const Case cases[] = {
        {"no years", Station::builtin(4, kSamples), {.years = 0}, ErrorKind::invalid, 2,
         "years: the number of years must be at least 1, not 0"},
        {"negative series", Station::builtin(4, kSamples), {.series = -1}, ErrorKind::invalid, 2,
         "series: the number of series must be 0 or more, not -1"},
        {"missing parameter file", Station::builtin(4, dir.path() / "absent"), {},
         ErrorKind::notFound, 2, "parameter file '"},
        {"malformed parameter file", Station::builtin(4, dir.path()), {}, ErrorKind::invalid, 2,
         "parameter file '"},
    };
    for (const Case& c : cases) {
        try {
            generate(c.station, c.options);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
            EXPECT_EQ(e.exitStatus(), c.status) << c.what;
            EXPECT_EQ(std::string(e.what()).rfind(c.start, 0), 0u) << c.what << ": " << e.what();
        }
    }
    try {
        Station markov;
        markov.code = "GJ";
        markov.model = MarkovModel{};
        withParameterFile(markov, "P.txt");
        ADD_FAILURE() << "a markov station has no parameter file";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "station GJ is of the markov model, which has no parameter file");
    }
}

// A fitted station saved and loaded again is the same station, and generates
// the same series; a classic fit's months go to NAME.txt beside NAME.toml.
TEST(FrontDoor, StationsSavedAndLoadedGenerateTheSameSeries) {
    const DailyRecord record = readRecord(kRecord);
    FitOptions options;
    options.model = ClassicModel{};
    options.recordFile = kRecord;
    const FitResult classic = fit(record, options);
    EXPECT_EQ(classic.station.code, "grand-junction");
    EXPECT_EQ(classic.station.name, "grand-junction");
    const FitResult markov =
        fit(record, {.model = MarkovModel{}, .recordFile = kRecord, .code = "GJ"});
    for (const FitResult* fitted : {&markov, &classic}) {
        const DailyModel& kind = fitted->station.model;
        SCOPED_TRACE(modelName(kind));
        EXPECT_TRUE(holdsParameters(kind));
        EXPECT_FALSE(fitted->report.empty());

        TempDir dir;
        const Station saved = saveStation(fitted->station, dir.path() / "GJ.toml");
        EXPECT_EQ(parameterFile(saved.model).empty(), kind.index() != 0);
        const Station loaded = loadStation(dir.path() / "GJ.toml");
        EXPECT_EQ(loaded.code, fitted->station.code);
        EXPECT_EQ(loaded.classes, fitted->station.classes);
        EXPECT_EQ(loaded.model.index(), kind.index());
        const GenerateOptions some{.years = 20, .series = 2, .seed = 3};
        EXPECT_EQ(generate(loaded, some).values, generate(fitted->station, some).values);
    }
}

// A run whose files could not fit in the free space of their folder is
// refused before anything is written.
TEST(FrontDoor, ARunBeyondTheFreeSpaceIsRefusedUpFront) {
    TempDir dir;
    RunOptions options;
    options.years = 1'000'000;
    options.series = 100'000;  // 73 TB of text at the least
    options.dir = dir.path();
    RunObserver quiet;
    try {
        runSeries(Station::builtin(4), options, quiet);
        ADD_FAILURE() << "ran";
    } catch (const Error& e) {
        EXPECT_EQ(e.exitStatus(), kExitUnusable);
        EXPECT_NE(e.problem().reason.find("100000 series of 1000000 years need at least 73000.0 GB "
                                          "(two bytes a day), and the folder's file system has "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A record whose wet days all hold one amount is refused as such by either
// fit, not as one with too few wet days.
TEST(FrontDoor, ARecordOfOneRepeatedAmountIsNamedAsSuch) {
    DailyRecord record;
    for (int y = 0; y < 30; ++y) {
        record.yearLabels.push_back(1950 + y);
        for (int d = 0; d < kDaysPerYear; ++d) record.values.push_back(d % 10 == 0 ? 5.0 : 0.0);
    }
    for (const DailyModel& model : {DailyModel{ClassicModel{}}, DailyModel{MarkovModel{}}}) {
        SCOPED_TRACE(modelName(model));
        try {
            fit(record, {.model = model, .recordFile = "one-amount.csv"});
            ADD_FAILURE() << "fitted";
        } catch (const Error& e) {
            EXPECT_EQ(e.problem().reason,
                      "all 1110 wet days hold the same amount, 5 mm: amounts without spread "
                      "cannot be fitted (a placeholder or a flag rather than measured rain?)");
        }
    }
}

// A station's place outside what a station file takes, or not a number, is
// refused by the fit before any work, naming it.
TEST(FrontDoor, AFitRefusesAPlaceNoStationHas) {
    const DailyRecord record = readRecord(kRecord);
    const double nan = std::nan("");
    const struct {
        FitOptions options;
        const char* message;
    } cases[] = {
        {{.latitude = nan}, "latitude must be a number from -90 to 90, not nan"},
        {{.latitude = 91.0}, "latitude must be a number from -90 to 90, not 91"},
        {{.latitude = 40.0, .longitude = nan},
         "longitude must be a number from -180 to 360, not nan"},
        {{.latitude = 40.0, .elevation = 1e300},
         "elevation must be a number from -500 to 9000, not 1e+300"},
    };
    for (const auto& c : cases) {
        try {
            fit(record, c.options);
            ADD_FAILURE() << c.message << ": fitted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalid);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// An observer that asks to stop ends a fit, a check and a generation with
// Error (stopped), asked once; one that never does is asked, and changes
// nothing.
TEST(FrontDoor, FitCheckAndGenerateStopWhenTheObserverAsks) {
    class Asking : public RunObserver {
      public:
        explicit Asking(bool stop) : stop_(stop) {}
        bool stopRequested() override {
            ++asked;
            return stop_;
        }
        int asked = 0;

      private:
        bool stop_;
    };
    const DailyRecord record = readRecord(kRecord);
    const Station station = Station::builtin(4, kSamples);
    const Ensemble ensemble = generate(station, {.years = 40, .series = 2, .seed = 11});
    CheckSeries series;
    for (int i = 0; i < ensemble.series; ++i) {
        const auto values = ensemble.seriesValues(i);
        series.arrays.emplace_back(values.begin(), values.end());
    }
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        Asking fitObserver(stop), checkObserver(stop), generateObserver(stop);
        const auto fitting = [&] {
            return fit(record, {.model = MarkovModel{}, .recordFile = kRecord, .code = "GJ",
                                .observer = &fitObserver});
        };
        CheckOptions options;
        options.origin = StationOrigin::menuNumber;
        options.observer = &checkObserver;
        const auto checking = [&] { return check(series, station, options); };
        const auto generating = [&] {
            return generate(station, {.years = 40,
                                      .series = 2,
                                      .seed = 11,
                                      .threads = 1,
                                      .observer = &generateObserver});
        };
        if (stop) {
            for (const auto& work :
                 {std::function<void()>(fitting), std::function<void()>(checking),
                  std::function<void()>(generating)}) {
                try {
                    work();
                    ADD_FAILURE() << "not stopped";
                } catch (const Error& e) {
                    EXPECT_EQ(e.kind(), ErrorKind::stopped) << e.what();
                    EXPECT_EQ(e.exitStatus(), kExitFailed) << e.what();
                }
            }
            EXPECT_EQ(fitObserver.asked, 1);
            EXPECT_EQ(checkObserver.asked, 1);
            EXPECT_EQ(generateObserver.asked, 1);
        } else {
            EXPECT_EQ(fitting().station.code, "GJ");
            EXPECT_FALSE(checking().rows.empty());
            EXPECT_EQ(generating().values, ensemble.values);
            EXPECT_GT(fitObserver.asked, 10);
            EXPECT_GT(checkObserver.asked, 1);
            EXPECT_GT(generateObserver.asked, 1);
        }
    }
}

// A station whose file a run would refuse is not saved: the error names the
// key and the reason, and the program ends with status 1.
TEST(FrontDoor, AStationThatReadingWouldRefuseIsNotSaved) {
    const FitResult markov =
        fit(readRecord(kRecord), {.model = MarkovModel{}, .recordFile = kRecord, .code = "GJ"});
    Station station = markov.station;
    MarkovModel& model = std::get<MarkovModel>(station.model);
    model.family = AmountFamily::mixture;
    model.months[1].mean2 = 2e6;  // what a record with one 2e6 mm day once gave
    TempDir dir;
    try {
        saveStation(station, dir.path() / "GJ.toml");
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.exitStatus(), kExitFailed);
        EXPECT_EQ(e.problem().key, "markov.mean2");
        EXPECT_NE(e.problem().reason.find("February must be a number from 1e-06 to 1e+06"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The check of series in memory is the check of the same series in files.
TEST(FrontDoor, CheckRowsAreTheReportsVerdicts) {
    const Station station = Station::builtin(4, kSamples);
    const Ensemble ensemble = generate(station, {.years = 40, .series = 2, .seed = 11});
    TempDir dir;
    const std::vector<std::filesystem::path> files =
        writeSeries(ensemble, SeriesFormat::tsv, dir.path());
    CheckSeries inMemory;
    for (int i = 0; i < ensemble.series; ++i) {
        const auto values = ensemble.seriesValues(i);
        inMemory.arrays.emplace_back(values.begin(), values.end());
    }
    CheckOptions options;
    options.origin = StationOrigin::menuNumber;
    const CheckReport fromMemory = check(inMemory, station, options);
    const CheckReport fromFiles = check({.files = files}, station, options);
    ASSERT_EQ(fromMemory.rows.size(), fromFiles.rows.size());
    for (std::size_t i = 0; i < fromFiles.rows.size(); ++i) {
        EXPECT_EQ(fromMemory.rows[i].name, fromFiles.rows[i].name);
        EXPECT_EQ(fromMemory.rows[i].verdict, fromFiles.rows[i].verdict) << fromFiles.rows[i].name;
    }
    EXPECT_EQ(fromFiles.passed(), fromFiles.off.empty());
    // Every OFF row is named in the report's text, and the model part counts its tests.
    for (const std::string& name : fromFiles.off)
        EXPECT_NE(reportText(fromFiles).find(name), std::string::npos) << name;
    ASSERT_TRUE(fromFiles.model.has_value());
    EXPECT_GT(fromFiles.model->tests, 30);
    EXPECT_FALSE(fromFiles.observed.has_value());

    try {
        check({}, station, options);
        ADD_FAILURE() << "no series";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no series file given");
        EXPECT_EQ(e.exitStatus(), 2);
    }
}

// A check that cannot be made is refused before any series is read: the
// error names what is missing. With the record given, the same request gets
// as far as the series (here a file that is not there).
TEST(FrontDoor, ACheckWithoutWhatItNeedsIsRefusedUpFront) {
    const Station station = Station::builtin(4, kSamples);
    TempDir dir;
    const CheckSeries absent{.files = {dir.path() / "absent_0_rain.txt"}};
    struct Case {
        const char* what;
        bool model;
        bool dropFlagged;
        const char* message;
    };
    const Case cases[] = {
        {"neither the model nor a record", false, false,
         "nothing to check: neither the model nor a record"},
        {"flagged months dropped from no record", true, true,
         "dropFlagged describes the observed record: give observed or observedFile"},
        {"flagged months dropped, and nothing to check", false, true,
         "nothing to check: neither the model nor a record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckOptions options;
        options.model = c.model;
        options.dropFlagged = c.dropFlagged;
        try {
            check(absent, station, options);
            ADD_FAILURE() << "checked";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::invalid);
            EXPECT_EQ(e.exitStatus(), kExitUnusable);
            EXPECT_STREQ(e.what(), c.message);
        }
        options.observedFile = kRecord;
        try {
            check(absent, station, options);
            ADD_FAILURE() << "checked with the record";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::notFound) << e.what();
        }
    }
}

// The names the programs and the Python module take for the series formats,
// the random streams and the daily models: each lists its names in order,
// each name reads back as what it names, and nothing else reads.
TEST(FrontDoor, FormatsStreamsAndModelsAreKnownByTheirNames) {
    const std::vector<std::string> formats = {"tsv", "csv", "netcdf", "apsim", "dssat"};
    const std::vector<std::string> streams = {"sequential", "independent"};
    const std::vector<std::string> models = {"classic", "markov"};
    EXPECT_EQ(seriesFormatNames(), formats);
    EXPECT_EQ(seriesStreamsNames(), streams);
    EXPECT_EQ(modelNames(), models);
    for (const std::string& name : formats) {
        const std::optional<SeriesFormat> format = seriesFormatFromName(name);
        ASSERT_TRUE(format.has_value()) << name;
        EXPECT_EQ(seriesFormatName(*format), name);
    }
    for (const std::string& name : streams) {
        const std::optional<SeriesStreams> stream = seriesStreamsFromName(name);
        ASSERT_TRUE(stream.has_value()) << name;
        EXPECT_EQ(seriesStreamsName(*stream), name);
    }
    for (const std::string& name : models) {
        const std::optional<DailyModel> model = modelFromName(name);
        ASSERT_TRUE(model.has_value()) << name;
        EXPECT_EQ(modelName(*model), name);
    }
    EXPECT_EQ(seriesFormatFromName("apsim"), SeriesFormat::apsim);
    EXPECT_EQ(seriesStreamsFromName("independent"), SeriesStreams::independent);
    EXPECT_EQ(seriesStreamsName(SeriesStreams{}), std::string("sequential"));
    // A model made from its name is the model's defaults: a markov model's
    // threshold, a classic model without months or parameter file.
    const std::optional<DailyModel> markov = modelFromName("markov");
    ASSERT_TRUE(markov && std::holds_alternative<MarkovModel>(*markov));
    EXPECT_EQ(std::get<MarkovModel>(*markov).threshold, MarkovModel{}.threshold);
    const std::optional<DailyModel> classic = modelFromName("classic");
    ASSERT_TRUE(classic && std::holds_alternative<ClassicModel>(*classic));
    EXPECT_FALSE(holdsParameters(*classic));
    EXPECT_TRUE(parameterFile(*classic).empty());
    for (const char* unknown : {"", "TSV", "nc", "netcdf ", "Markov", "auto", "parallel"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(seriesFormatFromName(unknown).has_value());
        EXPECT_FALSE(seriesStreamsFromName(unknown).has_value());
        EXPECT_FALSE(modelFromName(unknown).has_value());
    }
}

// The random stream drives <random>'s distributions, the same from the same seed.
TEST(FrontDoor, TheRandomStreamIsAnEngineForRandom) {
    RandomStream a(42), b(42);
    std::normal_distribution<double> normalA, normalB;
    std::uniform_int_distribution<int> dice(1, 6);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(normalA(a), normalB(b));
        const int roll = dice(a);
        EXPECT_EQ(roll, dice(b));
        EXPECT_TRUE(roll >= 1 && roll <= 6);
    }
    RandomStream c(43);
    EXPECT_NE(c(), RandomStream(42)());
}

}  // namespace
