// rainseries_floor: the floors of an end-to-end run, for comparison with the
// program's own time. Runs the series of a workload through the library with a
// fixed seed (runSeries, for the series bytes; its series generator replayed,
// for the candidate years), then times (median of 5) the floor loop over that
// many candidate years and the writing of that many bytes from memory with
// 1 MiB fwrite calls.
//
//   rainseries_floor STATION YEARS SERIES SAMPLES_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <rainseries/rainseries.h>

#include "floor_loop.h"
#include "generation/quotas.h"
#include "formats/series_file.h"
#include "generation/series_generator.h"

using namespace rainseries;

namespace {

constexpr std::uint64_t kSeed = 1;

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

// Candidate years that a run of `series` series of `years` years of `station`
// generates over all its series: the run's series generator and quotas,
// replayed without writing.
std::uint64_t countCandidates(const Station& station, int years, int series,
                              const MonthlyParams& months) {
    SeriesGenerator generator(years, kSeed);
    if (!generator.reserveMatrix()) return 0;
    QuotaCounter quotas(station.classes, years);
    std::uint64_t candidates = 0;
    for (int i = 0; i < series; ++i) {
        quotas.reset();
        candidates += generator.fill(months, station.scale, quotas).candidates;
        generator.shuffle();
    }
    return candidates;
}

// Keeps the run's errors.
class Errors : public RunObserver {
  public:
    void error(const Error& e) override { messages.emplace_back(e.what()); }
    std::vector<std::string> messages;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: rainseries_floor STATION YEARS SERIES SAMPLES_DIR\n";
        return 2;
    }
    const std::filesystem::path samples = argv[4];
    const auto work = std::filesystem::temp_directory_path() / "rainseries-floor";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);

    const Station station = Station::builtin(std::atoi(argv[1]), samples);
    RunOptions options;
    options.years = std::atoi(argv[2]);
    options.series = std::atoi(argv[3]);
    options.seed = kSeed;
    options.dir = work;

    MonthlyParams months{};
    try {
        months = readParameterFile(parameterFileIn(samples, station.code));
    } catch (const Error& e) {
        std::cerr << "rainseries_floor: error: " << e.what() << '\n';
        return 1;
    }
    Errors errors;
    if (runSeries(station, options, errors) != 0) {
        std::cerr << "rainseries_floor: the workload did not run through\n";
        for (const auto& m : errors.messages) std::cerr << "  " << m << '\n';
        return 1;
    }
    const std::uint64_t candidates = countCandidates(station, options.years, options.series, months);
    std::uintmax_t bytes = 0;
    for (int i = 0; i < options.series; ++i)
        bytes += std::filesystem::file_size(work / seriesFileName(station.code, i));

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
