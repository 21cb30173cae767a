// Properties that the readers of hand-written input must keep on any input
// whatsoever. One piece of code for both users: the libFuzzer targets (fuzz/)
// run these checks on generated inputs, and the replay test
// (tests/test_fuzz_regressions.cpp) runs them on the seed corpus and on every
// input that once failed (fuzz/corpus/<target>/, fuzz/regressions/<target>/).
//
// Each check runs the reader on `input` and returns an empty string when every
// property holds, else a description of the first one violated. The checks
// compare the readers with the C library's own conversions (strtod, strtof,
// strtol, snprintf) in the classic "C" locale, which the test and fuzz programs
// never change.
#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ios>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/dialogue.h"
#include "core/calendar.h"
#include "formats/parameter_file.h"
#include "formats/series_file.h"
#include "generation/classic_model.h"
#include "generation/daily_model.h"
#include "rainseries/quality.h"
#include "rainseries/scenario.h"
#include "records/record.h"
#include "station_files/station_file.h"

namespace fuzzchecks {
using namespace rainseries;
using rainseries::tools::AnswerRead;
using rainseries::tools::readAnswer;

namespace detail {

// White space as the classic locale has it.
inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::size_t skipSpace(std::string_view s, std::size_t pos) {
    while (pos < s.size() && isSpace(s[pos])) ++pos;
    return pos;
}

inline std::string hexBits(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x",
                  static_cast<unsigned>(std::bit_cast<std::uint32_t>(v)));
    return buf;
}

inline bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// A quiet NaN with a payload that no reader produces: marks "not written".
inline float untouched() { return std::bit_cast<float>(std::uint32_t{0x7fc0bad1}); }

// Printable, bounded excerpt of input for a violation message.
inline std::string show(std::string_view s, std::size_t limit = 40) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    if (s.size() > limit) out += "...";
    return out;
}

// What strtod makes of the text at `p` (a NUL-terminated copy of the input
// stands behind `text`).
struct StrtodResult {
    std::size_t end;  // position after the converted text; `p` when nothing converts
    double value;
    bool range;    // errno was ERANGE
    bool special;  // hexadecimal, infinity or NaN, which the reader does not take
};

inline StrtodResult strtodAt(const std::string& text, std::size_t p) {
    const char* s = text.c_str() + p;
    char* e = nullptr;
    errno = 0;
    const double d = std::strtod(s, &e);
    StrtodResult r{static_cast<std::size_t>(e - text.c_str()), d, errno == ERANGE, false};
    const char* q = s + ((*s == '+' || *s == '-') ? 1 : 0);
    r.special = (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) ||
                (q[0] != '\0' && std::strchr("iInN", q[0]) != nullptr);
    return r;
}

