// The record options of rainseries-check --observed and rainseries-fit
// observed: the format's name as the options give it.
#pragma once

#include <string>

#include "rainseries/rainseries.h"

namespace rainseries::tools {

// The record format named `name` ("auto", "csv" or "series").
inline RecordFormat recordFormat(const std::string& name) {
    return name == "csv" ? RecordFormat::csv : name == "series" ? RecordFormat::series
                                                                : RecordFormat::automatic;
}

}  // namespace rainseries::tools
