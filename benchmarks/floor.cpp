// rainseries_floor: the floors of an end-to-end run, for comparison with the
// program's own time. Runs the series of a workload through the library with a
// fixed seed to count its candidate years and series bytes, then times (median
// of 5) the floor loop over that many candidate years and the writing of that
// many bytes from memory with 1 MiB fwrite calls.
//
//   rainseries_floor STATION YEARS SERIES SAMPLES_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "floor_loop.h"
#include "rainseries/generation/run_state.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/parameter_file.h"
#include "rainseries/generation/series_file.h"
#include "rainseries/generation/stations.h"

using namespace rainseries;

namespace {

template <class F>
double medianSeconds(F&& f) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: rainseries_floor STATION YEARS SERIES SAMPLES_DIR\n";
        return 2;
    }
    const int station = std::atoi(argv[1]);
    const std::filesystem::path samples = argv[4];
    const auto work = std::filesystem::temp_directory_path() / "rainseries-floor";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::string code = stationEntry(station).code;
    std::filesystem::copy_file(samples / (code + ".txt"), work / (code + ".txt"));

    stationID = station;
    years = std::atoi(argv[2]);
    copies = std::atoi(argv[3]);
    selectStation(station);
    stream.seed(1);
    std::uint64_t candidates = 0;
    seriesProgress = nullptr;
    // Count candidates over all series: generateRain resets its count per series.
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    const int status = [&] {
        int s = 0;
        const auto cells = static_cast<std::size_t>(years) * kDaysPerYear;
        std::vector<float> daily(cells);
        seriesYears.resize(static_cast<std::size_t>(years));
        for (int i = 0; i < years; ++i) seriesYears[static_cast<std::size_t>(i)] = i;
        for (int i = 0; i < copies; ++i) {
            MAP = 0.0f;
            if (generateRain(code.c_str(), years, i, daily.data(), work) != SeriesOutcome::written)
                s = 1;
            candidates += seriesCandidates;
        }
        return s;
    }();
    std::cout.rdbuf(out);
    if (status != 0) {
        std::cerr << "rainseries_floor: the workload did not run through\n";
        return 1;
    }
    std::uintmax_t bytes = 0;
    for (int i = 0; i < copies; ++i)
        bytes += std::filesystem::file_size(work / seriesFileName(code.c_str(), i));

    MonthParams months[12];
    std::string problem;
    std::ostringstream text;
    text << std::ifstream(samples / (code + ".txt")).rdbuf();
    parseMonthParams(text.str(), months, problem);

    double sink = 0.0;
    const double generate = medianSeconds([&] {
        RandomStream st;
        st.seed(2);
        sink += floorYears(months, st, candidates);
    });
    const std::vector<char> block(std::size_t{1} << 20, '0');
    const auto target = work / "floor.bin";
    const double write = medianSeconds([&] {
        std::FILE* f = std::fopen(target.c_str(), "wb");
        std::setvbuf(f, nullptr, _IONBF, 0);
        for (std::uintmax_t left = bytes; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
            std::fwrite(block.data(), 1, n, f);
            left -= n;
        }
        std::fclose(f);
    });
    std::filesystem::remove_all(work);
    std::printf("candidates=%llu bytes=%llu floor_generate_s=%.4f floor_write_s=%.4f sink=%g\n",
                static_cast<unsigned long long>(candidates), static_cast<unsigned long long>(bytes),
                generate, write, sink != 0.0 ? 1.0 : 0.0);
    return 0;
}
