#include "output/netcdf_series_writer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>
#include <variant>

#include "core/files.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "formats/parameter_file.h"
#include "station_files/station_file.h"
#include "weather/weather_generator.h"

namespace rainseries {

namespace {

// Years written at a time, and the years of a chunk of pr: a long series is
// written in slabs, so that it takes little memory beside its matrix.
constexpr std::size_t kYearsPerSlab = 1000;

// The system's reasons that the NetCDF library reports as its own errors
// (an HDF error on a full disk, say).
bool systemReason(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO ||
           error == EROFS;
}

// Turns a NetCDF status into a reason, the system's when it has one; true
// when it is NC_NOERR. Callers clear errno before the calls they check.
bool ok(int status, const char* what, std::string& reason) {
    if (status == NC_NOERR) return true;
    const int error = errno;
    reason = std::string(what) + ": " +
             (systemReason(error) ? std::strerror(error) : nc_strerror(status));
    return false;
}

bool putText(int ncid, int var, const char* name, const std::string& value, std::string& reason) {
    return ok(nc_put_att_text(ncid, var, name, value.size(), value.c_str()), name, reason);
}

bool putFloats(int ncid, int var, const char* name, const float* values, std::size_t n,
               std::string& reason) {
    return ok(nc_put_att_float(ncid, var, name, NC_FLOAT, n, values), name, reason);
}

bool putDoubles(int ncid, int var, const char* name, const double* values, std::size_t n,
                std::string& reason) {
    return ok(nc_put_att_double(ncid, var, name, NC_DOUBLE, n, values), name, reason);
}

// The model's description and parameters, as global attributes: one writer
// per model.
struct ModelAttributes {
    int ncid;
    std::string& reason;

    bool operator()(const ClassicModel& model) const {
        const int g = NC_GLOBAL;
        if (!putText(ncid, g, "model",
                     "rainseries daily model: each day of a month is wet with probability p_wet; "
                     "a wet day's amount is exponential with a rate drawn from a normal "
                     "distribution (rate_mean, rate_sd per mm), bounded by rain_max mm and "
                     "multiplied by the station's scale factor; years are accepted by the "
                     "station's class table",
                     reason))
            return false;
        // The parameters when they are held or can be read; a file that cannot
        // be read is reported by the run itself.
        MonthlyParams months{};
        if (model.months) {
            months = *model.months;
        } else {
            std::string problem;
            if (readMonthParams(model.paramsFile, months, problem) != ParamStatus::ok) return true;
        }
        std::array<float, 12> pWet{}, rateMean{}, rateSd{}, rainMax{};
        for (std::size_t m = 0; m < 12; ++m) {
            pWet[m] = months[m].pWet;
            rateMean[m] = months[m].rateMean;
            rateSd[m] = months[m].rateSd;
            rainMax[m] = months[m].rainMax;
        }
        return putFloats(ncid, g, "model_p_wet", pWet.data(), 12, reason) &&
               putFloats(ncid, g, "model_rate_mean", rateMean.data(), 12, reason) &&
               putFloats(ncid, g, "model_rate_sd", rateSd.data(), 12, reason) &&
               putFloats(ncid, g, "model_rain_max", rainMax.data(), 12, reason);
    }