// One call of readParamNumber at `pos` and its contract: on success a number
// text that strtod reads whole to the same float; on failure `value` unchanged
// and `pos` only moved past white space, to the offending text or the end.
// Returns a violation or "", and the result and new position.
inline std::string checkOneNumber(std::string_view text, const std::string& zText, std::size_t& pos,
                                  NumberRead& result) {
    const std::size_t before = pos;
    const std::size_t start = skipSpace(text, before);
    float value = untouched();
    result = readParamNumber(text, pos, value);
    const std::string at =
        "at " + std::to_string(before) + " ('" + show(text.substr(start, 24)) + "'): ";
    if (pos > text.size()) return at + "pos moved past the end";
    if (result != NumberRead::ok) {
        if (!sameBits(value, untouched())) return at + "value changed on failure";
        if (pos != start) return at + "pos not at the offending text after a failure";
        if ((result == NumberRead::end) != (start == text.size()))
            return at + "end reported " + (start == text.size() ? "not " : "") + "at the end";
    }
    const StrtodResult c = strtodAt(zText, start);
    switch (result) {
        case NumberRead::end:
            return {};
        case NumberRead::notNumber:
            // Either nothing a decimal number begins with, or a number whose
            // exponent has no digits ("1e", "2E+"), or a form strtod takes and
            // formatted extraction does not (hexadecimal, inf, nan).
            if (c.end == start || c.special ||
                (c.end < text.size() && (text[c.end] == 'e' || text[c.end] == 'E')))
                return {};
            return at + "not a number, but strtod reads '" +
                   show(text.substr(start, c.end - start)) + "'";
        case NumberRead::outOfRange:
            if (c.end != start && !c.special && c.range && std::isinf(c.value)) return {};
            return at + "out of range, but strtod reads it as " + std::to_string(c.value);
        case NumberRead::ok:
            break;
    }
    if (pos <= start) return at + "success without moving pos past a number";
    const std::string taken(text.substr(start, pos - start));
    // Only sign, digits, a point and an exponent belong to a number.
    if (taken.find_first_not_of("+-0123456789.eE") != std::string::npos)
        return at + "the number taken holds other characters: '" + show(taken) + "'";
    if (!c.special && c.end != pos)
        return at + "took '" + show(taken) + "', strtod takes '" +
               show(text.substr(start, c.end - start)) + "'";
    char* e = nullptr;
    errno = 0;
    const double d = std::strtod(taken.c_str(), &e);
    if (e != taken.c_str() + taken.size())
        return at + "strtod does not read '" + show(taken) + "' whole";
    if (errno == ERANGE && std::isinf(d))
        return at + "'" + show(taken) + "' read although too large for a double";
    if (!sameBits(value, static_cast<float>(d)))
        return at + "'" + show(taken) + "' read as " + hexBits(value) + ", strtod gives " +
               hexBits(static_cast<float>(d));
    return {};
}

inline bool allPrintable(std::string_view s) {
    return std::ranges::all_of(s, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7f;
    });
}

}  // namespace detail

// Parameter file reader. readParamNumber, called again and again from the
// start of the input, keeps its contract at every call. parseMonthParams either
// succeeds, exactly when the header rule and 72 calls of readParamNumber
// succeed, with each month's four values being those numbers; or it fails with
// a printable problem text naming "number N of 72 (<month>, <field>)" for the
// first number that could not be read, and the reason that call gave; or, when
// that number is a comma between digits right after the number before it, that
// number before, as written with a decimal comma.
inline std::string checkParamFile(std::string_view text) {
    using namespace detail;
    const std::string zText(text);
    std::size_t pos = 0;
    for (std::size_t calls = 0; calls <= text.size(); ++calls) {
        NumberRead r{};
        std::string v = checkOneNumber(text, zText, pos, r);
        if (!v.empty()) return "readParamNumber " + v;
        if (r != NumberRead::ok) break;
    }

    // The header rule: up to and including the first line feed, at most 100 characters.
    pos = 0;
    while (pos < text.size() && pos < kHeaderLimit) {
        if (text[pos++] == '\n') break;
    }
    float numbers[72];
    int readCount = 0;
    NumberRead failure = NumberRead::ok;
    for (; readCount < 72; ++readCount) {
        numbers[readCount] = untouched();
        failure = readParamNumber(text, pos, numbers[readCount]);
        if (failure != NumberRead::ok) break;
    }

    MonthlyParams months{};
    for (MonthParams& m : months) m = {untouched(), untouched(), untouched(), untouched()};
    std::string problem;
    const bool ok = parseMonthParams(text, months, problem);
    if (readCount == 72) {
        if (!ok) return "parseMonthParams fails on 72 readable numbers: " + problem;
        for (int m = 0; m < 12; ++m) {
            const float want[4] = {numbers[6 * m + 2], numbers[6 * m + 3], numbers[6 * m + 4],
                                   numbers[6 * m + 5]};
            const rainseries::MonthParams& month = months[static_cast<std::size_t>(m)];
            const float got[4] = {month.pWet, month.rateMean, month.rateSd, month.rainMax};
            for (int f = 0; f < 4; ++f) {
                if (!sameBits(want[f], got[f]))
                    return std::string("parseMonthParams: ") + kMonthNames[m] + " " +
                           kParamFieldNames[f + 2] + " is " + hexBits(got[f]) + ", the file has " +
                           hexBits(want[f]);
            }
        }
        return {};
    }
    if (ok)
        return "parseMonthParams succeeds although number " + std::to_string(readCount + 1) +
               " cannot be read";
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool decimalComma = failure == NumberRead::notNumber && readCount > 0 && pos > 0 &&
                              pos + 1 < text.size() && text[pos] == ',' && digit(text[pos - 1]) &&
                              digit(text[pos + 1]);
    const int named = decimalComma ? readCount - 1 : readCount;
    const std::string head = "number " + std::to_string(named + 1) + " of 72 (" +
                             kMonthNames[named / 6] + ", " + kParamFieldNames[named % 6] + ") ";
    const std::string reason =
        decimalComma ? "is written with a decimal comma"
        : failure == NumberRead::end
            ? "is missing: the file ends after " + std::to_string(readCount) + " numbers"
        : failure == NumberRead::outOfRange ? "is too large for a number"
                                            : "is not a number";
    if (problem.rfind(head, 0) != 0 || problem.find(reason) == std::string::npos)
        return "parseMonthParams problem '" + show(problem, 200) + "' does not begin with '" +
               head + "' and say '" + reason + "'";
    if (!allPrintable(problem))
        return "parseMonthParams problem not printable: " + show(problem, 200);
    return {};
}

