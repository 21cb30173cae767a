// rainseries: synthetic daily rainfall series for one weather station at a time.
#include <iostream>

#include "common/dialogue.h"
#include "common/interrupts.h"
#include "common/stream_diagnostics.h"

int main() {
    // An interrupted run removes the series file it was writing; the handlers
    // are in place before any file exists.
    rainseries::tools::InterruptCleanup cleanup("rainseries");
    rainseries::tools::installInterruptCleanup(cleanup);
    rainseries::tools::StreamDiagnostics diagnostics("rainseries", std::cout, std::cerr);
    return rainseries::tools::runDialogue(std::cin, std::cout, diagnostics, &cleanup);
}
