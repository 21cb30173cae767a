/*
 * Splits lines of delimited text into fields and finds out which character separates them.
 * detectSeparator counts each candidate outside quotes over a sample of lines; its result is then
 * the separator to give splitFields for every line. splitFields walks one line from left to right
 * with a single position, and it stops at the first field whose quotes are malformed.
 */
#include "records/delimited_text.h"

#include <algorithm>

namespace rainseries {

namespace {

// Separators of `line` outside double quotes.
long countOutsideQuotes(std::string_view line, char separator) {
    long n = 0;
    bool inQuotes = false;
    for (const char c : line) {
        // A doubled quote inside a quoted field flips the state twice and so leaves it as it was:
        // in "a ""b"", c" the comma still counts as quoted.
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == separator && !inQuotes)
            ++n;
    }
    return n;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char detectSeparator(const std::vector<std::string_view>& sample) {
    if (sample.empty()) return 0;
    for (const char candidate : {'\t', ';', ','}) {
        if (std::all_of(sample.begin(), sample.end(), [&](std::string_view line) {
                return countOutsideQuotes(line, candidate) > 0;
            }))
            return candidate;
    }
    for (const char candidate : {'\t', ';', ','})
        if (countOutsideQuotes(sample.front(), candidate) > 0) return candidate;
    return 0;
}

const char* separatorName(char separator) {
    switch (separator) {
        case '\t':
            return "tab";
        case ';':
            return "semicolon";
        default:
            break;
    }
    // Any value other than tab and semicolon, 0 included, is called a comma.
    return "comma";
}

bool splitFields(std::string_view line, char separator, std::vector<std::string>& fields,
                 std::string& problem) {
    fields.clear();
    std::size_t pos = 0;
    // A tab separator must not be dropped as white space around a field.
    const auto skipSpace = [&] {
        while (pos < line.size() && isBlank(line[pos]) && line[pos] != separator) ++pos;
    };
    while (true) {
        const std::string number = std::to_string(fields.size() + 1);
        skipSpace();
        std::string field;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < line.size()) {
                // Separators and blanks inside the quotes are kept as they are. A quote followed
                // by another gives one quote, so "a""b" becomes a"b; a quote followed by anything
                // else closes the field.
                const char c = line[pos++];
                if (c != '"') {
                    field += c;
                } else if (pos < line.size() && line[pos] == '"') {
                    field += '"';
                    ++pos;
                } else {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                problem =
                    "field " + number + ": a double quote opens it but none closes it on this line";
                return false;
            }
            skipSpace();
            if (pos < line.size() && line[pos] != separator) {
                problem = "field " + number + ": text after its closing double quote";
                return false;
            }
        } else {
            const std::size_t end = std::min(line.find(separator, pos), line.size());
            std::size_t last = end;
            while (last > pos && isBlank(line[last - 1]) && line[last - 1] != separator) --last;
            field.assign(line.substr(pos, last - pos));
            pos = end;
        }
        fields.push_back(std::move(field));
        // The end is tested before the separator is stepped over, so "a," gives two fields, the
        // second empty, and an empty line gives one empty field.
        if (pos >= line.size()) return true;
        ++pos;  // the separator
    }
}

}  // namespace rainseries
