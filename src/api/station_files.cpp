// The front door's station and parameter files.
#include <variant>

#include "fitting/fit_output.h"
#include "formats/parameter_file_text.h"
#include "formats/parameter_file.h"
#include "api/parameters.h"
#include "station_files/station_file.h"
#include "rainseries/config.h"
#include "rainseries/rainseries.h"

namespace rainseries {

namespace {

// Drops whatever it is told.
class NoDiagnostics : public Diagnostics {
  public:
    void report(Severity /*severity*/, std::string_view /*message*/) override {}
};

// The text a writer left in problem becomes both the message and the reason. The error is
// returned, and the caller throws it.
Error notWritten(const std::filesystem::path& file, const std::string& problem) {
    Problem why;
    why.file = file.string();
    why.reason = problem;
    return {ErrorKind::notWritten, problem, why};
}

}  // namespace

// Throws at the first input that is the same file as output, so it has to be called before output
// is opened for writing.
void refuseOverwritingInput(const std::filesystem::path& output,
                            std::span<const std::filesystem::path> inputs) {
    for (const std::filesystem::path& input : inputs) {
        std::error_code ec;
        // Files are compared on disk, not by name, so a link or another spelling of an input is
        // found too. An output that does not exist yet cannot be an input: equivalent then gives
        // false or sets ec, and either passes.
        if (input.empty() || !std::filesystem::equivalent(output, input, ec) || ec) continue;
        Problem why;
        why.file = output.string();
        why.reason = "is " +
                     (output == input ? std::string("an input of this command")
                                      : "the same file as the input '" + input.string() + "'") +
                     ": writing it would lose that input; give another name for what is written "
                     "(nothing was written)";
        throw Error(ErrorKind::invalid, "'" + output.string() + "' " + why.reason, why);
    }
}

#if RAINSERIES_STATION_FILES
// A null warnings is allowed: the messages then go to a local sink that lives for this call only.
Station loadStation(const std::filesystem::path& path, Diagnostics* warnings) {
    NoDiagnostics none;
    return readStationFile(path, warnings != nullptr ? *warnings : none).station;
}
#endif

// The returned station differs from the given one only for a classic model with months in memory:
// its paramsFile then names the parameter file just written.
Station saveStation(const Station& station, const std::filesystem::path& path,
                    TemporaryFileHook* hook) {
    struct Save {
        const Station& station;
        const std::filesystem::path& path;
        TemporaryFileHook* hook;
        Station operator()(const ClassicModel& m) const {
            Station saved = station;
            ClassicModel& model = std::get<ClassicModel>(saved.model);
            // The parameter file goes first: if writing it throws, no station file is written that
            // names it. A model without months keeps the paramsFile it came with.
            if (m.months) {
                model.paramsFile = paramsBesideStationFile(path);
                saveParameterFile(m, model.paramsFile, hook);
            }
            // The parameter file as the station file's folder reaches it.
            const std::filesystem::path& params = model.paramsFile;
            // A file elsewhere is named by its absolute path: a relative one
            // would be read from the station file's folder.
            const std::filesystem::path name = params.parent_path() == path.parent_path()
                                                   ? params.filename()
                                                   : std::filesystem::absolute(params);
            std::string problem;
            // For a station file run/a, parameters in run/b are named b, while other/b is given by
            // its absolute path. generic_string writes the separators as forward slashes on each
            // platform.
            if (!writeClassicStationFile(path, station, name.generic_string(), hook, problem))
                throw notWritten(path, problem);
            return saved;
        }
        Station operator()(const MarkovModel& m) const {
#if RAINSERIES_STATION_FILES
            // A station file that generation would refuse is never written:
            // its text is read back first, as a run would read it.
            try {
                NoDiagnostics none;
                // Only an exception matters here, so the parsed station and any warnings are
                // dropped.
                static_cast<void>(parseStationText(stationFileText(station, m), path, none));
            } catch (const StationFileError& e) {
                // The key the reader complained about is passed on, and the throw comes before the
                // file at path is written.
                Problem why;
                why.file = path.string();
                why.key = e.key();
                why.reason = "not written: the station would be refused when read: " + e.reason();
                throw Error(ErrorKind::failed, why);
            }
#endif
            std::string problem;
            if (!writeMarkovStationFile(path, station, m, hook, problem))
                throw notWritten(path, problem);
            return station;
        }
    };
    return std::visit(Save{station, path, hook}, station.model);
}

MonthlyParams readParameterFile(const std::filesystem::path& path) {
    MonthlyParams months{};
    std::string problem;
    // A file that cannot be opened and one with bad content give different errors. Both throw, so
    // months is returned only when the read ended with ok.
    switch (readMonthParams(path, months, problem)) {
        case ParamStatus::ok:
            break;
        case ParamStatus::notOpened:
            throw unreadableParameterFile(path, problem);
        case ParamStatus::malformed: {
            Problem why;
            why.file = path.string();
            why.reason = problem;
            throw Error(ErrorKind::invalid, problem, why);
        }
    }
    return months;
}

// The title is tested alone, with no file at hand, so the error carries no Problem.
void checkParameterFileTitle(const std::string& title) {
    std::string problem;
    if (!checkParamFileHeader(title, problem)) throw Error(ErrorKind::invalid, problem);
}

void saveParameterFile(const ClassicModel& model, const std::filesystem::path& path,
                       TemporaryFileHook* hook) {
    // Only months held in memory can be written. A model that merely names its paramsFile is
    // refused; that file is not copied.
    if (!model.months)
        throw Error(ErrorKind::invalid,
                    path.string() + ": the model holds no months to write (its parameters are "
                                    "read from " + model.paramsFile.string() + ")");
    std::string problem;
    if (!writeParamFile(path, model.title, model.monthlyTotals, *model.months, hook, problem))
        throw notWritten(path, problem);
}

void saveParameterFile(const Station& station, const std::filesystem::path& path,
                       TemporaryFileHook* hook) {
    struct Save {
        const Station& station;
        const std::filesystem::path& path;
        TemporaryFileHook* hook;
        // The argument is a ClassicModel, so this picks the overload above and not this function
        // again.
        void operator()(const ClassicModel& m) const { saveParameterFile(m, path, hook); }
        void operator()(const MarkovModel& /*model*/) const {
            throw Error(ErrorKind::invalid, "station " + station.code +
                                                " is of the markov model, which has no parameter "
                                                "file");
        }
    };
    std::visit(Save{station, path, hook}, station.model);
}

}  // namespace rainseries
