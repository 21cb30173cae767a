// A program built against the installed rainseries package: runs one series of
// catalogue station 4 with a fixed seed into a fresh temporary folder and checks
// that the series file was written and reads back whole.
//
//   consumer SAMPLES_DIR    (the folder of the stations' parameter files)
//
// Exit status 0 when all is well; 1 with a message on standard error otherwise.
#include <rainseries/core/diagnostics.h>
#include <rainseries/generation/run.h>
#include <rainseries/generation/series_file.h>
#include <rainseries/generation/stations.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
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

int fail(const std::string& message) {
    std::cerr << "consumer: error: " << message << '\n';
    return 1;
}

std::filesystem::path makeScratchFolder() {
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto dir = base / ("rainseries-consumer-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(dir)) return dir;
    }
    throw std::runtime_error("no scratch folder could be created in " + base.string());
}

int check(const std::filesystem::path& samples, const std::filesystem::path& dir) {
    rainseries::RunRequest request;
    request.station = rainseries::catalogueStation(stationID);
    request.years = years;
    request.series = copies;
    request.seed = 20240601;
    request.dir = dir;
    request.paramsPath = samples / (request.station.code + ".txt");

    std::ostringstream out;
    rainseries::CollectingDiagnostics diagnostics;
    const int status = rainseries::runSeries(request, out, diagnostics);
    for (const auto& m : diagnostics.messages) std::cerr << "consumer: diagnostic: " << m.text << '\n';
    if (status != 0) return fail("runSeries returned " + std::to_string(status));
    if (!diagnostics.messages.empty()) return fail("runSeries reported problems");

    const auto file = dir / rainseries::seriesFileName(request.station.code, 0);
    if (out.str().find(file.filename().string()) == std::string::npos)
        return fail("the run did not announce " + file.filename().string() + ":\n" + out.str());
    std::vector<float> values;
    std::string problem;
    if (!rainseries::readSeriesFile(file, values, problem)) return fail(problem);
    const auto expected = static_cast<std::size_t>(years) * 365;
    if (values.size() != expected)
        return fail(file.string() + " holds " + std::to_string(values.size()) + " values, not " +
                    std::to_string(expected));
    std::cout << "consumer: " << file.filename().string() << " of station "
              << request.station.code << ": " << values.size() << " values\n";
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
        const int status = check(argv[1], dir);
        std::filesystem::remove_all(dir);
        return status;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