// Answer reader of the dialogue, fed the input as the dialogue feeds it: again
// and again until it stops returning ok. Each call must agree with formatted
// int extraction as the model below reads it: white space skipped, an optional
// sign and the digits that follow, strtol for the value, endOfInput only at the
// end, `value` changed only on ok, and the stream left just after what was
// taken (on failure, after the shown text: the sign and up to 24 characters up
// to white space).
inline std::string checkAnswers(std::string_view input) {
    using namespace detail;
    std::istringstream in{std::string(input)};
    std::size_t pos = 0;
    for (std::size_t calls = 0; calls <= input.size(); ++calls) {
        // The model.
        const std::size_t start = skipSpace(input, pos);
        std::size_t p = start;
        AnswerRead want = AnswerRead::endOfInput;
        long wantValue = 0;
        std::string wantText;
        if (p < input.size()) {
            if (input[p] == '+' || input[p] == '-') wantText += input[p++];
            const std::size_t digits = p;
            while (p < input.size() && input[p] >= '0' && input[p] <= '9') wantText += input[p++];
            if (p == digits) {
                for (int n = 0; n < 24 && p < input.size() && !isSpace(input[p]); ++n)
                    wantText += input[p++];
                want = AnswerRead::notNumber;
            } else {
                errno = 0;
                wantValue = std::strtol(wantText.c_str(), nullptr, 10);
                want = errno == ERANGE || wantValue < std::numeric_limits<int>::min() ||
                               wantValue > std::numeric_limits<int>::max()
                           ? AnswerRead::outOfRange
                           : AnswerRead::ok;
            }
        }

        constexpr int kSentinel = -987654321;
        int value = kSentinel;
        std::string text = "unchanged";
        const AnswerRead got = readAnswer(in, value, text);
        const auto where = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        const std::string at = "answer " + std::to_string(calls + 1) + " at " +
                               std::to_string(start) + " ('" + show(input.substr(start, 24)) +
                               "'): ";
        if (got != want)
            return at + "result " + std::to_string(static_cast<int>(got)) + ", expected " +
                   std::to_string(static_cast<int>(want));
        if (got == AnswerRead::ok && value != static_cast<int>(wantValue))
            return at + "value " + std::to_string(value) + ", expected " +
                   std::to_string(wantValue);
        if (got != AnswerRead::ok && value != kSentinel) return at + "value changed on failure";
        if (got != AnswerRead::ok && text != wantText)
            return at + "text '" + show(text) + "', expected '" + show(wantText) + "'";
        if (where < 0 || static_cast<std::size_t>(where) != p)
            return at + "stream left at " + std::to_string(static_cast<long long>(where)) +
                   ", expected " + std::to_string(p);
        if (got != AnswerRead::ok) return {};
        pos = p;
    }
    return "readAnswer kept returning ok without reading";
}

