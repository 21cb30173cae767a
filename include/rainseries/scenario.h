// Climate scenarios: a markov station changed by targets the user names
// (wetter or drier days, longer dry spells, heavier amounts, a wider spread of
// annual totals), solved and then verified on a simulation of its own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rainseries/check.h"
#include "rainseries/config.h"
#include "rainseries/models.h"
#include "rainseries/observers.h"
#include "rainseries/record.h"
#include "rainseries/station.h"

namespace rainseries {

// A change in percent of one statistic, the same for every month or one per
// month (January first). Not given: the statistic is held (or follows the
// others, see Scenario).
struct ScenarioChange {
    bool given = false;
    std::array<double, kMonths> percent{};
};

// What a scenario does with the station's class table: the changed model's own
// class shares (simulated), or no table. Kept as it is, a table would take
// back the change (its quotas select the years the base climate had).
enum class ScenarioClasses { shift, drop };

// A scenario file:
//
//   name = "drier-heavier"
//   [change]                 # percent, relative to the station; a number or 12
//   wet_days = -20           # share of wet days
//   wet_day_mean = 10        # mean wet-day amount
//   dry_spell = 0            # mean dry-spell length
//   p99 = 0                  # wet-day 99th percentile
//   year_cv = 0              # CV of annual totals (a number)
//   total = 0                # mean total (with at most one of wet_days / wet_day_mean)
//   [options]
//   classes = "shift"        # or "drop"
//   transient = false
//
// Statistics no target names: the wet-day share and the mean dry spell are
// held at the station's; the 99th percentile changes as the mean wet-day
// amount does (the amounts' shape is kept); the year factor is kept, so the CV
// of annual totals follows the other changes.
struct Scenario {
    std::string name;
    ScenarioChange wetDays, wetDayMean, drySpell, p99, total;
    bool yearCvGiven = false;
    double yearCvPercent = 0.0;
    ScenarioClasses classes = ScenarioClasses::shift;
    // A ramp: the station's own climate in a series' first year, the changed
    // one in its last, each year's parameters on the straight line between
    // (MarkovModel::transientEnd), the years kept in order, no class table.
    bool transient = false;
};

// Reads the scenario file at `path`. Throws Error: notFound or unreadable when
// it cannot be read; invalid naming the file, line, key and reason for text
// that is not TOML, an unknown key, a wrong type, a change of -100 % or less,
// or total with both wet_days and wet_day_mean.
// (A build without station files, RAINSERIES_STATION_FILES, throws Error
// saying so.)
Scenario loadScenario(const std::filesystem::path& path);
// The same for the text of a scenario file; `file` names it in messages.
Scenario parseScenarioText(std::string_view text, const std::filesystem::path& file);

// A grid of scenarios for a stress test: a CSV file with a header line of
// named columns, one scenario per line. The column `name` (required) names
// each scenario and the station file it makes, so it is a station code (1 to
// 32 letters, digits, '-' or '_'), unique in the grid; the columns wet_days,
// wet_day_mean, dry_spell, p99, year_cv and total are changes in percent for
// every month (an empty cell: not named), `classes` "shift" or "drop". Throws
// Error: notFound or unreadable when the file cannot be read; invalid naming
// the file, line, column and reason for an unknown column, a cell that is not
// a number, a name that cannot be a code or comes twice, or no line at all.
std::vector<Scenario> loadScenarioGrid(const std::filesystem::path& path);
std::vector<Scenario> parseScenarioGrid(std::string_view text, const std::filesystem::path& file);

struct ScenarioOptions {
    long years = 20000;       // simulated years of each solving round, and of each verifying sample
    std::uint64_t seed = 1;   // the solving sample's seed; the verifying sample's is seed + 1
    // The changed station's code and name; empty: the station's own, and its
    // name with the scenario's.
    std::string code{};
    std::string name{};
    // Asked now and then whether to stop (may be null): a yes ends with
    // Error (stopped).
    RunObserver* observer = nullptr;
};

// One statistic of one month (or the year) in the verification.
struct ScenarioRow {
    std::string statistic;  // "wet-day share", "mean dry spell", ... (as the report prints)
    int month = -1;         // 0 ... 11; -1 for the year
    double base = 0.0;      // the station's value on the verifying sample
    double target = 0.0;    // what the scenario asks (the base for a held statistic)
    double reached = 0.0;   // the changed station's value on the same sample
    double spread = 0.0;    // the sampling standard error of reached - target
    bool targeted = true;   // false for a statistic that only follows the others
    bool met = true;        // within 2 % of the target, or within 3 standard errors
};

struct ScenarioResult {
    Station station;                // the changed station
    std::vector<ScenarioRow> rows;  // every month of every statistic, then the year
    bool met = true;                // every targeted row met
    // Months (0 ... 11) whose dry spell no target named and which could not be
    // held: the change of wet days went to their dry spells, since holding
    // them would have needed a chance of rain after a wet day below 0.
    std::vector<int> drySpellsFollow;
    std::string report;             // the table, for people
};

// Changes `base` (a markov station) as `scenario` asks: the chances of rain in
// closed form, then every lever corrected by rounds of simulation (the last
// ones averaged); then verifies on a second sample. A transient scenario's
// station keeps `base`'s model for a series' first year and the changed one,
// so verified, as its transientEnd (no class table). Throws Error (invalid)
// naming the month and reason for a target that cannot be met (a chance
// outside [0, 1], a wet-day share of 1 or more, amounts that cannot take the
// shape asked for) before any simulation, and for a classic station.
ScenarioResult applyScenario(const Station& base, const Scenario& scenario,
                             const ScenarioOptions& options = {});

// Checks series made from a changed station against `base` changed by
// `scenario`: the scenario is solved as applyScenario solves it (which months
// hold their dry spells), `base` simulated for options.years years (seed
// options.seed + 1), and the series' statistics (the files, then the arrays,
// read one after another as one series) set against the targets, with the
// same spreads and verdicts. Throws Error as applyScenario does, notFound
// or invalid naming a series file that cannot be read, and invalid for a
// transient scenario (its series change from year to year).
ScenarioResult checkScenario(const CheckSeries& series, const Station& base,
                             const Scenario& scenario, const ScenarioOptions& options = {});

// The change between two daily records of the same place, e.g. a climate
// model's historical and future runs at a station's grid cell: the markov
// model fitted to each, each fit simulated (the same years and seed), and the
// change of every statistic a scenario names (per month the wet-day share, the
// mean dry spell, the mean wet-day amount and its 99th percentile; the CV of
// annual totals) as a scenario of change factors. Two identical records give
// a scenario of no change. Throws Error as fit() does (naming the record), and
// invalid when a change leaves the scenario's range (-100 % or less, more than
// 1000 %), naming the month.
struct DeltaOptions {
    double threshold = 0.1;   // a day is wet when its amount is at least this, mm
    long years = 20000;       // simulated years of each fit
    std::uint64_t seed = 1;
    std::filesystem::path historicalFile{}, futureFile{};  // name the records in messages
    RunObserver* observer = nullptr;  // asked now and then whether to stop (may be null)
};
Scenario deltaScenario(const DailyRecord& historical, const DailyRecord& future,
                       const DeltaOptions& options = {});

}  // namespace rainseries
