// rainseries-batch: the interactive program's generation without the dialogue,
// for scripts and reproducible runs.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "rainseries/generation/batch.h"
#include "common/command_line.h"
#include "rainseries/core/text.h"

using namespace rainseries;

namespace {

int toolMain(int argc, char** argv) {
    programName = "rainseries-batch";
    CLI::App app{
        "Generates daily rainfall series as the interactive program rainseries does, "
        "without its dialogue. Prints the seed it used first, then the program's "
        "messages and summaries.",
        "rainseries-batch"};
    BatchRun run;
    std::uint64_t seed = 0;
    std::string dir;
    app.add_option("--station", run.station,
                   "menu number of the station (numbers without an entry select the fallback "
                   "station Somewh)")
        ->required();
    app.add_option("--years", run.years, "years in each series (at least 1)")->required();
    app.add_option("--series", run.series, "number of series (files), 0 or more")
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
    if (const int status = parseCommandLine(app, argc, argv); status >= 0) return status;

    if (seedOption->count() > 0) run.seed = seed;
    run.dir = dir;
    run.progress = ::isatty(2) == 1;
    return runBatch(run);
}

}  // namespace

int main(int argc, char** argv) {
    return guardedMain([&] { return toolMain(argc, argv); });
}
