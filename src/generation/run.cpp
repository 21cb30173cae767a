#include "rainseries/generation/run.h"

#include <string>

#include "rainseries/core/text.h"
#include "rainseries/generation/parameter_file.h"
#include "rainseries/generation/series_file.h"

namespace rainseries {

void writeSummary(std::ostream& out, int years, const std::array<int, 10>& counts,
                  const ClassTable& table, float totalSum) {
    const auto f = static_cast<float>(1.0 / years);
    const double fd = f;
    std::string text =
        "\nclass probabilities\n"
        "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = ";
    appendGeneral(text, static_cast<double>(totalSum) * fd, 4);
    text += '\n';
    out << text << std::flush;
    text.clear();
    for (const int count : counts) appendGeneral(text, static_cast<double>(count) * fd, 2, 6);
    text += "\tgenerated\n";
    out << text << std::flush;
    text.clear();
    for (const float share : table.shares) appendGeneral(text, static_cast<double>(share), 2, 6);
    text += "\tobserved\n";
    out << text << std::flush;
}

std::filesystem::path TextSeriesWriter::target(const Station& station, int index) const {
    const std::string name = seriesFileName(station.code, index);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool TextSeriesWriter::write(const Station& station, int index, const float* rows,
                             const std::vector<int>& order, std::string& reason) {
    return writeSeriesFile(target(station, index), rows, order, reason, hook_);
}

namespace {

enum class SeriesOutcome { written, skipped, failed, stalled };

// One series: its outcome, and the float sum of its accepted totals.
SeriesOutcome runOne(const RunRequest& request, int index, SeriesGenerator& generator,
                     SeriesWriter& writer, QuotaCounter& quotas, float& totalSum, FillResult& fill,
                     std::ostream& out, Diagnostics& diagnostics, ProgressObserver* observer) {
    const Station& station = request.station;
    const std::string paramsName = station.code + ".txt";
    const std::filesystem::path paramsPath =
        !request.paramsPath.empty() ? request.paramsPath
        : request.dir.empty()       ? std::filesystem::path(paramsName)
                                    : request.dir / paramsName;
    MonthParams months[12];
    std::string problem;
    switch (readMonthParams(paramsPath, months, problem)) {
        case ParamStatus::ok:
            break;
        case ParamStatus::notOpened:
            out << "File '" << paramsName << "' not found. No file opened!\n";
            return SeriesOutcome::skipped;
        case ParamStatus::malformed:
            diagnostics.error(problem);
            return SeriesOutcome::skipped;
    }

    const std::filesystem::path path = writer.target(station, index);
    out << "--------------------\nOutput is in file'" << path.filename().string() << "'.\n";
    out << "--------------------\nannual precipitation summary\n\n";

    quotas.reset();
    fill = generator.fill(months, station.scale, quotas, observer, index);
    if (fill.stalled) {
        diagnostics.error("station " + station.code + ": series " + std::to_string(index) +
                          " given up after " + std::to_string(fill.candidates) +
                          " candidate years, the last " + std::to_string(fill.rejectedInARow) +
                          " all rejected: the parameters do not reach the classes still open (" +
                          quotas.openClassesText() + "); no series file written");
        return SeriesOutcome::stalled;
    }
    totalSum = fill.totalSum;
    generator.shuffle();

    std::string reason;
    SeriesOutcome outcome = SeriesOutcome::written;
    if (!writer.write(station, index, generator.rows(), generator.order(), reason)) {
        diagnostics.error("series file '" + path.string() + "' not written: " + reason);
        outcome = SeriesOutcome::failed;
    }
    return outcome;
}

}  // namespace

int runSeries(const RunRequest& request, std::ostream& out, Diagnostics& diagnostics,
              ProgressObserver* observer) {
    // Without a series to make, the matrix is not needed: a run asked for no
    // series cannot fail for want of memory.
    if (request.series <= 0) return 0;
    SeriesGenerator generator(request.years, request.seed);
    if (!generator.reserveMatrix()) {
        const auto cells = static_cast<unsigned long long>(request.years) * kDaysPerYear;
        diagnostics.error("cannot reserve the daily matrix for " + std::to_string(request.years) +
                          " years (" + std::to_string(cells) + " values, " +
                          std::to_string(cells * sizeof(float)) + " bytes)");
        return 1;
    }
    // The class counts carry over to the summary of a series that is skipped
    // for want of its parameter file, whose mean is then 0.
    QuotaCounter quotas(request.station.classes, request.years);
    TextSeriesWriter textFiles(request.dir);
    SeriesWriter& writer = request.writer != nullptr ? *request.writer : textFiles;
    int status = 0;
    for (int i = 0; i < request.series; ++i) {
        float totalSum = 0.0f;
        FillResult fill;
        const SeriesOutcome outcome = runOne(request, request.firstIndex + i, generator, writer,
                                             quotas, totalSum, fill, out, diagnostics, observer);
        if (observer != nullptr)
            observer->seriesDone(request.firstIndex + i, fill.accepted, fill.candidates);
        if (outcome == SeriesOutcome::stalled) return 1;
        if (outcome != SeriesOutcome::written) status = 1;
        writeSummary(out, request.years, quotas.counts(), quotas.table(), totalSum);
    }
    return status;
}

}  // namespace rainseries