// Series file reader. On success: a whole number of years, one per line of
// the input, each line 365 tab-separated fields that strtof reads whole to the
// same, finite float. On failure: "no years in the file" exactly for empty
// input, otherwise a problem naming a line N of the input, where the first
// N - 1 lines alone read well and line N alone does not.
inline std::string checkSeriesText(std::string_view text) {
    using namespace detail;
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<float> values;
    std::string problem;
    const bool ok = parseSeriesText(text, values, problem);
    if (ok) {
        if (lines.empty() || values.size() != lines.size() * kDaysPerYear)
            return std::to_string(values.size()) + " values from " + std::to_string(lines.size()) +
                   " lines";
        std::size_t i = 0;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::string_view l = lines[n];
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            std::size_t p = 0;
            for (int k = 0; k < kDaysPerYear; ++k, ++i) {
                const std::size_t tab = std::min(l.find('\t', p), l.size());
                const std::string field(l.substr(p, tab - p));
                const std::string at = "line " + std::to_string(n + 1) + ", value " +
                                       std::to_string(k + 1) + " '" + show(field) + "': ";
                if ((k + 1 < kDaysPerYear) != (tab < l.size())) return at + "not 365 fields";
                p = tab + 1;
                char* e = nullptr;
                const float f = std::strtof(field.c_str(), &e);
                if (field.empty() || e != field.c_str() + field.size())
                    return at + "accepted, but strtof does not read it whole";
                if (!std::isfinite(values[i])) return at + "read as a value that is not finite";
                if (!sameBits(f, values[i]))
                    return at + "read as " + hexBits(values[i]) + ", strtof gives " + hexBits(f);
            }
        }
        return {};
    }
    if (lines.empty()) {
        return problem == "no years in the file" ? std::string{}
                                                 : "empty input gives '" + show(problem, 200) + "'";
    }
    if (problem.rfind("line ", 0) != 0)
        return "problem names no line: '" + show(problem, 200) + "'";
    const std::size_t n = std::strtoul(problem.c_str() + 5, nullptr, 10);
    if (n < 1 || n > lines.size())
        return "problem names line " + std::to_string(n) + " of " + std::to_string(lines.size());
    std::vector<float> part;
    std::string partProblem;
    if (n > 1) {
        const std::size_t prefixEnd =
            static_cast<std::size_t>(lines[n - 2].data() + lines[n - 2].size() - text.data());
        if (!parseSeriesText(text.substr(0, prefixEnd), part, partProblem))
            return "problem names line " + std::to_string(n) +
                   ", but lines before it fail: " + show(partProblem, 200);
    }
    if (parseSeriesText(lines[n - 1], part, partProblem))
        return "problem '" + show(problem, 200) + "', but that line alone reads well";
    return {};
}

