// Lines of delimited text as spreadsheets and statistics programs write them:
// comma-, semicolon- or tab-separated fields, a field in double quotes when it
// holds the separator or a quote (a quote inside written twice), and a UTF-8
// byte-order mark before the first line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rainseries {

// The UTF-8 byte-order mark that some programs write at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The separator of delimited lines, from a sample of the file's first
// non-blank lines: the first of tab, semicolon and comma that every line of
// the sample holds outside quotes (a semicolon or tab before a comma, which may
// be a decimal comma); when none is in every line, the first of them that the
// first line holds (a line without it then has too few fields); 0 when the
// first line holds none. Never fails.
char detectSeparator(const std::vector<std::string_view>& sample);

// The name of a separator for people: "comma", "semicolon" or "tab".
const char* separatorName(char separator);

// Splits `line` at `separator` into `fields`: spaces around a field are
// dropped, a field in double quotes is taken without them (a doubled quote
// inside is one quote). Returns false with `problem` (naming the field, 1-based)
// when a quote is not closed on the line or text follows a closing quote.
bool splitFields(std::string_view line, char separator, std::vector<std::string>& fields,
                 std::string& problem);

}  // namespace rainseries
