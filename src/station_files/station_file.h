// Station files: one station of the user's own, described completely in a
// small TOML file, so that it can be generated from as a catalogue station is.
//
//   code = "GrandJ"                    # names the series files: GrandJ_0_rain.txt
//   name = "Grand Junction, Colorado"
//   scale = 1.0                        # optional, default 1
//   classes = [0, 0.339, 0.562, 0.098, 0, 0, 0, 0, 0, 0]   # optional; absent: no check
//   quota = "stratified"               # optional: how the classes take years (QuotaRule):
//                                      # "capped" (default, the catalogue's) or "stratified"
//   params = "GrandJ.txt"              # monthly parameter file, relative to this file
//   source = "fitted from daily observations"             # optional, free text
//   model = "classic"                  # optional; the daily model: "classic" or "markov"
//
// model = "markov" (generation/markov_model.h) takes its parameters from a
// [markov] table instead of a parameter file (`params` is then not needed):
//
//   [markov]
//   family = "gamma"            # or "mixture": the amounts above the threshold
//   tail = "gpd"                # optional: a generalized Pareto upper tail (default "none")
//   threshold = 0.1             # wet-day threshold, mm (optional, default 0.1)
//   order = 2                   # optional: order of the chain, 1 (default) or 2
//   year_cv = 0.2               # CV of the year factor (0: none)
//   year_rho = 0.3              # optional: lag-1 correlation of its log (0 ... 0.99, default
//                               # 0); above 0 a series keeps its years in order, and the
//                               # station may have no class table
//   month_sd = 0.3              # optional: SD of the log month factor (default 0: none)
//   month_rho = 0.3             # optional: its correlation from month to month (0 ... 0.99)
//   p_wet_dry = [12 numbers]    # P(wet | dry day before), by month
//   p_wet_wet = [12 numbers]    # P(wet | wet day before)
//   p_wet_dry_dry = [...], p_wet_dry_wet = [...], p_wet_wet_dry = [...], p_wet_wet_wet = [...]
//                               # order 2 only: P(wet | the day before, the day before
//                               # that), read from the day backwards
//   shape = [...], scale = [...]                # gamma: shape, scale (mm)
//   weight = [...], mean1 = [...], mean2 = [...] # mixture: first component's chance, means (mm)
//   tail_shape = 0.1, tail_from = [...], tail_scale = [...]
//                               # tail "gpd" only: a variate above tail_from (mm above the
//                               # threshold) is tail_from plus a generalized Pareto excess
//   limit = [12 numbers]        # optional: largest amount, mm; 0: none
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/diagnostics.h"
#include "core/problem.h"
#include "generation/markov_model.h"
#include "generation/stations.h"
#include "rainseries/rainseries.h"

namespace rainseries {

// The keys a station file may have, in the order stationFileText writes them.
inline constexpr std::string_view kStationFileKeys[] = {
    "code",          "name",     "scale",     "classes",   "quota",       "latitude",
    "longitude",     "elevation", "params",   "source",    "model",       "markov",
    "transient_end", "temperature", "radiation"};

// What a station file describes.
struct StationFile {
    // Number 0 and no description; its model a ClassicModel whose parameter
    // file is `params` with the station file's folder prepended (months not
    // read), or the MarkovModel of the [markov] table.
    Station station;
    int paramsLine = 0;  // line of the `params` key, for messages
};

// A station file that cannot be used: the file, the line (0 when the problem
// concerns the whole file, such as a missing key), the key (empty when none)
// and the reason. what() is the whole message: "station file '<file>', line
// <line>, key '<key>': <reason>", the parts without a value left out.
// An Error of kind invalid, or notFound or unreadable for a file that cannot
// be read.
class StationFileError : public Error {
  public:
    StationFileError(const std::filesystem::path& file, int line, const std::string& key,
                     const std::string& reason, ErrorKind kind = ErrorKind::invalid);
    const std::filesystem::path& file() const { return file_; }
    int line() const { return static_cast<int>(problem().line); }
    const std::string& key() const { return problem().key; }
    const std::string& reason() const { return problem().reason; }

  private:
    std::filesystem::path file_;
};

// Parses the text of a station file; `file` names it in messages and its folder
// anchors `params`. Does not look at the file system. Returns the station file;
// throws StationFileError on the first problem (not TOML, an unknown key, a
// missing key, a wrong type or a value out of range). A class table whose
// shares sum to less than 0.98 or more than 1.02 is reported to `warnings`.
StationFile parseStationText(std::string_view text, const std::filesystem::path& file,
                             Diagnostics& warnings);

// Reads and parses the station file at `file` (see parseStationText) and checks
// that its parameter file exists (a classic model). Throws StationFileError when the file cannot
// be read, does not parse, or names a parameter file that is not there.
StationFile readStationFile(const std::filesystem::path& file, Diagnostics& warnings);

// The text of a station file for `station` whose parameter file is
// `paramsName` (as written, relative to the station file). Numbers are written
// in the shortest form that reads back to the same float; a table that checks
// nothing is left out. Reading the text back gives the same code, name, scale
// factor, class table and source. Never fails.
std::string stationFileText(const Station& station, std::string_view paramsName);

// The text of a station file of the markov model with `params`: model =
// "markov" and a [markov] table, numbers in the shortest form that reads back
// to the same value. Reading it back gives the same station and parameters.
// Never fails.
std::string stationFileText(const Station& station, const MarkovModel& params);

// stationFileText(const Station&), of either model: rainseries/rainseries.h.

}  // namespace rainseries