// Fast series-value formatter: for each float in the input (4 bytes each,
// native byte order), formatValue writes, within the kValueRoom characters it
// may use, exactly what snprintf("%.6g") writes for the value widened to double;
// and each whole 365 of them, formatSeriesLine writes, within kSeriesLineRoom,
// those texts joined by tabs and ended by a line feed.
inline std::string checkFormatValues(std::string_view bytes) {
    using namespace detail;
    // Buffers of exactly the documented size, so that a sanitizer sees any overrun.
    const std::unique_ptr<char[]> out(new char[kValueRoom]);
    const std::unique_ptr<char[]> lineOut(new char[kSeriesLineRoom]);
    std::string line;
    std::vector<float> row;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v = 0.0f;
        std::memcpy(&v, bytes.data() + i, 4);
        char want[64];
        const int n = std::snprintf(want, sizeof want, "%.6g", static_cast<double>(v));
        const char* end = formatValue(out.get(), v);
        const std::string got(out.get(), static_cast<std::size_t>(end - out.get()));
        if (got != std::string_view(want, static_cast<std::size_t>(n)))
            return "value " + hexBits(v) + ": snprintf gives '" + want + "', formatValue '" +
                   show(got) + "'";
        line.append(want, static_cast<std::size_t>(n));
        line += '\t';
        row.push_back(v);
        if (row.size() == std::size_t{kDaysPerYear}) {
            line.back() = '\n';
            const char* lineEnd = formatSeriesLine(lineOut.get(), row.data());
            const std::string_view gotLine(lineOut.get(),
                                           static_cast<std::size_t>(lineEnd - lineOut.get()));
            if (gotLine != line)
                return "line of the 365 values from byte " + std::to_string(i + 4 - 4 * row.size()) +
                       ": formatSeriesLine differs from the values' texts: '" + show(gotLine, 200) + "'";
            line.clear();
            row.clear();
        }
    }
    return {};
}

// Station file reader. Either the text is accepted, and then the station
// keeps every rule of the format (code of 1 to 32 letters, digits, '-' and '_';
// a name; a finite scale factor above 0; shares in [0, 1]; the parameter file in
// the station file's folder) and the station file written for it reads back to
// the same station; or a StationFileError is thrown whose message names the
// file, a line of the text (or none) and is printable. Nothing else is thrown.
inline std::string checkStationFile(std::string_view text) {
    using namespace detail;
    const std::filesystem::path file = "fuzz/station.toml";
    const std::string prefix = "station file 'fuzz/station.toml'";
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    CollectingDiagnostics warnings;
    StationFile f;
    try {
        f = parseStationText(text, file, warnings);
    } catch (const StationFileError& e) {
        const std::string what = e.what();
        if (what.rfind(prefix, 0) != 0) return "message does not name the file: " + show(what, 200);
        if (e.line() < 0 || e.line() > lines)
            return "message names line " + std::to_string(e.line()) + " of " +
                   std::to_string(lines);
        if (!allPrintable(what)) return "message not printable: " + show(what, 200);
        return {};
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + show(e.what(), 200);
    }
    for (const auto& m : warnings.messages) {
        if (m.text.rfind(prefix, 0) != 0 || !allPrintable(m.text))
            return "warning does not name the file or is not printable: " + show(m.text, 200);
    }
    const Station& s = f.station;
    if (s.code.empty() || s.code.size() > 32 ||
        s.code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
            std::string::npos)
        return "accepted code '" + show(s.code) + "'";
    if (s.name.empty()) return "accepted an empty name";
    if (!(std::isfinite(s.scale) && s.scale > 0.0f)) return "accepted scale " + hexBits(s.scale);
    for (const float share : s.classes.shares) {
        if (!(share >= 0.0f && share <= 1.0f)) return "accepted share " + hexBits(share);
    }
    if (const auto* markov = std::get_if<rainseries::MarkovModel>(&s.model)) {
        for (const rainseries::MarkovMonth& m : markov->months) {
            for (const float p : {m.pWetDry, m.pWetWet, m.pWetDryDry, m.pWetDryWet, m.pWetWetDry,
                                  m.pWetWetWet})
                if (!(p >= 0.0f && p <= 1.0f)) return "accepted a probability outside 0 to 1";
            if (m.limit != 0.0 && !(m.limit > markov->threshold))
                return "accepted a limit not above the threshold";
        }
        StationFile again;
        try {
            CollectingDiagnostics none;
            again = parseStationText(stationFileText(s, *markov), file, none);
        } catch (const std::exception& e) {
            return std::string("the written markov station file does not read back: ") +
                   show(e.what(), 200);
        }
        const rainseries::MarkovModel& a = *markov;
        const auto* readBack = std::get_if<rainseries::MarkovModel>(&again.station.model);
        if (readBack == nullptr) return "the written markov station file reads back to another model";
        const rainseries::MarkovModel& b = *readBack;
        bool same = a.family == b.family && a.tail == b.tail && a.tailShape == b.tailShape &&
                    a.order == b.order && a.threshold == b.threshold && a.yearCv == b.yearCv &&
                    a.yearRho == b.yearRho && a.monthSd == b.monthSd &&
                    a.monthRho == b.monthRho && again.station.code == s.code &&
                    again.station.quota == s.quota;
        for (int m = 0; m < 12; ++m) {
            const rainseries::MarkovMonth& x = a.months[static_cast<std::size_t>(m)];
            const rainseries::MarkovMonth& y = b.months[static_cast<std::size_t>(m)];
            same = same && sameBits(x.pWetDry, y.pWetDry) && sameBits(x.pWetWet, y.pWetWet) &&
                   x.shape == y.shape && x.scale == y.scale && x.weight == y.weight &&
                   x.mean1 == y.mean1 && x.mean2 == y.mean2 && x.limit == y.limit &&
                   sameBits(x.pWetDryDry, y.pWetDryDry) && sameBits(x.pWetDryWet, y.pWetDryWet) &&
                   sameBits(x.pWetWetDry, y.pWetWetDry) && sameBits(x.pWetWetWet, y.pWetWetWet) &&
                   x.tailFrom == y.tailFrom && x.tailScale == y.tailScale;
        }
        if (!same) return "the written markov station file reads back to other parameters";
        return {};
    }
    const auto* classic = std::get_if<rainseries::ClassicModel>(&s.model);
    if (classic == nullptr) return "accepted a model that is neither markov nor classic";
    const std::filesystem::path& paramsPath = classic->paramsFile;
    if (paramsPath.is_relative() && paramsPath.parent_path().empty())
        return "parameter file '" + show(paramsPath.string()) + "' not in the file's folder";
    // Round trip through the writer.
    StationFile again;
    try {
        CollectingDiagnostics none;
        std::string paramsName = paramsPath.string();
        if (paramsPath.is_relative()) paramsName = paramsName.substr(5);  // after "fuzz/"
        again = parseStationText(stationFileText(s, paramsName), file, none);
    } catch (const std::exception& e) {
        return std::string("the written station file does not read back: ") + show(e.what(), 200);
    }
    const Station& t = again.station;
    if (t.code != s.code || t.name != s.name || !sameBits(t.scale, s.scale) ||
        !(t.classes == s.classes) || t.source != s.source ||
        rainseries::parameterFile(t.model) != paramsPath)
        return "the written station file reads back to another station";
    return {};
}

