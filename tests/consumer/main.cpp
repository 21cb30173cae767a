// A program built against the installed rainseries package through its front
// door: runs one series of catalogue station 4 with a fixed seed into a fresh
// temporary folder, as the programs do, and checks that the series file was
// announced, written and reads back as the same values generate() gives in
// memory.
//
//   consumer SAMPLES_DIR    (the folder of the stations' parameter files)
//
// Exit status 0 when all is well; 1 with a message on standard error otherwise.
#include <rainseries/rainseries.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

// Names that the library once used for its own global state. They are defined
// here on purpose (and mutable, as a program's globals may be): the program
// only links when the library defines nothing of the same name.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
int years = 30;
int copies = 1;
int stationID = 4;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

namespace {

constexpr std::uint64_t kSeed = 20240601;

int fail(const std::string& message) {
    std::cerr << "consumer: error: " << message << '\n';
    return 1;
}

std::filesystem::path makeScratchFolder() {
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = base / ("rainseries-consumer-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(dir)) return dir;
    }
    throw std::runtime_error("no scratch folder could be created in " + base.string());
}

// Keeps what the run tells: the files announced and the errors.
class Recorder : public rainseries::RunObserver {
  public:
    void seriesAnnounced(int /*index*/, const std::filesystem::path& target) override {
        announced.push_back(target);
    }
    void error(const rainseries::Error& e) override { errors.emplace_back(e.what()); }

    std::vector<std::filesystem::path> announced;
    std::vector<std::string> errors;
};

// A value as a series file holds it (six significant digits) and as a series
// record reads it back (a float).
float asWritten(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return std::strtof(text, nullptr);
}

int check(const std::filesystem::path& samples, const std::filesystem::path& dir) {
    const rainseries::Station station = rainseries::Station::builtin(stationID, samples);
    rainseries::RunOptions options;
    options.years = years;
    options.series = copies;
    options.seed = kSeed;
    options.dir = dir;
    Recorder recorder;
    const int status = rainseries::runSeries(station, options, recorder);
    for (const auto& e : recorder.errors) std::cerr << "consumer: run error: " << e << '\n';
    if (status != 0) return fail("runSeries returned " + std::to_string(status));
    if (!recorder.errors.empty()) return fail("runSeries reported errors");
    if (recorder.announced.size() != 1) return fail("the run did not announce one series file");

    const std::filesystem::path file = recorder.announced.front();
    if (file.parent_path() != dir) return fail(file.string() + " is not in " + dir.string());
    const rainseries::DailyRecord record = rainseries::readRecord(file, rainseries::RecordFormat::series);
    if (record.yearCount() != static_cast<std::size_t>(years) || record.missingValues != 0)
        return fail(file.string() + " holds " + std::to_string(record.yearCount()) + " whole years, not " +
                    std::to_string(years));

    const rainseries::Ensemble ensemble =
        rainseries::generate(station, {.years = years, .series = copies, .seed = kSeed});
    const auto values = ensemble.seriesValues(0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (record.values[i] != static_cast<double>(asWritten(values[i])))
            return fail(file.string() + ": value " + std::to_string(i + 1) + " is " +
                        std::to_string(record.values[i]) + ", generate() gives " +
                        std::to_string(values[i]));
    }
    std::cout << "consumer: " << file.filename().string() << " of station " << station.code << ": "
              << values.size() << " values, those of generate()\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: consumer SAMPLES_DIR\n";
        return 2;
    }
    try {
        const auto dir = makeScratchFolder();
        int status = 1;
        try {
            status = check(argv[1], dir);
        } catch (...) {
            std::filesystem::remove_all(dir);
            throw;
        }
        std::filesystem::remove_all(dir);
        return status;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
