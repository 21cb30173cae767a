#include "main/report.h"

#include <iostream>

const char* programName = "rainseries";

namespace {
void report(std::string_view kind, std::string_view message) {
    std::cout.flush();
    std::cerr << programName << ": " << kind << ": " << message << '\n';
    std::cerr.flush();
}
}  // namespace

void reportError(std::string_view message) { report("error", message); }
void reportWarning(std::string_view message) { report("warning", message); }