// Record reader and quality control. Either the text is refused with a
// printable reason that names a line of the text (or, for a text without
// dated lines, none) and, when it names a field, a field of that line; or it
// is accepted, and then the record has 365 values per year of consecutive
// years, each not-a-number or a finite amount of at least 0, from its first
// to its last date (nothing outside them), its notes point into it, and its
// layout and quality control (every flag's months inside the record, every
// text printable) can be told.
inline std::string checkRecordText(std::string_view text) {
    using namespace detail;
    const auto lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    DailyRecord r;
    RecordProblem problem;
    std::vector<std::string> warnings;
    bool ok = false;
    try {
        ok = parseRecordText(text, RecordOptions{}, r, problem, warnings);
    } catch (const std::exception& e) {
        return std::string("the reader threw: ") + show(e.what(), 200);
    }
    if (!ok) {
        const std::string& why = problem.reason;
        if (why.empty() || !allPrintable(why)) return "reason empty or not printable: " + show(why, 200);
        if (problem.line < 0 || problem.line > lines)
            return "reason names line " + std::to_string(problem.line) + " of " +
                   std::to_string(lines) + ": " + show(why, 200);
        if (problem.line == 0 && why != "no dated lines in the file" &&
            why.rfind("no years", 0) != 0)
            return "reason names no line: " + show(why, 200);
        if (why.rfind("field ", 0) == 0) {
            const long field = std::strtol(why.c_str() + 6, nullptr, 10);
            // The fields of the line named: at most its separators and quotes allow.
            std::size_t begin = 0;
            for (long n = 1; n < problem.line; ++n) begin = text.find('\n', begin) + 1;
            const std::string_view line = text.substr(begin, text.find('\n', begin) - begin);
            const auto most = static_cast<long>(std::count_if(line.begin(), line.end(), [](char c) {
                                  return c == ',' || c == ';' || c == '\t';
                              })) + 1;
            if (field < 1 || field > most)
                return "reason names field " + std::to_string(field) + " of a line of at most " +
                       std::to_string(most) + ": " + show(why, 200);
        }
        return {};
    }
    for (const std::string& w : warnings)
        if (!allPrintable(w)) return "warning not printable: " + show(w, 200);
    const std::size_t years = r.yearCount();
    if (years == 0 || r.values.size() != years * kDaysPerYear)
        return std::to_string(r.values.size()) + " values for " + std::to_string(years) + " years";
    for (std::size_t y = 1; y < years; ++y)
        if (r.yearLabels[y] != r.yearLabels[y - 1] + 1) return "years not consecutive";
    for (const double v : r.values)
        if (!std::isnan(v) && !(std::isfinite(v) && v >= 0.0))
            return "a value that is no amount: " + std::to_string(v);
    if (r.fromCsv) {
        const auto yearOf = [](const std::string& date) {
            return date.size() == 10 ? std::strtol(date.substr(0, 4).c_str(), nullptr, 10) : -1;
        };
        if (r.lastDate < r.firstDate || yearOf(r.firstDate) != r.yearLabels.front() ||
            yearOf(r.lastDate) != r.yearLabels.back())
            return "first and last dates '" + show(r.firstDate) + "', '" + show(r.lastDate) +
                   "' do not fit the years";
        // The places of the first and last date (29 February counts as 28 February).
        const auto place = [](const std::string& date, std::size_t year) {
            const long month = std::strtol(date.substr(5, 2).c_str(), nullptr, 10);
            const long day = std::min(std::strtol(date.substr(8, 2).c_str(), nullptr, 10),
                                      month == 2 ? 28L : 31L);
            return year * kDaysPerYear + static_cast<std::size_t>(monthStart(static_cast<int>(month) - 1)) +
                   static_cast<std::size_t>(day) - 1;
        };
        const std::size_t first = place(r.firstDate, 0), last = place(r.lastDate, years - 1);
        if (recordDayText(r, first) > r.firstDate || recordDayText(r, last) > r.lastDate)
            return "the first or last date is not where it belongs";
        for (std::size_t i = 0; i < r.values.size(); ++i)
            if (!std::isnan(r.values[i]) && (i < first || i > last))
                return "a value on " + recordDayText(r, i) + ", outside the record's dates";
    } else if (static_cast<long>(years) > lines) {
        return "more years than lines";
    }
    for (const auto* notes : {&r.negativeValues, &r.datesOutOfOrder, &r.repeatedDates})
        for (const RecordNote& n : *notes)
            if (n.day >= r.values.size() || n.line < 1 || n.line > lines)
                return "a note outside the record: day " + std::to_string(n.day) + ", line " +
                       std::to_string(n.line);
    if (!allPrintable(recordLayoutText(r))) return "layout not printable: " + show(recordLayoutText(r), 200);
    QualityReport report;
    try {
        report = checkRecord(r);
    } catch (const std::exception& e) {
        return std::string("quality control threw: ") + show(e.what(), 200);
    }
    for (const QualityFlag& f : report.flags) {
        if (!allPrintable(f.evidence) || !allPrintable(f.first) || !allPrintable(f.last))
            return "a flag not printable: " + show(f.evidence, 200);
        if (f.firstDay > f.lastDay || f.lastDay >= r.values.size())
            return "a flag's days outside the record";
        for (const RecordMonth& m : f.months)
            if (m.year < r.yearLabels.front() || m.year > r.yearLabels.back() || m.month < 1 ||
                m.month > 12)
                return "a flag's month outside the record";
    }
    const std::string summary = qualityText(report);
    for (const char c : summary)
        if (c != '\n' && !allPrintable(std::string_view(&c, 1)))
            return "quality text not printable: " + show(summary, 200);
    return {};
}