    bool operator()(const MarkovModel& model) const {
        const int g = NC_GLOBAL;
        const bool gamma = model.family == AmountFamily::gamma;
        const bool tail = model.tail == AmountTail::generalizedPareto;
        std::array<float, 12> pWetDry{}, pWetWet{}, dryDry{}, dryWet{}, wetDry{}, wetWet{};
        std::array<double, 12> first{}, second{}, third{}, limit{}, tailFrom{}, tailScale{};
        for (std::size_t m = 0; m < 12; ++m) {
            const MarkovMonth& month = model.months[m];
            pWetDry[m] = month.pWetDry;
            pWetWet[m] = month.pWetWet;
            dryDry[m] = month.pWetDryDry;
            dryWet[m] = month.pWetDryWet;
            wetDry[m] = month.pWetWetDry;
            wetWet[m] = month.pWetWetWet;
            first[m] = gamma ? month.shape : month.weight;
            second[m] = gamma ? month.scale : month.mean1;
            third[m] = month.mean2;
            limit[m] = month.limit;
            tailFrom[m] = month.tailFrom;
            tailScale[m] = month.tailScale;
        }
        const double order = model.order;
        if (!putText(ncid, g, "model",
                     std::string("rainseries markov model: wet days follow a ") +
                         (model.order == 2
                              ? "second-order Markov chain per month (p_wet_dry_dry, "
                                "p_wet_dry_wet, p_wet_wet_dry, p_wet_wet_wet: the chance of a "
                                "wet day after the day before and the day before that, read "
                                "backwards; p_wet_dry, p_wet_wet on 2 January)"
                              : "first-order Markov chain per month (p_wet_dry after a dry "
                                "day, p_wet_wet after a wet one)") +
                         "; a year factor (mean 1, CV year_cv; gamma, or with year_rho > 0 "
                         "lognormal with its log correlated year to year by year_rho, the years "
                         "then in the order generated) scales the chances after a dry day and "
                         "the amounts, a month factor (lognormal, mean 1, log SD month_sd, "
                         "correlation month_rho from month to month) scales the chances after a "
                         "dry day; a wet day's amount is the threshold plus a " +
                         std::string(gamma ? "gamma variate (shape, scale mm)"
                                           : "mixture of two exponentials (weight, mean1 mm, "
                                             "mean2 mm)") +
                         (tail ? " whose values above tail_from mm are replaced by tail_from "
                                 "plus a generalized Pareto excess (scale tail_scale mm, shape "
                                 "tail_shape)"
                               : "") +
                         ", drawn again while above the month's limit (0: none), and multiplied "
                         "by the station's scale factor; years are accepted by the station's "
                         "class table",
                     reason) ||
            !putText(ncid, g, "model_family", gamma ? "gamma" : "mixture", reason) ||
            !putText(ncid, g, "model_tail", tail ? "gpd" : "none", reason) ||
            !putDoubles(ncid, g, "model_order", &order, 1, reason) ||
            !putDoubles(ncid, g, "model_threshold", &model.threshold, 1, reason) ||
            !putDoubles(ncid, g, "model_year_cv", &model.yearCv, 1, reason) ||
            !putDoubles(ncid, g, "model_year_rho", &model.yearRho, 1, reason) ||
            !putDoubles(ncid, g, "model_month_sd", &model.monthSd, 1, reason) ||
            !putDoubles(ncid, g, "model_month_rho", &model.monthRho, 1, reason) ||
            !putFloats(ncid, g, "model_p_wet_dry", pWetDry.data(), 12, reason) ||
            !putFloats(ncid, g, "model_p_wet_wet", pWetWet.data(), 12, reason))
            return false;
        if (model.order == 2 &&
            (!putFloats(ncid, g, "model_p_wet_dry_dry", dryDry.data(), 12, reason) ||
             !putFloats(ncid, g, "model_p_wet_dry_wet", dryWet.data(), 12, reason) ||
             !putFloats(ncid, g, "model_p_wet_wet_dry", wetDry.data(), 12, reason) ||
             !putFloats(ncid, g, "model_p_wet_wet_wet", wetWet.data(), 12, reason)))
            return false;
        if (model.transientEnd) {
            std::array<float, 12> endDry{}, endWet{};
            for (std::size_t m = 0; m < 12; ++m) {
                endDry[m] = model.transientEnd->months[m].pWetDry;
                endWet[m] = model.transientEnd->months[m].pWetWet;
            }
            if (!putText(ncid, g, "model_transient",
                         "each year's parameters lie on the straight line from the model's (the "
                         "first year) to those of the last year (the station file's "
                         "[transient_end]; model_end_p_wet_dry, model_end_p_wet_wet and "
                         "model_end_year_cv here)",
                         reason) ||
                !putFloats(ncid, g, "model_end_p_wet_dry", endDry.data(), 12, reason) ||
                !putFloats(ncid, g, "model_end_p_wet_wet", endWet.data(), 12, reason) ||
                !putDoubles(ncid, g, "model_end_year_cv", &model.transientEnd->yearCv, 1, reason))
                return false;
        }
        if (tail && (!putDoubles(ncid, g, "model_tail_shape", &model.tailShape, 1, reason) ||
                     !putDoubles(ncid, g, "model_tail_from", tailFrom.data(), 12, reason) ||
                     !putDoubles(ncid, g, "model_tail_scale", tailScale.data(), 12, reason)))
            return false;
        if (gamma)
            return putDoubles(ncid, g, "model_shape", first.data(), 12, reason) &&
                   putDoubles(ncid, g, "model_scale", second.data(), 12, reason) &&
                   putDoubles(ncid, g, "model_limit", limit.data(), 12, reason);
        return putDoubles(ncid, g, "model_weight", first.data(), 12, reason) &&
               putDoubles(ncid, g, "model_mean1", second.data(), 12, reason) &&
               putDoubles(ncid, g, "model_mean2", third.data(), 12, reason) &&
               putDoubles(ncid, g, "model_limit", limit.data(), 12, reason);
    }
};

bool putModelAttributes(int ncid, const DailyModel& model, std::string& reason) {
    return std::visit(ModelAttributes{ncid, reason}, model);
}

// A file that could not be written whole (a full disk) cannot be closed
// either, and the HDF5 library under NetCDF keeps it open; its own cleanup at
// the program's end then fails on it (a crash, seen with HDF5 1.10). That
// cleanup does nothing a process's end does not, so it is turned off before
// the library first starts. The function is looked up at run time: HDF5 comes
// with the NetCDF library and is not linked itself. Among the program's
// symbols when the writer is linked in; in the plugin (loaded RTLD_LOCAL) it is
// among the dependencies of the shared object that holds this code.
void* hdf5Function(const char* name) {
    if (void* f = ::dlsym(RTLD_DEFAULT, name)) return f;
    static const char here = 0;
    Dl_info where{};
    if (::dladdr(&here, &where) == 0 || where.dli_fname == nullptr) return nullptr;
    void* self = ::dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    return self != nullptr ? ::dlsym(self, name) : nullptr;
}

void keepHdf5FromCleaningUpAtExit() {
    using DontAtExit = int (*)();
    static const bool done = [] {
        if (void* f = hdf5Function("H5dont_atexit"))
            reinterpret_cast<DontAtExit>(f)();  // NOLINT: a C function of HDF5's
        return true;
    }();
    static_cast<void>(done);
}

// The run's seed and what made the file.
bool putRunAttributes(int ncid, const NetcdfRunInfo& info, std::string& reason) {
    const int g = NC_GLOBAL;
    const unsigned long long seed = info.shape.seed;
    if (info.shape.streams == SeriesStreams::independent &&
        !putText(ncid, g, "random_streams",
                 "independent: realization i drawn from its own stream seeded "
                 "seriesStreamSeed(seed, i)",
                 reason))
        return false;
    return ok(nc_put_att_ulonglong(ncid, g, "seed", NC_UINT64, 1, &seed), "seed", reason) &&
           putText(ncid, g, "program", info.program, reason) &&
           putText(ncid, g, "program_version", info.version, reason) &&
           putText(ncid, g, "command_line", info.commandLine, reason);
}

// How a file's years are numbered and its calendar, a sentence's end.
std::string yearsText(const NetcdfRunInfo& info) {
    if (info.dates.calendar == SeriesCalendar::standard)
        return "dated " + std::to_string(info.dates.startYear) + " ... " +
               std::to_string(info.dates.startYear + info.shape.years - 1) +
               " in the standard calendar; each leap year's 29 February is drawn from "
               "February's parameters after the days before it.";
    return "numbered 1 ... " + std::to_string(info.shape.years) +
           " in the order of the series file; the calendar has 365 days every year (no 29 "
           "February).";
}

// The station's and the run's global attributes.
bool putGlobalAttributes(int ncid, const Station& station, const NetcdfRunInfo& info,
                         std::string& reason) {
    const int g = NC_GLOBAL;
    const std::string program = info.program + " " + info.version;
    if (!putText(ncid, g, "Conventions", "CF-1.8", reason) ||
        !putText(ncid, g, "title",
                 "Synthetic daily rainfall series for " + station.name + " (" + station.code +
                     ")",
                 reason) ||
        !putText(ncid, g, "source", program + ": stochastic daily rainfall model", reason) ||
        !putText(ncid, g, "history", info.commandLine, reason) ||
        !putText(ncid, g, "comment",
                 std::string(keepsYearOrder(info.model)
                                 ? "Each realization is one synthetic series of years that follow "
                                   "one another (the year factor correlated from year to year, or "
                                   "a transient model), "
                                 : "Each realization is one synthetic series of independent "
                                   "years, ") +
                     yearsText(info),
                 reason) ||
        !putText(ncid, g, "station_code", station.code, reason) ||
        !putText(ncid, g, "station_name", station.name, reason) ||
        !putFloats(ncid, g, "station_scale_factor", &station.scale, 1, reason))
        return false;
    const std::pair<const char*, const std::optional<double>*> place[] = {
        {"station_latitude", &station.latitude},
        {"station_longitude", &station.longitude},
        {"station_elevation", &station.elevation}};
    for (const auto& [name, value] : place)
        if (*value && !putDoubles(ncid, g, name, &**value, 1, reason)) return false;
    if (station.classes.checksNothing()) {
        if (!putText(ncid, g, "station_class_table", "none", reason)) return false;
    } else if (!putFloats(ncid, g, "station_class_table", station.classes.shares.data(), 10,
                          reason) ||
               !putText(ncid, g, "station_class_table_comment",
                        "target shares of years with annual totals in [0, 100), [100, 200), ... "
                        "[900, 1000) mm",
                        reason)) {
        return false;
    }
    // The catalogue's rule goes without saying; the stratified one is told.
    if (station.quota == QuotaRule::stratified &&
        !putText(ncid, g, "station_quota",
                 station.classes.checksNothing()
                     ? "stratified without a class table: every year taken, 1000 mm or more "
                       "included"
                     : "stratified: each class's count of years drawn before the series so that "
                       "its expectation is the class's share times the years",
                 reason))
        return false;
    return putModelAttributes(ncid, info.model, reason) && putRunAttributes(ncid, info, reason);
}

// The global attributes of a file of several stations: each one's station
// and model are in its station_file.
bool putScenarioGlobalAttributes(int ncid, const NetcdfRunInfo& info, std::string& reason) {
    const int g = NC_GLOBAL;
    const bool inOrder = std::any_of(info.scenarios.begin(), info.scenarios.end(),
                                     [](const Station& s) { return keepsYearOrder(s.model); });
    return putText(ncid, g, "Conventions", "CF-1.8", reason) &&
           putText(ncid, g, "title",
                   "Synthetic daily rainfall series for " +
                       std::to_string(info.scenarios.size()) + " stations or scenarios",
                   reason) &&
           putText(ncid, g, "source",
                   info.program + " " + info.version + ": stochastic daily rainfall model",
                   reason) &&
           putText(ncid, g, "history", info.commandLine, reason) &&
           putText(ncid, g, "comment",
                   std::string("Each scenario is a station (its code in the coordinate scenario, "
                               "its station file with model and parameters in station_file), "
                               "generated from the same seed; each realization is one synthetic "
                               "series of ") +
                       (inOrder ? "years (in the order generated where the station's year "
                                  "factor is correlated from year to year, otherwise independent)"
                                : "independent years") +
                       ", " + yearsText(info),
                   reason) &&
           putRunAttributes(ncid, info, reason);
}

}  // namespace

int NetcdfSeriesWriter::scenarioOf(const Station& station) const {
    if (info_.scenarios.empty()) return 0;
    const auto found =
        std::find_if(info_.scenarios.begin(), info_.scenarios.end(),
                     [&](const Station& s) { return s.code == station.code; });
    return found == info_.scenarios.end() ? -1
                                          : static_cast<int>(found - info_.scenarios.begin());
}

bool NetcdfSeriesWriter::defineScenarios(int dimension, std::string& reason) {
    const char* names[3] = {"scenario", "scenario_name", "station_file"};
    const char* meanings[3] = {"station code of the scenario", "station name of the scenario",
                               "station file of the scenario: its model and parameters"};
    for (std::size_t v = 0; v < 3; ++v)
        if (!ok(nc_def_var(ncid_, names[v], NC_STRING, 1, &dimension, &scenarioVars_[v]),
                names[v], reason) ||
            !putText(ncid_, scenarioVars_[v], "long_name", meanings[v], reason))
            return false;
    return true;
}

NetcdfSeriesWriter::NetcdfSeriesWriter(std::filesystem::path dir, NetcdfRunInfo info,
                                       TemporaryFileHook* hook)
    : dir_(std::move(dir)), info_(std::move(info)), hook_(hook) {}

NetcdfSeriesWriter::~NetcdfSeriesWriter() { abandon(); }

void NetcdfSeriesWriter::abandon() {
    if (ncid_ >= 0) nc_close(ncid_);
    ncid_ = -1;
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        if (hook_ != nullptr) hook_->gone(temporary_);
        temporary_.clear();
    }
}

