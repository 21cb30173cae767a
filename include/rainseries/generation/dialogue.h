// The console dialogue: menu, three prompts, three whole-number answers.
#pragma once

#include <istream>
#include <string>

namespace rainseries {

enum class AnswerRead { ok, notNumber, outOfRange, endOfInput };

// Reads one whole number as formatted extraction of an int does: leading white
// space (line ends included) is skipped, an optional sign and the digits that
// follow are taken, and reading stops at the first character that cannot
// continue the number. Returns AnswerRead::ok and stores the number, or the
// reason for failure with the offending text in `text` (value unchanged).
AnswerRead readAnswer(std::istream& in, int& value, std::string& text);

// Runs the whole program: dialogue, series loop and summaries, reading the
// answers from `in`. Returns the exit status: 0 when every requested series file
// was written, 1 when a series was skipped or failed, 2 for an unusable answer.
int rainseriesMain(std::istream& in);

}  // namespace rainseries
