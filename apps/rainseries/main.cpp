// rainseries: synthetic daily rainfall series for one weather station at a time.
#include <iostream>

#include "common/dialogue.h"
#include "common/stream_diagnostics.h"

int main() {
    rainseries::tools::StreamDiagnostics diagnostics("rainseries", std::cout, std::cerr);
    return rainseries::tools::runDialogue(std::cin, std::cout, diagnostics);
}
