#include "generation/daily_model.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/calendar.h"
#include "generation/classic_model.h"
#include "generation/markov_limits.h"
#include "generation/markov_model.h"
#include "generation/parameter_checks.h"
#include "weather/residual_growth.h"

namespace rainseries {

namespace {

// Candidate years of each model, one after another from one stream.
struct Sample {
    float scale;
    std::size_t years;
    std::uint64_t seed;
    const std::function<bool(const float*)>& enough;

    template <class YearModel>
    std::vector<float> sample(YearModel&& year) const {
        RandomStream st(seed);
        // Grown year by year when `enough` may end the sample early (often
        // after its first year), so that no untouched years are allocated.
        std::vector<float> generated;
        if (!enough) generated.reserve(years * kDaysPerYear);
        for (std::size_t y = 0; y < years; ++y) {
            generated.resize((y + 1) * kDaysPerYear);
            float* row = generated.data() + y * kDaysPerYear;
            year(row, st);
            if (enough && enough(row)) break;
        }
        return generated;
    }
    std::vector<float> operator()(const ClassicModel& m) const {
        return sample([&](float* row, RandomStream& st) {
            generateYear(*m.months, scale, row, st);
        });
    }
    std::vector<float> operator()(const MarkovModel& m) const {
        MarkovCarry carry;
        int year = 0;
        return sample([&](float* row, RandomStream& st) {
            generateMarkovYear(transientYear(m, year++, static_cast<int>(years)), scale, row, st,
                               carry);
        });
    }
};

}  // namespace

const char* modelName(const DailyModel& model) {
    struct Name {
        const char* operator()(const ClassicModel& /*model*/) const { return "classic"; }
        const char* operator()(const MarkovModel& /*model*/) const { return "markov"; }
    };
    return std::visit(Name{}, model);
}

namespace {

// Every alternative of DailyModel, each with its defaults, in its order.
template <std::size_t... Index>
std::array<DailyModel, sizeof...(Index)> everyModel(std::index_sequence<Index...> /*order*/) {
    return {DailyModel(std::in_place_index<Index>)...};
}

std::array<DailyModel, std::variant_size_v<DailyModel>> everyModel() {
    return everyModel(std::make_index_sequence<std::variant_size_v<DailyModel>>());
}

}  // namespace

std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    for (const DailyModel& model : everyModel()) names.emplace_back(modelName(model));
    return names;
}

std::optional<DailyModel> modelFromName(std::string_view name) {
    for (const DailyModel& model : everyModel())
        if (modelName(model) == name) return model;
    return std::nullopt;
}

ParamStatus loadParameters(DailyModel& model, std::string& problem) {
    struct Load {
        std::string& problem;
        ParamStatus operator()(ClassicModel& m) const {
            if (m.months) return ParamStatus::ok;
            MonthlyParams months{};
            const ParamStatus status = readMonthParams(m.paramsFile, months, problem);
            if (status == ParamStatus::ok) m.months = months;
            return status;
        }
        ParamStatus operator()(MarkovModel& /*model*/) const { return ParamStatus::ok; }
    };
    return std::visit(Load{problem}, model);
}

std::filesystem::path parameterFileToRead(const DailyModel& model) {
    const auto* classic = std::get_if<ClassicModel>(&model);
    return classic != nullptr && !classic->months ? classic->paramsFile : std::filesystem::path();
}

bool holdsParameters(const DailyModel& model) {
    struct Holds {
        bool operator()(const ClassicModel& m) const { return m.months.has_value(); }
        bool operator()(const MarkovModel& /*model*/) const { return true; }
    };
    return std::visit(Holds{}, model);
}

std::filesystem::path parameterFile(const DailyModel& model) {
    const auto* classic = std::get_if<ClassicModel>(&model);
    return classic != nullptr ? classic->paramsFile : std::filesystem::path();
}

bool keepsYearOrder(const DailyModel& model) {
    struct Keeps {
        bool operator()(const ClassicModel& /*model*/) const { return false; }
        bool operator()(const MarkovModel& m) const {
            return (m.yearCv > 0.0 && m.yearRho > 0.0) || m.transientEnd.has_value();
        }
    };
    return std::visit(Keeps{}, model);
}

std::string whyNotRunnable(const Station& station) {
    if (const auto* markov = std::get_if<MarkovModel>(&station.model)) {
        std::string unreachable = unreachableLimit(*markov);
        if (!unreachable.empty()) return unreachable;
    }
    if (!keepsYearOrder(station.model)) return {};
    // Years kept in order: by a transient model, or by correlated years.
    const auto* markov = std::get_if<MarkovModel>(&station.model);
    const bool transient = markov != nullptr && markov->transientEnd;
    const std::string cause =
        std::string(transient ? "a transient model changes year by year, so a series keeps its "
                                "years in the order they were generated"
                              : "year_rho above 0 makes dry and wet years follow one another, "
                                "so a series keeps its years in the order they were generated");
    if (!station.classes.checksNothing())
        return cause +
               "; a class table takes years by rejecting candidates, which would break that "
               "order" +
               (transient ? " and undo the change: give the station no class table"
                          : ": give the station no class table, or year_rho = 0");
    if (station.quota != QuotaRule::stratified)
        return cause +
               "; the capped quota rule rejects years of 1000 mm or more even without a class "
               "table, which would break that order: write quota = \"stratified\" (every year "
               "taken)" +
               (transient ? "" : ", or year_rho = 0");
    return {};
}

std::vector<float> candidateYears(const DailyModel& model, float scale, long years,
                                  std::uint64_t seed, const std::function<bool(const float*)>& enough) {
    return std::visit(Sample{scale, static_cast<std::size_t>(years < 0 ? 0 : years), seed, enough},
                      model);
}

void warnAboutParameters(const Station& station, const std::filesystem::path& fileName,
                         Diagnostics& warnings) {
    struct Warn {
        const Station& station;
        const std::filesystem::path& fileName;
        Diagnostics& warnings;
        void operator()(const ClassicModel& m) const {
            MonthlyParams months{};
            if (m.months) {
                months = *m.months;
            } else {
                std::string problem;
                if (readMonthParams(m.paramsFile, months, problem) != ParamStatus::ok) return;
            }
            warnImplausibleParams(months, fileName, warnings);
            warnYearsBeyondClasses(months, station.scale, station.code, fileName, warnings);
        }
        void operator()(const MarkovModel& /*model*/) const {}
    };
    std::visit(Warn{station, fileName, warnings}, station.model);
    if (station.weather) {
        const std::string growth = residualGrowth(*station.weather);
        if (!growth.empty())
            warnings.warning("station " + station.code +
                             ": the weather's residuals grow from day to day " + growth +
                             ": its generated temperatures and radiation run far beyond any "
                             "record's; fit the station again");
    }
}

}  // namespace rainseries