std::filesystem::path NetcdfSeriesWriter::target(const Station& station, int /*index*/) const {
    const std::string name = netcdfFileName(
        info_.scenarios.empty() ? std::string_view(station.code) : kSeveralStationsCode,
        info_.shape.firstIndex, info_.shape.series);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool NetcdfSeriesWriter::create(const Station& station, std::string& reason) {
    if (info_.shape.series < 1 || info_.shape.years < 1) {
        reason = "the file needs at least one series of at least one year";
        return false;
    }
    // A temporary name beside the target, reserved by creating it exclusively
    // (so that the system's reason names a failure); the hook hears of it
    // before the file exists, so that an interrupt finds it.
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && error == EEXIST; ++attempt) {
        temporary_ = temporaryNameFor(target(station, 0));
        if (hook_ != nullptr) hook_->created(temporary_);
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd < 0 ? errno : 0;
        // The NetCDF library's HDF5 holds the file's lock (fileHolder) from
        // nc_create to nc_close, so this descriptor must not.
        if (fd >= 0) ::close(fd);
        if (error != 0 && hook_ != nullptr) hook_->gone(temporary_);
    }
    if (error != 0) {
        reason = std::strerror(error);
        temporary_.clear();
        return false;
    }
    keepHdf5FromCleaningUpAtExit();
    if (!ok(nc_create(temporary_.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_), "creating the file",
            reason)) {
        ncid_ = -1;
        return false;
    }
    const std::size_t days = calendarDays(info_.dates, static_cast<std::size_t>(info_.shape.years));
    const bool standard = info_.dates.calendar == SeriesCalendar::standard;
    const std::string since =
        standard ? "days since " + std::to_string(info_.dates.startYear) + "-01-01 00:00:00"
                 : std::string("days since 0001-01-01 00:00:00");
    int scenarioDim = -1, realizationDim = -1, timeDim = -1, boundsDim = -1;
    int realizationVar = -1, timeVar = -1, boundsVar = -1;
    const bool scenarios = !info_.scenarios.empty();
    if (scenarios && (!ok(nc_def_dim(ncid_, "scenario", info_.scenarios.size(), &scenarioDim),
                          "scenario", reason) ||
                      !defineScenarios(scenarioDim, reason)))
        return false;
    if (!ok(nc_def_dim(ncid_, "realization", static_cast<std::size_t>(info_.shape.series),
                       &realizationDim),
            "realization", reason) ||
        !ok(nc_def_dim(ncid_, "time", days, &timeDim), "time", reason) ||
        !ok(nc_def_dim(ncid_, "bnds", 2, &boundsDim), "bnds", reason))
        return false;

    if (!ok(nc_def_var(ncid_, "realization", NC_INT, 1, &realizationDim, &realizationVar),
            "realization", reason) ||
        !putText(ncid_, realizationVar, "standard_name", "realization", reason) ||
        !putText(ncid_, realizationVar, "long_name", "series index", reason))
        return false;

    const int timeDims[2] = {timeDim, boundsDim};
    if (!ok(nc_def_var(ncid_, "time", NC_DOUBLE, 1, &timeDim, &timeVar), "time", reason) ||
        !putText(ncid_, timeVar, "standard_name", "time", reason) ||
        !putText(ncid_, timeVar, "long_name", "time", reason) ||
        !putText(ncid_, timeVar, "units", since, reason) ||
        !putText(ncid_, timeVar, "calendar", standard ? "standard" : "noleap", reason) ||
        !putText(ncid_, timeVar, "axis", "T", reason) ||
        !putText(ncid_, timeVar, "bounds", "time_bnds", reason) ||
        !ok(nc_def_var(ncid_, "time_bnds", NC_DOUBLE, 2, timeDims, &boundsVar), "time_bnds",
            reason))
        return false;

    // pr's dimensions and chunks: (scenario,) realization, time.
    const int prDims[3] = {scenarioDim, realizationDim, timeDim};
    const std::size_t chunk[3] = {1, 1, std::min(days, kYearsPerSlab * kDaysPerYear)};
    const int rank = scenarios ? 3 : 2;
    const std::size_t skip = scenarios ? 0 : 1;
    if (!ok(nc_def_var(ncid_, "pr", NC_FLOAT, rank, prDims + skip, &prVar_), "pr", reason) ||
        !ok(nc_def_var_chunking(ncid_, prVar_, NC_CHUNKED, chunk + skip), "pr chunking", reason) ||
        !ok(nc_def_var_deflate(ncid_, prVar_, 1, 1, 4), "pr deflate", reason) ||
        !putText(ncid_, prVar_, "standard_name", "lwe_thickness_of_precipitation_amount",
                 reason) ||
        !putText(ncid_, prVar_, "long_name", "daily precipitation amount", reason) ||
        !putText(ncid_, prVar_, "units", "mm", reason) ||
        !putText(ncid_, prVar_, "cell_methods", "time: sum", reason))
        return false;
    // Temperature and radiation, for a station (or any scenario) with them.
    const bool weather =
        station.weather.has_value() ||
        std::any_of(info_.scenarios.begin(), info_.scenarios.end(),
                    [](const Station& s) { return s.weather.has_value(); });
    if (weather) {
        struct Variable {
            const char* name;
            const char* standardName;
            const char* longName;
            const char* units;
            const char* method;
        };
        const Variable variables[kWeatherVariables] = {
            {"tasmax", "air_temperature", "daily maximum near-surface air temperature", "degC",
             "time: maximum"},
            {"tasmin", "air_temperature", "daily minimum near-surface air temperature", "degC",
             "time: minimum"},
            {"rsds", "surface_downwelling_shortwave_flux_in_air",
             "daily mean surface downwelling shortwave radiation", "W m-2", "time: mean"}};
        for (std::size_t v = 0; v < kWeatherVariables; ++v) {
            const Variable& x = variables[v];
            const float fill = std::numeric_limits<float>::quiet_NaN();
            if (!ok(nc_def_var(ncid_, x.name, NC_FLOAT, rank, prDims + skip, &weatherVars_[v]),
                    x.name, reason) ||
                !ok(nc_def_var_chunking(ncid_, weatherVars_[v], NC_CHUNKED, chunk + skip), x.name,
                    reason) ||
                !ok(nc_def_var_deflate(ncid_, weatherVars_[v], 1, 1, 4), x.name, reason) ||
                !ok(nc_def_var_fill(ncid_, weatherVars_[v], NC_FILL, &fill), x.name, reason) ||
                !putText(ncid_, weatherVars_[v], "standard_name", x.standardName, reason) ||
                !putText(ncid_, weatherVars_[v], "long_name", x.longName, reason) ||
                !putText(ncid_, weatherVars_[v], "units", x.units, reason) ||
                !putText(ncid_, weatherVars_[v], "cell_methods", x.method, reason))
                return false;
        }
    }

    if (!(scenarios ? putScenarioGlobalAttributes(ncid_, info_, reason)
                    : putGlobalAttributes(ncid_, station, info_, reason)) ||
        !ok(nc_enddef(ncid_), "defining the file", reason))
        return false;
    for (std::size_t s = 0; s < info_.scenarios.size(); ++s) {
        const Station& scenario = info_.scenarios[s];
        const std::string texts[3] = {scenario.code, scenario.name, stationFileText(scenario)};
        for (std::size_t v = 0; v < 3; ++v) {
            const char* text = texts[v].c_str();
            if (!ok(nc_put_var1_string(ncid_, scenarioVars_[v], &s, &text), "scenario", reason))
                return false;
        }
    }

    std::vector<int> indices(static_cast<std::size_t>(info_.shape.series));
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = info_.shape.firstIndex + static_cast<int>(i);
    std::vector<double> times(days), bounds(days * 2);
    for (std::size_t t = 0; t < days; ++t) {
        times[t] = static_cast<double>(t);
        bounds[2 * t] = static_cast<double>(t);
        bounds[2 * t + 1] = static_cast<double>(t + 1);
    }
    return ok(nc_put_var_int(ncid_, realizationVar, indices.data()), "realization", reason) &&
           ok(nc_put_var_double(ncid_, timeVar, times.data()), "time", reason) &&
           ok(nc_put_var_double(ncid_, boundsVar, bounds.data()), "time_bnds", reason);
}

