#include "checking/observed_comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/calendar.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Mean, SD, 5th and 95th percentile of the finite values.
ObservedRow spread(std::vector<double> x) {
    ObservedRow row;
    x.erase(std::remove_if(x.begin(), x.end(), [](double v) { return !std::isfinite(v); }),
            x.end());
    row.blocks = static_cast<long>(x.size());
    if (x.empty()) {
        row.mean = row.sd = row.low = row.high = kNaN;
        return row;
    }
    std::sort(x.begin(), x.end());
    double sum = 0.0;
    for (double v : x) sum += v;
    row.mean = sum / static_cast<double>(x.size());
    double sq = 0.0;
    for (double v : x) sq += (v - row.mean) * (v - row.mean);
    row.sd = x.size() > 1 ? std::sqrt(sq / static_cast<double>(x.size() - 1)) : kNaN;
    row.low = quantileSorted(x, 0.05);
    row.high = quantileSorted(x, 0.95);
    return row;
}

ObservedBand bandOverBlocks(const std::vector<std::vector<double>>& perBlock) {
    ObservedBand band;
    if (perBlock.empty()) return band;
    const std::size_t n = perBlock.front().size();
    std::vector<double> column(perBlock.size());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t b = 0; b < perBlock.size(); ++b) column[b] = perBlock[b][i];
        std::sort(column.begin(), column.end());
        band.low.push_back(quantileSorted(column, 0.05));
        band.mid.push_back(quantileSorted(column, 0.5));
        band.high.push_back(quantileSorted(column, 0.95));
    }
    return band;
}

}  // namespace

ObservedRow observedRow(double observed, std::vector<double> overBlocks) {
    ObservedRow row = spread(std::move(overBlocks));
    row.observed = observed;
    row.z = kNaN;
    if (std::isfinite(row.observed) && row.blocks >= 2 && !std::isnan(row.sd)) {
        if (row.sd > 0.0)
            row.z = (row.observed - row.mean) / row.sd;
        else
            row.z = row.observed == row.mean ? 0.0
                    : row.observed > row.mean ? std::numeric_limits<double>::infinity()
                                              : -std::numeric_limits<double>::infinity();
    }
    row.verdict = observedVerdict(row.z);
    return row;
}

std::vector<bool> blockSeriesStarts(const std::vector<long>& seriesYears, std::size_t block,
                                    std::size_t years) {
    std::vector<bool> starts(years, false);
    const std::size_t from = block * years;
    std::size_t at = 0;
    for (const long n : seriesYears) {
        if (at >= from && at < from + years) starts[at - from] = true;
        at += static_cast<std::size_t>(std::max(0L, n));
    }
    return starts;
}

ObservedVerdict observedVerdict(double z) {
    if (std::isnan(z)) return ObservedVerdict::none;
    const double a = std::fabs(z);
    return a < 2.0 ? ObservedVerdict::ok : a < 3.0 ? ObservedVerdict::weak : ObservedVerdict::off;
}

bool compareWithObserved(const DailyRecord& record, const std::vector<float>& generated,
                         double threshold, ObservedComparison& out, std::string& problem,
                         const std::vector<long>& seriesYears) {
    out = ObservedComparison{};
    out.threshold = threshold;
    const std::size_t years = record.yearCount();
    constexpr auto kDays = static_cast<std::size_t>(kDaysPerYear);
    if (years == 0 || record.values.size() != years * kDays) {
        problem = "the record holds no year";
        return false;
    }
    long missing = 0;
    for (double v : record.values)
        if (std::isnan(v)) ++missing;
    if (missing == static_cast<long>(record.values.size())) {
        problem = "the record holds no observed day";
        return false;
    }
    out.recordYears = static_cast<long>(years);
    out.missingDays = missing;
    out.generatedYears = static_cast<long>(generated.size() / kDays);
    out.blocks = out.generatedYears / out.recordYears;
    out.unusedYears = out.generatedYears - out.blocks * out.recordYears;
    if (out.blocks < 2) {
        problem = std::to_string(out.generatedYears) + " generated years make " +
                  std::to_string(out.blocks) + " block(s) of the record's " +
                  std::to_string(out.recordYears) + " years; at least 2 are needed";
        return false;
    }

    // The season from the record's monthly totals (whatever the threshold).
    const SampleStatistics first = sampleStatistics(record.values.data(), years, threshold, 0);
    std::array<double, 12> monthly{};
    for (std::size_t m = 0; m < 12; ++m) {
        const double t = first.value[kObsMonthTotal + m];
        monthly[m] = std::isnan(t) ? 0.0 : t;
    }
    out.seasonStart = wettestSeasonStart(monthly);
    const SampleStatistics observed =
        sampleStatistics(record.values.data(), years, threshold, out.seasonStart);
    out.completeYears = static_cast<long>(observed.sortedTotals.size());

    const auto blockCount = static_cast<std::size_t>(out.blocks);
    std::vector<std::array<double, kObsStatistics>> values(blockCount);
    std::vector<std::array<std::array<double, kSpellBins>, 2>> shares(blockCount);
    std::vector<std::vector<double>> totals(blockCount), maxima(blockCount);
    std::vector<double> block(years * kDays);
    for (std::size_t b = 0; b < blockCount; ++b) {
        const std::vector<bool> blockStarts = blockSeriesStarts(seriesYears, b, years);
        const float* source = generated.data() + b * years * kDays;
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = std::isnan(record.values[i]) ? kNaN : static_cast<double>(source[i]);
        SampleStatistics s =
            sampleStatistics(block.data(), years, threshold, out.seasonStart, blockStarts);
        values[b] = s.value;
        shares[b] = s.spellShare;
        totals[b] = std::move(s.sortedTotals);
        maxima[b] = std::move(s.sortedMaxima);
    }

    const auto& info = observedStatistics();
    std::vector<double> column(blockCount);
    for (std::size_t i = 0; i < kObsStatistics; ++i) {
        for (std::size_t b = 0; b < blockCount; ++b) column[b] = values[b][i];
        const ObservedRow row = observedRow(observed.value[i], column);
        if (row.verdict == ObservedVerdict::off) out.offList.push_back(info[i].name);
        if (row.verdict == ObservedVerdict::weak) out.weakList.push_back(info[i].name);
        out.rows[i] = row;
    }

    out.spellShare = observed.spellShare;
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t bin = 0; bin < static_cast<std::size_t>(kSpellBins); ++bin) {
            for (std::size_t b = 0; b < blockCount; ++b) column[b] = shares[b][k][bin];
            const ObservedRow r = spread(column);
            out.spellShareMean[k][bin] = r.mean;
            out.spellShareLow[k][bin] = r.low;
            out.spellShareHigh[k][bin] = r.high;
        }
    out.observedTotals = observed.sortedTotals;
    out.observedMaxima = observed.sortedMaxima;
    out.generatedTotals = bandOverBlocks(totals);
    out.generatedMaxima = bandOverBlocks(maxima);
    return true;
}

}  // namespace rainseries