// The fuzz targets: their names (folders under fuzz/corpus/ and
// fuzz/regressions/) and checks.
namespace detail {

// Whether every change `s` gives lies above -100 % and at most 1000 %.
inline std::string changesInRange(const Scenario& s) {
    for (const ScenarioChange* c : {&s.wetDays, &s.wetDayMean, &s.drySpell, &s.p99, &s.total}) {
        if (!c->given) continue;
        for (const double v : c->percent)
            if (!(v > -100.0 && v <= 1000.0))
                return "accepted a change of " + show(std::to_string(v));
    }
    if (s.yearCvGiven && !(s.yearCvPercent > -100.0 && s.yearCvPercent <= 1000.0))
        return "accepted a year_cv change of " + show(std::to_string(s.yearCvPercent));
    if (s.total.given && s.wetDays.given && s.wetDayMean.given)
        return "accepted total with both wet_days and wet_day_mean";
    return {};
}

// An Error of a reader of `file`: its message starts with `prefix`, names a
// line of the text's `lines` (or none) and is printable.
inline std::string namesItsPlace(const Error& e, const std::string& prefix, long lines) {
    const std::string what = e.what();
    if (what.rfind(prefix, 0) != 0) return "message does not name the file: " + show(what, 200);
    if (e.problem().line < 0 || e.problem().line > lines)
        return "message names line " + std::to_string(e.problem().line) + " of " +
               std::to_string(lines);
    if (!allPrintable(what)) return "message not printable: " + show(what, 200);
    return {};
}

}  // namespace detail

