// rainseries: synthetic daily rainfall series for one weather station at a time.
#include <iostream>

#include "rainseries/core/diagnostics.h"
#include "rainseries/generation/dialogue.h"

int main() {
    rainseries::StreamDiagnostics diagnostics("rainseries", std::cout, std::cerr);
    return rainseries::runDialogue(std::cin, std::cout, diagnostics);
}
