// Error reports of rainseries and its tools.
#pragma once

#include <string_view>

// Name that prefixes error reports; the tools set their own.
extern const char* programName;

// Writes "<programName>: error: <message>" and a line feed to standard error.
void reportError(std::string_view message);
// Writes "<programName>: warning: <message>" and a line feed to standard error.
void reportWarning(std::string_view message);
