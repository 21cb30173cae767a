#include "core/diagnostics.h"

namespace rainseries {

std::vector<std::string> CollectingDiagnostics::of(Severity severity) const {
    std::vector<std::string> texts;
    for (const auto& m : messages)
        if (m.severity == severity) texts.push_back(m.text);
    return texts;
}

}  // namespace rainseries