bool NetcdfSeriesWriter::finish(const Station& station, std::string& reason) {
    errno = 0;
    const int status = nc_close(ncid_);
    ncid_ = -1;
    if (!ok(status, "closing the file", reason)) return false;
    std::error_code error;
    std::filesystem::rename(temporary_, target(station, 0), error);
    if (error) {
        reason = error.message();
        return false;
    }
    if (hook_ != nullptr) hook_->gone(temporary_);
    temporary_.clear();
    complete_ = true;
    return true;
}

bool NetcdfSeriesWriter::putDays(int var, const char* name, int scenario, long slot,
                                 const std::vector<float>& days, std::string& reason) const {
    constexpr std::size_t kSlabDays = kYearsPerSlab * kDaysPerYear;
    for (std::size_t first = 0; first < days.size(); first += kSlabDays)
        if (!putSlab(var, name, scenario, slot, first, std::min(days.size() - first, kSlabDays),
                     days.data() + first, reason))
            return false;
    return true;
}

bool NetcdfSeriesWriter::putSlab(int var, const char* name, int scenario, long slot,
                                 std::size_t firstDay, std::size_t days, const float* values,
                                 std::string& reason) const {
    const std::size_t start[3] = {static_cast<std::size_t>(scenario),
                                  static_cast<std::size_t>(slot), firstDay};
    const std::size_t count[3] = {1, 1, days};
    // A file of one station has no scenario dimension.
    const std::size_t skip = info_.scenarios.empty() ? 1 : 0;
    errno = 0;
    return ok(nc_put_vara_float(ncid_, var, start + skip, count + skip, values), name, reason);
}

