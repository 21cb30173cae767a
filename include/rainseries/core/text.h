// Error reports of rainseries and its tools.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rainseries {

// Name that prefixes error reports; the tools set their own.
extern const char* programName;

// Quotes text for a message: in single quotes, printable ASCII as it stands and
// other bytes as \xNN, at most `limit` characters of it, then "..." when longer.
std::string quoted(std::string_view text, std::size_t limit);

// Writes "<programName>: error: <message>" and a line feed to standard error.
void reportError(std::string_view message);
// Writes "<programName>: warning: <message>" and a line feed to standard error.
void reportWarning(std::string_view message);

}  // namespace rainseries
