#include "core/diagnostics.h"

namespace rainseries {

void StreamDiagnostics::report(Severity severity, std::string_view message) {
    out_.flush();
    err_ << program_ << (severity == Severity::error ? ": error: " : ": warning: ") << message
         << '\n';
    err_.flush();
}

std::vector<std::string> CollectingDiagnostics::of(Severity severity) const {
    std::vector<std::string> texts;
    for (const auto& m : messages)
        if (m.severity == severity) texts.push_back(m.text);
    return texts;
}

}  // namespace rainseries
