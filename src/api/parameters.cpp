/*
 * Gets a station's model ready by loading its parameters into a copy, and turns a failed load into
 * an Error whose kind tells a missing file, an unreadable one and a malformed one apart.
 */
#include "api/parameters.h"

#include <system_error>

#include "generation/daily_model.h"

namespace rainseries {

Error unreadableParameterFile(const std::filesystem::path& file, const std::string& reason) {
    // With an error code, exists() returns false instead of throwing when the check itself fails;
    // the kind is then notFound.
    std::error_code ignored;
    Problem why;
    why.file = file.string();
    why.reason = reason;
    return {std::filesystem::exists(file, ignored) ? ErrorKind::unreadable : ErrorKind::notFound,
            "parameter file '" + file.string() + "' cannot be read: " + reason, why};
}

Station withParametersLoaded(const Station& station) {
    Station ready = station;
    const std::filesystem::path file = parameterFileToRead(station.model);
    std::string problem;
    switch (loadParameters(ready.model, problem)) {
        case ParamStatus::ok:
            break;
        case ParamStatus::notOpened:
            throw unreadableParameterFile(file, problem);
        case ParamStatus::malformed: {
            Problem why;
            why.file = file.string();
            why.reason = problem;
            throw Error(ErrorKind::invalid, problem, why);
        }
    }
    return ready;
}

}  // namespace rainseries
