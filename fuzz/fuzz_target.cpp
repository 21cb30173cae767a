// One libFuzzer target: runs the property check named by FUZZ_TARGET (see
// fuzz/checks.h) on each input and aborts, so that libFuzzer saves the input,
// when a property is violated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "checks.h"

using namespace rainseries;

#ifndef FUZZ_TARGET
#error "FUZZ_TARGET must name one of fuzzchecks::kTargets"
#endif

namespace {

const fuzzchecks::Target& target() {
    for (const auto& t : fuzzchecks::kTargets) {
        if (std::strcmp(t.name, FUZZ_TARGET) == 0) return t;
    }
    std::fprintf(stderr, "unknown fuzz target '%s'\n", FUZZ_TARGET);
    std::abort();
}

}  // namespace

// libFuzzer calls the entry point by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzchecks::Target& t = target();
    const std::string violation =
        t.check(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!violation.empty()) {
        std::fprintf(stderr, "\nproperty violated (%s): %s\n", t.name, violation.c_str());
        std::abort();
    }
    return 0;
}