// Scenario file reader. Either the text is refused with an Error (invalid)
// whose message names the file and a line of the text (or none) and is
// printable; or every change it gives lies above -100 % and at most 1000 %,
// and total is not given with both wet_days and wet_day_mean.
inline std::string checkScenarioFile(std::string_view text) {
    using namespace detail;
    const auto lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    try {
        return changesInRange(parseScenarioText(text, "fuzz/scenario.toml"));
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::invalid)
            return "refused as other than invalid: " + show(e.what(), 200);
        return namesItsPlace(e, "scenario file 'fuzz/scenario.toml'", lines);
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + show(e.what(), 200);
    }
}

// Scenario grid reader. Either the text is refused as the scenario file is;
// or it holds at least one scenario, each named by a station code that no
// other scenario of the grid has, each change in range.
inline std::string checkScenarioGrid(std::string_view text) {
    using namespace detail;
    const auto lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<Scenario> grid;
    try {
        grid = parseScenarioGrid(text, "fuzz/grid.csv");
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::invalid)
            return "refused as other than invalid: " + show(e.what(), 200);
        return namesItsPlace(e, "fuzz/grid.csv", lines);
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + show(e.what(), 200);
    }
    if (grid.empty()) return "accepted a grid of no scenario";
    std::vector<std::string> names;
    for (const Scenario& s : grid) {
        if (!isStationCode(s.name)) return "accepted the name " + show(s.name);
        if (std::find(names.begin(), names.end(), s.name) != names.end())
            return "accepted the name " + show(s.name) + " twice";
        names.push_back(s.name);
        std::string wrong = changesInRange(s);
        if (!wrong.empty()) return wrong;
    }
    return {};
}

struct Target {
    const char* name;
    std::string (*check)(std::string_view);
};
inline constexpr Target kTargets[] = {
    {"param_file", checkParamFile},       {"answers", checkAnswers},
    {"series_text", checkSeriesText},     {"format_value", checkFormatValues},
    {"station_file", checkStationFile},   {"record", checkRecordText},
    {"scenario_file", checkScenarioFile}, {"scenario_grid", checkScenarioGrid},
};

}  // namespace fuzzchecks
