// rainseries: synthetic daily rainfall series for weather stations. This is
// the one header a program includes:
//
//   #include <rainseries/rainseries.h>
//
//   const rainseries::Station station = rainseries::loadStation("GrandJ.toml");
//   const rainseries::Ensemble ensemble =
//       rainseries::generate(station, {.years = 30, .series = 100, .seed = 1});
//   for (int i = 0; i < ensemble.series; ++i) { ... ensemble.annualTotals(i) ... }
//
// Everything the library offers is declared in the headers below, which this
// one includes; the library's other headers are its own. Failures are thrown
// as rainseries::Error; the library prints nothing (it tells observers).
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "rainseries/config.h"
#include "rainseries/error.h"
#include "rainseries/generation.h"
#include "rainseries/models.h"
#include "rainseries/network.h"
#include "rainseries/observers.h"
#include "rainseries/random.h"
#include "rainseries/station.h"
// Records, fitting and checking: built with Boost.Math, NLopt and Eigen. The
// API is the same in every build: in a build without a part, its calls throw
// Error saying which packages the build lacked.
#include "rainseries/check.h"
#include "rainseries/fit.h"
#include "rainseries/quality.h"
#include "rainseries/record.h"
#include "rainseries/scenario.h"

namespace rainseries {

// The library's version, "major.minor.patch".
const char* version();

// ---- Station files (TOML) ------------------------------------------------
//
//   code = "GrandJ"                    # names the series files: GrandJ_0_rain.txt
//   name = "Grand Junction, Colorado"
//   scale = 1.0                        # optional, default 1
//   classes = [0, 0.339, 0.562, 0.098, 0, 0, 0, 0, 0, 0]   # optional; absent: no check
//   model = "markov"                   # optional: "classic" (default) or "markov"
//   params = "GrandJ.txt"              # classic: the parameter file, relative to this file
//   [markov] ...                       # markov: the model's parameters
//
// Reads the station file at `path`. A classic model's months are read from its
// parameter file (relative to the station file) when a series needs them.
// Throws Error (invalid, notFound or unreadable) naming the file, line, key and
// reason. A class table whose shares do not sum to about 1 is a warning to
// `warnings` (may be null).
// (A build without station files, RAINSERIES_STATION_FILES, throws Error
// saying so.)
Station loadStation(const std::filesystem::path& path, Diagnostics* warnings = nullptr);

// Writes `station` to the station file `path` (NAME.toml), whole or not at
// all. A classic model whose months are held goes first to its parameter file
// NAME.txt beside it, which the station file then names; a classic model
// without months names its parameter file as it is. Returns the station as
// the files now describe it (a classic model's parameter file the one
// written). `hook` (may be null) hears of each temporary file. Throws Error
// (notWritten) naming the file and the reason.
Station saveStation(const Station& station, const std::filesystem::path& path,
                    TemporaryFileHook* hook = nullptr);

// Refuses to write over an input: throws Error (invalid, exit status 2) when
// writing `output` would replace one of `inputs`, the same file under any name
// (another spelling of its path, a hard or symbolic link), naming both. A
// program that reads `inputs` and writes `output` calls it before it writes
// anything. An output that does not exist yet replaces no input. Never fails
// otherwise.
void refuseOverwritingInput(const std::filesystem::path& output,
                            std::span<const std::filesystem::path> inputs);

// The text of `station`'s station file, as saveStation writes it (a classic
// model naming its parameter file's name). Never fails.
std::string stationFileText(const Station& station);

// Reads the parameter file at `path` (a first line, then twelve months of six
// numbers). Throws Error: notFound or unreadable when it cannot be read,
// invalid naming the first number that cannot be read.
MonthlyParams readParameterFile(const std::filesystem::path& path);

// Checks that `title` can be the first line of a parameter file: no line
// break and at most 99 characters. Throws Error (invalid) saying why not.
void checkParameterFileTitle(const std::string& title);

// Writes a classic model's months held, with its title and monthly totals, to
// the parameter file `path`, whole or not at all. Throws Error: invalid when
// the model holds no months or its title cannot be a first line, notWritten
// naming the file and the reason.
void saveParameterFile(const ClassicModel& model, const std::filesystem::path& path,
                       TemporaryFileHook* hook = nullptr);
// The same for `station`'s model; throws Error (invalid) for a model without a
// parameter file.
void saveParameterFile(const Station& station, const std::filesystem::path& path,
                       TemporaryFileHook* hook = nullptr);

}  // namespace rainseries
