// The loop over series and the summary printed after each series.
#pragma once

#include <filesystem>
#include <ostream>

namespace rainseries {

// Writes the summary of the current series: the mean annual precipitation and
// the generated and observed class shares. Reads years, MAP, the class counters
// and pDStation.
void printSummary(std::ostream& out);

// Reserves the daily matrix (only when copies > 0), sets seriesYears to
// 0 ... years-1 and produces
// `copies` series of station pStation, each followed by its summary. Parameter
// and series files live in `dir` (the working folder when empty). Returns the
// exit status: 0 when every series file was written, 1 when a series was skipped
// or failed or the matrix could not be reserved.
int runSeriesLoop(const std::filesystem::path& dir = {});

}  // namespace rainseries
