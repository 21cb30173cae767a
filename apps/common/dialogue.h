// The console dialogue of the interactive program: menu, three prompts, three
// whole-number answers.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "common/interrupts.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {

enum class AnswerRead { ok, notNumber, outOfRange, endOfInput };

// Reads one whole number as formatted extraction of an int does: leading white
// space (line ends included) is skipped, an optional sign and the digits that
// follow are taken, and reading stops at the first character that cannot
// continue the number. Returns AnswerRead::ok and stores the number, or the
// reason for failure with the offending text in `text` (value unchanged).
AnswerRead readAnswer(std::istream& in, int& value, std::string& text);

// The whole menu text: the two header lines and the seventeen entry lines.
std::string menuText();

// Runs the interactive program: prints the menu and prompts on `out`, reads the
// three answers from `in`, seeds the stream with the Unix time in seconds and
// runs the series (runSeries) in the working folder, printing each series'
// announcement and summary. Problems go to
// `diagnostics`. Returns the exit status: 0 when every requested series file was
// written, 1 when a series was skipped or failed, 2 for an unusable answer.
// `interrupts` (may be null) hears of the series files being written.
int runDialogue(std::istream& in, std::ostream& out, Diagnostics& diagnostics,
                InterruptCleanup* interrupts = nullptr);

}  // namespace rainseries::tools
