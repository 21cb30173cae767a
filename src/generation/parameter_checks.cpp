#include "generation/parameter_checks.h"

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "generation/annual_total_tail.h"
#include "core/random.h"
#include "generation/classic_model.h"

namespace rainseries {

int warnImplausibleParams(const MonthlyParams& months, const std::filesystem::path& file,
                          Diagnostics& warnings) {
    int count = 0;
    const auto warn = [&](int m, const char* field, float value, const char* why) {
        warnings.warning("parameter file " + quoted(file.string(), 200) + ", " + kMonthNames[m] +
                         ", " + field + " " + formatGeneral(value, 6) + ": " + why);
        ++count;
    };
    for (int m = 0; m < 12; ++m) {
        const MonthParams& p = months[static_cast<std::size_t>(m)];
        if (!(p.pWet >= 0.0f && p.pWet <= 1.0f))
            warn(m, "pWet", p.pWet, "a probability lies from 0 to 1");
        if (!(p.rainMax > 0.0f))
            warn(m, "rainMax", p.rainMax, "not above 0, so no wet day can have rain");
        if (!(p.rateMean >= 0.0f))
            warn(m, "rateMean", p.rateMean,
                 "the normal distribution of the rate puts more than half its mass below 0");
    }
    return count;
}

double shareOfYearsBeyondClasses(const MonthlyParams& months, float scale, int samples,
                                 std::uint64_t seed) {
    if (samples <= 0) return 0.0;
    RandomStream stream;
    stream.seed(seed);
    std::vector<float> row(kDaysPerYear);
    int beyond = 0;
    for (int i = 0; i < samples; ++i) {
        if (generateYear(months, scale, row.data(), stream) >= 1000.0f) ++beyond;
    }
    return static_cast<double>(beyond) / samples;
}

double warnYearsBeyondClasses(const MonthlyParams& months, float scale, std::string_view code,
                              const std::filesystem::path& file, Diagnostics& warnings) {
    // Computed from the parameters where it can be: a fraction of a
    // millisecond against some 17 ms for the simulated years, which every run
    // would otherwise spend before its first series.
    const std::optional<double> computed = shareOfYearsAtLeast(months, scale, 1000.0);
    const double share = computed ? *computed
                                  : shareOfYearsBeyondClasses(months, scale, kBeyondSamples, 1);
    if (share > kBeyondWarning) {
        std::string message = code.empty() ? "" : "station " + std::string(code) + ": ";
        message += "the model sends " + formatGeneral(100.0 * share, 3) +
                   "% of years to 1000 mm or more, which no class holds and the generator never "
                   "accepts; the series' mean annual totals will be lower than the model's "
                   "(parameter file " + quoted(file.string(), 200) + ")";
        warnings.warning(message);
    }
    return share;
}

}  // namespace rainseries
