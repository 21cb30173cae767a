// The front door's reading of a classic model's parameter file: the errors
// its callers throw, of the right kind.
#pragma once

#include <filesystem>
#include <string>

#include "rainseries/error.h"
#include "rainseries/station.h"

namespace rainseries {

// The error of a parameter file that cannot be read at `file`, with the
// system's `reason`: notFound when it is not there, else unreadable; the
// message "parameter file '<file>' cannot be read: <reason>". Never fails.
Error unreadableParameterFile(const std::filesystem::path& file, const std::string& reason);

// `station` with its model's parameters ready (loadParameters: a classic model
// without months held reads its parameter file). Throws Error: notFound or
// unreadable (unreadableParameterFile), invalid for a malformed file (the
// reader's message, which names the file and the first bad number).
Station withParametersLoaded(const Station& station);

}  // namespace rainseries
