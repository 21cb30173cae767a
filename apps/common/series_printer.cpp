/*
 * Turns the events of a run into console text, passing progress on to an optional second observer
 * and problems to the diagnostics. An announcement and its summary also bracket the time in which
 * an interrupt names the series as unwritten.
 */
#include "common/series_printer.h"

#include "core/text.h"

namespace rainseries::tools {

std::string summaryText(int years, const std::array<int, kClassCount>& counts,
                        const ClassTable& table, float totalSum) {
    // Rounded to float before being widened again, so the products carry the float's rounding: 6
    // of 30 years gives about 0.2, not exactly 6.0 / 30.
    const auto f = static_cast<float>(1.0 / years);
    const double fd = f;
    std::string text =
        "\nclass probabilities\n"
        "  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000| MAP = ";
    appendGeneral(text, static_cast<double>(totalSum) * fd, 4);
    text += '\n';
    for (const int count : counts) appendGeneral(text, static_cast<double>(count) * fd, 2, 6);
    text += "\tgenerated\n";
    for (const float share : table.shares) appendGeneral(text, static_cast<double>(share), 2, 6);
    text += "\tobserved\n";
    return text;
}

void SeriesPrinter::seriesProgress(int index, int accepted, std::uint64_t candidates) {
    if (progress_ != nullptr) progress_->seriesProgress(index, accepted, candidates);
}

void SeriesPrinter::seriesDone(int index, int accepted, std::uint64_t candidates) {
    if (progress_ != nullptr) progress_->seriesDone(index, accepted, candidates);
}

bool SeriesPrinter::stopRequested() {
    return progress_ != nullptr && progress_->stopRequested();
}

void SeriesPrinter::stationStarted(const Station& station) {
    // Only the address is kept, so the station must outlive its last summary; until the first call
    // the constructor's station serves.
    station_ = &station;
    if (progress_ != nullptr) progress_->stationStarted(station);
    out_ << "====================\nstation " << station.code << ": " << station.name << '\n';
}

void SeriesPrinter::seriesAnnounced(int /*index*/, const std::filesystem::path& target) {
    // Registered before the text is printed, so an interrupt during the output already names this
    // file.
    if (interrupts_ != nullptr) interrupts_->announced(target);
    out_ << "--------------------\nOutput is in file'" << target.filename().string() << "'.\n";
    out_ << "--------------------\nannual precipitation summary\n\n";
}

void SeriesPrinter::parametersNotFound(int /*index*/, const std::filesystem::path& file) {
    out_ << "File '" << file.filename().string() << "' not found. No file opened!\n";
}

void SeriesPrinter::seriesSummarised(const SeriesSummary& summary) {
    // Settled before printing, so a signal while the summary is written, such as a closed pipe, no
    // longer reports the series as unwritten.
    if (interrupts_ != nullptr) interrupts_->settled();
    out_ << summaryText(summary.years, summary.classCounts, station_->classes, summary.totalSum)
         << std::flush;
}

void SeriesPrinter::warning(std::string_view message) { diagnostics_.warning(message); }

void SeriesPrinter::error(const Error& error) { diagnostics_.error(error.what()); }

}  // namespace rainseries::tools
