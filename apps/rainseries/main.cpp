// rainseries: synthetic daily rainfall series for one weather station at a time.
#include <iostream>

#include "core/diagnostics.h"
#include "generation/dialogue.h"

int main() {
    rainseries::StreamDiagnostics diagnostics("rainseries", std::cout, std::cerr);
    return rainseries::runDialogue(std::cin, std::cout, diagnostics);
}
