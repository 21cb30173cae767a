// rainseries-batch: the interactive program's generation without the dialogue,
// for scripts and reproducible runs.
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/command_line.h"
#include "common/progress_line.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/stations.h"

namespace rainseries::tools {
namespace {

int batchMain(int argc, char** argv, Diagnostics& diagnostics) {
    CLI::App app{
        "Generates daily rainfall series as the interactive program rainseries does, "
        "without its dialogue. Prints the seed it used first, then the program's "
        "messages and summaries.",
        "rainseries-batch"};
    RunRequest request;
    int station = 0;
    std::uint64_t seed = 0;
    std::string dir;
    app.add_option("--station", station,
                   "menu number of the station (numbers without an entry select the fallback "
                   "station Somewh)")
        ->required();
    app.add_option("--years", request.years, "years in each series (at least 1)")->required();
    app.add_option("--series", request.series, "number of series (files), 0 or more")
        ->required()
        ->check(CLI::NonNegativeNumber);
    CLI::Option* seedOption =
        app.add_option(
               "--seed", seed,
               "seed of the random stream (default: the Unix time in seconds); a run with seed S "
               "writes what the interactive program writes when it starts in second S")
            ->check(CLI::NonNegativeNumber);
    app.add_option("--dir", dir,
                   "folder of the parameter files (<code>.txt) and the series files "
                   "(default: the current folder)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--threads", request.threads,
                   "threads of the run: 1 generates a series, then writes it; 2 writes one "
                   "series while it generates the next, with the same files and output "
                   "(default: the cores available, at most 2)")
        ->check(CLI::PositiveNumber);
    if (!parseCommandLine(app, argc, argv)) return 0;

    if (request.years < 1)
        throw usageError("--years: the number of years must be at least 1, not " +
                         std::to_string(request.years));
    request.station = catalogueStation(station);
    request.seed = seedOption->count() > 0 ? seed : static_cast<std::uint64_t>(std::time(nullptr));
    request.dir = dir;
    std::cout << "seed " << request.seed << '\n';

    if (::isatty(2) != 1) return runSeries(request, std::cout, diagnostics);
    ProgressLine progress(std::cerr, request.series, request.years);
    ProgressGuardedOutput guarded(std::cout.rdbuf(), progress);
    std::ostream out(&guarded);
    StreamDiagnostics guardedDiagnostics("rainseries-batch", out, std::cerr);
    const int status = runSeries(request, out, guardedDiagnostics, &progress);
    out.flush();
    return status;
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-batch", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::batchMain(argc, argv, d);
    });
}
