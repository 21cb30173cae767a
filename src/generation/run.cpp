#include "rainseries/generation/run.h"

#include <charconv>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>

#include "rainseries/generation/year_model.h"
#include "rainseries/core/text.h"
#include "rainseries/generation/run_state.h"
#include "rainseries/generation/series_file.h"

namespace rainseries {

namespace {

// Appends `v` in general notation with `precision` significant digits,
// right-aligned in a field of at least `width` characters.
void putGeneral(std::ostream& out, double v, int precision, int width = 0) {
    char buf[64];
    const char* end =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision).ptr;
    for (auto n = end - buf; n < width; ++n) out.put(' ');
    out.write(buf, end - buf);
}

}  // namespace

void printSummary(std::ostream& out) {
    const auto f = static_cast<float>(1.0 / years);
    const double fd = f;
    out << "\nclass probabilities\n"
        << "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = ";
    putGeneral(out, static_cast<double>(MAP) * fd, 4);
    out << '\n' << std::flush;
    for (int* counter : classCounters) putGeneral(out, static_cast<double>(*counter) * fd, 2, 6);
    out << "\tgenerated\n" << std::flush;
    for (int c = 0; c < 10; ++c) putGeneral(out, static_cast<double>(pDStation[c]), 2, 6);
    out << "\tobserved\n" << std::flush;
}

int runSeriesLoop(const std::filesystem::path& dir) {
    // Without a series to make, the matrix is not needed: a run asked for no
    // series cannot fail for want of memory.
    if (copies <= 0) return 0;
    const auto cells = static_cast<unsigned long long>(years) * kDaysPerYear;
    std::unique_ptr<float[]> dailyRain;
    if (cells <= std::numeric_limits<std::size_t>::max() / sizeof(float))
        dailyRain.reset(new (std::nothrow) float[static_cast<std::size_t>(cells)]);
    if (!dailyRain) {
        reportError("cannot reserve the daily matrix for " + std::to_string(years) + " years (" +
                    std::to_string(cells) + " values, " + std::to_string(cells * sizeof(float)) +
                    " bytes)");
        return 1;
    }
    seriesYears.resize(static_cast<std::size_t>(years));
    std::iota(seriesYears.begin(), seriesYears.end(), 0);

    int status = 0;
    for (int i = 0; i < copies; ++i) {
        MAP = 0.0f;
        const SeriesOutcome outcome = generateRain(pStation, years, i, dailyRain.get(), dir);
        if (outcome == SeriesOutcome::stalled) return 1;
        if (outcome != SeriesOutcome::written) status = 1;
        printSummary(std::cout);
    }
    return status;
}

}  // namespace rainseries
