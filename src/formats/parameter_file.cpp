#include "formats/parameter_file.h"

#include <charconv>
#include <string>

#include "core/files.h"
#include "core/text.h"

namespace rainseries {


namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the first significant digit of a number text that
// std::from_chars reported out of range, to tell overflow from underflow.
bool isUnderflow(std::string_view t) {
    long lead = 0;  // digits before the point, counting from the first non-zero one
    long zerosAfterPoint = 0;
    bool seenNonZero = false, seenPoint = false;
    std::size_t i = 0;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        const char c = t[i];
        if (c == '.') {
            seenPoint = true;
        } else if (isDigit(c)) {
            if (c != '0') seenNonZero = true;
            if (!seenPoint && seenNonZero) ++lead;
            if (seenPoint && !seenNonZero) ++zerosAfterPoint;
        }
    }
    if (!seenNonZero) return true;
    long exponent = 0;
    if (i < t.size()) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        for (; i < t.size(); ++i) {
            if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const long magnitude = (lead > 0 ? lead - 1 : -(zerosAfterPoint + 1)) + exponent;
    return magnitude < 0;
}

// Quoted, printable excerpt of the text at `pos`, up to the next white space.
std::string excerpt(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && !isSpace(text[end])) ++end;
    return quoted(text.substr(pos, end - pos), 24);
}

}  // namespace

NumberRead readParamNumber(std::string_view text, std::size_t& pos, float& value) {
    std::size_t p = pos;
    while (p < text.size() && isSpace(text[p])) ++p;
    pos = p;
    const std::size_t start = p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const std::size_t digitsStart = p;
    bool mantissa = false;
    while (p < text.size() && isDigit(text[p])) ++p, mantissa = true;
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && isDigit(text[p])) ++p, mantissa = true;
    }
    if (mantissa && p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        while (p < text.size() && isDigit(text[p])) ++p;
    }
    if (start == text.size()) return NumberRead::end;
    if (p == start) return NumberRead::notNumber;
    const char* first = text.data() + digitsStart;
    const char* last = text.data() + p;
    double d = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::general);
    // "-", ".", "1e", "1e+" and the like are not numbers.
    if (first == last || ptr != last) return NumberRead::notNumber;
    if (ec == std::errc::result_out_of_range) {
        if (!isUnderflow(std::string_view(first, static_cast<std::size_t>(last - first))))
            return NumberRead::outOfRange;
        d = 0.0;
    } else if (ec != std::errc()) {
        return NumberRead::notNumber;
    }
    value = static_cast<float>(negative ? -d : d);
    pos = p;
    return NumberRead::ok;
}

bool parseMonthParams(std::string_view text, MonthlyParams& months, std::string& problem) {
    // The first line is skipped: up to and including its line feed, but at most
    // kHeaderLimit characters in all.
    std::size_t pos = 0;
    while (pos < text.size() && pos < kHeaderLimit) {
        if (text[pos++] == '\n') break;
    }
    for (int k = 0; k < 72; ++k) {
        float v = 0.0f;
        const NumberRead r = readParamNumber(text, pos, v);
        // A decimal comma splits a number in two: the part after the comma
        // is then refused, and the number before it is named.
        if (r == NumberRead::notNumber && k > 0 && pos + 1 < text.size() && text[pos] == ',' &&
            isDigit(text[pos + 1]) && pos > 0 && isDigit(text[pos - 1])) {
            std::size_t begin = pos, end = pos + 1;
            while (begin > 0 && (isDigit(text[begin - 1]) || text[begin - 1] == '-')) --begin;
            while (end < text.size() && isDigit(text[end])) ++end;
            std::string written(text.substr(begin, end - begin));
            std::string pointed = written;
            pointed[pos - begin] = '.';
            problem = "number " + std::to_string(k) + " of 72 (";
            problem += kMonthNames[(k - 1) / 6];
            problem += ", ";
            problem += kParamFieldNames[(k - 1) % 6];
            problem += ") is written with a decimal comma ('";
            problem += written;
            problem += "'): parameter files take a decimal point ('";
            problem += pointed;
            problem += "')";
            return false;
        }
        if (r != NumberRead::ok) {
            problem = "number " + std::to_string(k + 1) + " of 72 (" + kMonthNames[k / 6] + ", " +
                      kParamFieldNames[k % 6] + ") ";
            if (r == NumberRead::end) {
                problem += "is missing: the file ends after " + std::to_string(k) + " numbers";
            } else if (r == NumberRead::outOfRange) {
                problem += "cannot be read: " + excerpt(text, pos) + " is too large for a number";
            } else {
                problem += "cannot be read: " + excerpt(text, pos) + " is not a number";
            }
            return false;
        }
        MonthParams& m = months[static_cast<std::size_t>(k / 6)];
        switch (k % 6) {
            case 2:
                m.pWet = v;
                break;
            case 3:
                m.rateMean = v;
                break;
            case 4:
                m.rateSd = v;
                break;
            case 5:
                m.rainMax = v;
                break;
            default:
                break;  // month number and monthly total are read and ignored
        }
    }
    return true;
}

ParamStatus readMonthParams(const std::filesystem::path& path, MonthlyParams& months,
                            std::string& problem) {
    std::string text;
    // A folder of that name cannot be read: it counts as not opened.
    if (!readWholeFile(path, text, problem, kMaxSmallFileBytes)) return ParamStatus::notOpened;
    if (!parseMonthParams(text, months, problem)) {
        problem = "parameter file '" + path.string() + "': " + problem;
        return ParamStatus::malformed;
    }
    return ParamStatus::ok;
}

}  // namespace rainseries
