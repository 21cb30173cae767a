// Benchmarks of the parts of a run, each beside the floor it is measured against:
// - a candidate year against a loop that draws the same stream integers and
//   computes the same logarithms and square roots and nothing else;
// - formatting series values against snprintf("%.6g");
// - writing a series file against writing the same bytes from memory with
//   large fwrite calls.
// - a candidate year of the markov model against one of the program's model,
//   both fitted to the observed Grand Junction record (tests/data);
// - a markov candidate year of De Bilt alone and with its temperature and
//   radiation (the station's weather generator for the year), alone and as
//   a year of a 100-year series.
// Workloads use the sample parameter files of stations 4, 2 and 14.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "floor_loop.h"
#include "core/files.h"
#include "fitting/markov_fit.h"
#include "records/record.h"
#include "fitting/record_fit.h"
#include "generation/markov_model.h"
#include "generation/classic_model.h"
#include "formats/parameter_file.h"
#include "core/random.h"
#include "formats/series_file.h"
#include "formats/series_lines.h"
#include "generation/stations.h"
#include "rainseries/rainseries.h"
#include "weather/weather_generator.h"

using namespace rainseries;

namespace {

struct Workload {
    MonthlyParams months{};
    float scale;
};

Workload loadWorkload(int station) {
    const Station& s = catalogueStation(station);
    const char* env = std::getenv("RAINSERIES_SAMPLES");
    const std::filesystem::path dir = env != nullptr ? env : RAINSERIES_SOURCE_DIR "/samples";
    Workload w{};
    std::string problem;
    if (readMonthParams(dir / (s.code + ".txt"), w.months, problem) != ParamStatus::ok) {
        std::fprintf(stderr, "sample file of station %d unusable (%s)\n", station, problem.c_str());
        std::exit(1);
    }
    w.scale = s.scale;
    return w;
}

void candidateYear(benchmark::State& state) {
    const Workload w = loadWorkload(static_cast<int>(state.range(0)));
    RandomStream st;
    st.seed(1);
    std::vector<float> row(365);
    for (auto _ : state) {
        benchmark::DoNotOptimize(generateYear(w.months, w.scale, row.data(), st));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void floorYear(benchmark::State& state) {
    const Workload w = loadWorkload(static_cast<int>(state.range(0)));
    RandomStream st;
    st.seed(1);
    for (auto _ : state) benchmark::DoNotOptimize(floorYears(w.months, st, 1));
    state.SetItemsProcessed(state.iterations());
}

// Both models fitted to the Grand Junction record.
struct GrandJunction {
    MonthlyParams classic{};
    MarkovModel markov;
};

const GrandJunction& grandJunction() {
    static const GrandJunction g = [] {
        GrandJunction r{};
        std::string text, reason;
        DailyRecord record;
        RecordProblem problem;
        RecordFit classic;
        MarkovFit markov;
        if (!readWholeFile(RAINSERIES_SOURCE_DIR "/tests/data/grand-junction.csv", text, reason, kMaxRecordBytes) ||
            !parseCsvRecord(text, record, problem) ||
            !fitRecord(record, ClassicFitOptions{}, classic, reason) ||
            !fitMarkov(record, MarkovFitOptions{}, markov, reason)) {
            std::fprintf(stderr, "the Grand Junction record cannot be fitted\n");
            std::exit(1);
        }
        for (int m = 0; m < 12; ++m) r.classic[m] = classic.months[m].params;
        r.markov = markov.params;
        return r;
    }();
    return g;
}

void grandJunctionClassicYear(benchmark::State& state) {
    const GrandJunction& g = grandJunction();
    RandomStream st;
    st.seed(1);
    std::vector<float> row(365);
    for (auto _ : state) {
        benchmark::DoNotOptimize(generateYear(g.classic, 1.0f, row.data(), st));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void grandJunctionMarkovYear(benchmark::State& state) {
    const GrandJunction& g = grandJunction();
    RandomStream st;
    st.seed(1);
    std::vector<float> row(365);
    for (auto _ : state) {
        benchmark::DoNotOptimize(generateMarkovYear(g.markov, 1.0f, row.data(), st));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// De Bilt's markov station with its weather model (tests/data/
// de-bilt-weather.toml): one candidate year of rain alone, and the same year
// with its maximum and minimum temperature and radiation.
const Station& deBilt() {
    static const Station s = loadStation(RAINSERIES_SOURCE_DIR "/tests/data/de-bilt-weather.toml");
    return s;
}

// Items are years; the argument is the series' years (1, or 100 as a year of
// a long series: a run makes the weather once per series, after its years).
void deBiltRain(benchmark::State& state) {
    const Station& s = deBilt();
    const MarkovModel& model = std::get<MarkovModel>(s.model);
    const auto years = static_cast<std::size_t>(state.range(0));
    RandomStream st;
    st.seed(1);
    std::vector<float> rows(365 * years);
    for (auto _ : state) {
        for (std::size_t y = 0; y < years; ++y)
            benchmark::DoNotOptimize(
                generateMarkovYear(model, s.scale, rows.data() + 365 * y, st));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same years and then their weather. The station's weather generator is
// made once, as a run's writers make it once for all its series.
void deBiltWeather(benchmark::State& state) {
    const Station& s = deBilt();
    const MarkovModel& model = std::get<MarkovModel>(s.model);
    const auto years = static_cast<std::size_t>(state.range(0));
    const WeatherGenerator weather(s);
    RandomStream st;
    st.seed(1);
    std::vector<float> rows(365 * years);
    std::vector<int> order(years);
    for (std::size_t y = 0; y < years; ++y) order[y] = static_cast<int>(y);
    int index = 0;
    WeatherDays days;  // kept from series to series, as a run's writers keep it
    for (auto _ : state) {
        for (std::size_t y = 0; y < years; ++y)
            benchmark::DoNotOptimize(
                generateMarkovYear(model, s.scale, rows.data() + 365 * y, st));
        weather.generate(rows.data(), order, 1, index++, days);
        benchmark::DoNotOptimize(days.tmax.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(candidateYear)->Arg(4)->Arg(2)->Arg(14);
BENCHMARK(deBiltRain)->Arg(1)->Arg(100);
BENCHMARK(deBiltWeather)->Arg(1)->Arg(100);
BENCHMARK(grandJunctionClassicYear);
BENCHMARK(grandJunctionMarkovYear);
BENCHMARK(floorYear)->Arg(4)->Arg(2)->Arg(14);

// Values as a series holds them: the rows of 1000 unconditioned years of station 2.
const std::vector<float>& seriesValues() {
    static const std::vector<float> values = [] {
        const Workload w = loadWorkload(2);
        RandomStream st;
        st.seed(3);
        std::vector<float> v(1000 * 365);
        for (int y = 0; y < 1000; ++y) generateYear(w.months, w.scale, v.data() + y * 365, st);
        return v;
    }();
    return values;
}

// The wet days of those years.
const std::vector<float>& wetValues() {
    static const std::vector<float> values = [] {
        std::vector<float> v;
        for (float f : seriesValues())
            if (f != 0.0f) v.push_back(f);
        return v;
    }();
    return values;
}

// Non-zero floats spread over the whole range, subnormals included.
const std::vector<float>& spreadValues() {
    static const std::vector<float> values = [] {
        std::mt19937 gen(5);
        std::uniform_int_distribution<std::uint32_t> bits(1, 0x7f7fffffu);
        std::vector<float> v(100000);
        for (float& f : v) f = std::bit_cast<float>(bits(gen));
        return v;
    }();
    return values;
}

template <const std::vector<float>& (*Values)()>
void formatFast(benchmark::State& state) {
    const std::vector<float>& v = Values();
    char buf[kValueRoom];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatValue(buf, v[i]));
        benchmark::ClobberMemory();
        if (++i == v.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

template <const std::vector<float>& (*Values)()>
void formatSnprintf(benchmark::State& state) {
    const std::vector<float>& v = Values();
    char buf[kValueRoom];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v[i])));
        benchmark::ClobberMemory();
        if (++i == v.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Whole lines: the 1000 rows of seriesValues, one line after another, as the
// formatter of a run makes them.
void formatLines(benchmark::State& state) {
    const std::vector<float>& v = seriesValues();
    std::vector<char> text(kSeriesLineRoom);
    std::size_t row = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        char* end = formatSeriesLine(text.data(), v.data() + row * kDaysPerYear);
        bytes += end - text.data();
        benchmark::ClobberMemory();
        if (++row == 1000) row = 0;
    }
    state.SetItemsProcessed(state.iterations() * kDaysPerYear);
    state.SetBytesProcessed(bytes);
}

BENCHMARK(formatFast<seriesValues>)->Name("formatValue/series");
BENCHMARK(formatLines)->Name("formatSeriesLine/series");
BENCHMARK(formatSnprintf<seriesValues>)->Name("snprintf/series");
BENCHMARK(formatFast<wetValues>)->Name("formatValue/wet");
BENCHMARK(formatSnprintf<wetValues>)->Name("snprintf/wet");
BENCHMARK(formatFast<spreadValues>)->Name("formatValue/spread");
BENCHMARK(formatSnprintf<spreadValues>)->Name("snprintf/spread");

// Writing 1000 years to a file, and the same bytes from memory.
void writeSeries(benchmark::State& state) {
    const std::vector<float>& v = seriesValues();
    std::vector<int> order(1000);
    for (int i = 0; i < 1000; ++i) order[static_cast<std::size_t>(i)] = i;
    const auto path = std::filesystem::temp_directory_path() / "rainseries-bench_0_rain.txt";
    std::string reason;
    for (auto _ : state) {
        if (!writeSeriesFile(path, v.data(), order, reason)) state.SkipWithError(reason.c_str());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}

void writeBytesFloor(benchmark::State& state) {
    const std::vector<float>& v = seriesValues();
    std::vector<int> order(1000);
    for (int i = 0; i < 1000; ++i) order[static_cast<std::size_t>(i)] = i;
    const auto path = std::filesystem::temp_directory_path() / "rainseries-bench_1_rain.txt";
    std::string reason;
    writeSeriesFile(path, v.data(), order, reason);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::setvbuf(f, nullptr, _IONBF, 0);
        for (std::size_t off = 0; off < bytes.size(); off += 1 << 20)
            std::fwrite(bytes.data() + off, 1, std::min<std::size_t>(1 << 20, bytes.size() - off),
                        f);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    std::filesystem::remove(path);
}

BENCHMARK(writeSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(writeBytesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
