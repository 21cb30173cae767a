// What the interactive program and rainseries-batch print of a run: each
// series' announcement, the note on a parameter file not found, and the
// summary of the generated against the observed class shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "common/interrupts.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {

// The text of the summary of a series of `years` years: the mean annual
// precipitation (`totalSum` / years), the generated class shares (`counts` /
// years) and the table's shares, each product formed in double from the float
// 1 / years. Never fails.
std::string summaryText(int years, const std::array<int, kClassCount>& counts,
                        const ClassTable& table, float totalSum);

// Prints a run's events of `station` on `out` and its problems on
// `diagnostics`; hands progress (and the question whether to stop) on to
// `progress` when it is not null, and tells `interrupts` (when not null) of
// each series announced and settled, so that an interrupt names the one left
// unwritten.
class SeriesPrinter : public RunObserver {
  public:
    SeriesPrinter(const Station& station, std::ostream& out, Diagnostics& diagnostics,
                  RunObserver* progress = nullptr, InterruptCleanup* interrupts = nullptr)
        : station_(&station), out_(out), diagnostics_(diagnostics), progress_(progress),
          interrupts_(interrupts) {}

    void seriesProgress(int index, int accepted, std::uint64_t candidates) override;
    void seriesDone(int index, int accepted, std::uint64_t candidates) override;
    bool stopRequested() override;
    // Prints "station CODE: NAME" and summarises the series that follow
    // against its class table.
    void stationStarted(const Station& station) override;
    void seriesAnnounced(int index, const std::filesystem::path& target) override;
    void parametersNotFound(int index, const std::filesystem::path& file) override;
    void seriesSummarised(const SeriesSummary& summary) override;
    void warning(std::string_view message) override;
    void error(const Error& error) override;

  private:
    const Station* station_;
    std::ostream& out_;
    Diagnostics& diagnostics_;
    RunObserver* progress_;
    InterruptCleanup* interrupts_;
};

}  // namespace rainseries::tools