bool NetcdfSeriesWriter::write(const Station& station, int index, const float* rows,
                               const std::vector<int>& order, std::string& reason) {
    if (failed_ || complete_) {
        reason = failed_ ? "an earlier series of the file failed" : "the file is complete";
        return false;
    }
    const auto fail = [&] {
        failed_ = true;
        abandon();
        return false;
    };
    const long slot = static_cast<long>(index) - info_.shape.firstIndex;
    if (slot < 0 || slot >= info_.shape.series) {
        reason = "series " + std::to_string(index) + " is outside the file's " +
                 std::to_string(info_.shape.series) + " realizations";
        return fail();
    }
    const int scenario = scenarioOf(station);
    if (scenario < 0) {
        reason = "station " + station.code + " is not among the file's scenarios";
        return fail();
    }
    const std::size_t cell =
        static_cast<std::size_t>(scenario) * static_cast<std::size_t>(info_.shape.series) +
        static_cast<std::size_t>(slot);
    if (order.size() != static_cast<std::size_t>(info_.shape.years)) {
        reason = "series of " + std::to_string(order.size()) + " years in a file of " +
                 std::to_string(info_.shape.years);
        return fail();
    }
    if (written_.empty())
        written_.assign(scenarioCount() * static_cast<std::size_t>(info_.shape.series), false);
    if (written_[cell]) {
        reason = "series " + std::to_string(index) + " was written before";
        return fail();
    }
    errno = 0;
    if (ncid_ < 0 && !create(station, reason)) return fail();

    std::optional<DatedSeries> series =
        datedSeries(station, rows, order, info_.shape.seed, index, info_.dates, reason);
    if (!series || !putDays(prVar_, "pr", scenario, slot, series->rain, reason)) return fail();
    if (series->weather) {
        WeatherDays& days = *series->weather;
        // Radiation as CF has it: the day's mean flux, W m-2.
        for (float& v : days.srad) v = static_cast<float>(static_cast<double>(v) * 1e6 / 86400.0);
        if (!putDays(weatherVars_[0], "tasmax", scenario, slot, days.tmax, reason) ||
            !putDays(weatherVars_[1], "tasmin", scenario, slot, days.tmin, reason) ||
            !putDays(weatherVars_[2], "rsds", scenario, slot, days.srad, reason))
            return fail();
    }
    written_[cell] = true;
    if (static_cast<std::size_t>(++writtenCount_) == written_.size() && !finish(station, reason))
        return fail();
    return true;
}

}  // namespace rainseries
