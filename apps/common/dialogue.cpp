/*
 * Asks for a station, a number of years and a number of series, then hands the run to runSeries.
 * The first answer that cannot be read, or a number of years below 1, is reported through the
 * diagnostics and ends the dialogue with kExitUnusable before any series starts. All three answers
 * come from one stream, so what one read leaves behind is what the next one sees.
 */
#include "common/dialogue.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <ctime>
#include <istream>
#include <ostream>

#include "common/series_printer.h"

namespace rainseries::tools {

// Past the sentry this works on the stream buffer itself and stops before the first character that
// does not fit. Answering "30.5" for the years stores 30 and leaves ".5", which the next prompt
// reads and refuses as not a number.
AnswerRead readAnswer(std::istream& in, int& value, std::string& text) {
    text.clear();
    std::istream::sentry skipSpace(in);  // skips leading white space
    if (!skipSpace) return AnswerRead::endOfInput;
    std::streambuf* sb = in.rdbuf();
    const auto peek = [&] { return sb->sgetc(); };
    constexpr auto kEof = std::char_traits<char>::eof();
    if (peek() == '+' || peek() == '-') text += static_cast<char>(sb->sbumpc());
    while (peek() != kEof && peek() >= '0' && peek() <= '9') text += static_cast<char>(sb->sbumpc());
    // A sign alone is no number: for "-x" the text is "-" here, and the loop below adds the "x" so
    // that the message shows both.
    const bool hasDigits = !text.empty() && text.back() >= '0' && text.back() <= '9';
    if (!hasDigits) {
        // Show what stands there, up to the next white space.
        for (int n = 0; n < 24 && peek() != kEof && !std::isspace(peek()); ++n)
            text += static_cast<char>(sb->sbumpc());
        if (text.empty() && peek() == kEof) return AnswerRead::endOfInput;
        return AnswerRead::notNumber;
    }
    // from_chars accepts a minus but no plus, so "+5" is parsed from the 5. The result goes into v
    // first, which keeps `value` unchanged when the digits overflow an int.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    int v = 0;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) return AnswerRead::outOfRange;
    value = v;
    return AnswerRead::ok;
}

namespace {

// Reads one answer; on failure reports it and returns false.
bool answer(std::istream& in, std::ostream& out, Diagnostics& diagnostics, const char* what,
            int& value) {
    // The prompt must be visible before the read blocks.
    out.flush();
    std::string text;
    switch (readAnswer(in, value, text)) {
        case AnswerRead::ok:
            return true;
        case AnswerRead::notNumber:
            diagnostics.error(std::string("answer for ") + what + ": '" + text +
                              "' is not a whole number");
            return false;
        case AnswerRead::outOfRange:
            diagnostics.error(std::string("answer for ") + what + ": " + text +
                              " is outside the range of a whole number (int)");
            return false;
        case AnswerRead::endOfInput:
            diagnostics.error(std::string("answer for ") + what +
                              ": input ended before it was given");
            return false;
    }
    return false;
}

}  // namespace

std::string menuText() {
    std::string text =
        "Select station (with data base details):\n"
        "  [30 years of data are normally considered representative]\n\n";
    for (const Station& s : catalogue()) {
        // Pads one-digit numbers so that " 9." and "10." line up.
        if (s.number < 10) text += ' ';
        text += std::to_string(s.number) + ". " + s.description + "\n";
    }
    return text;
}

int runDialogue(std::istream& in, std::ostream& out, Diagnostics& diagnostics,
                InterruptCleanup* interrupts) {
    out << menuText();
    int stationNumber = 0;
    RunOptions options;
    if (!answer(in, out, diagnostics, "the station number", stationNumber)) return kExitUnusable;
    out << "Enter number of years in each time series (should be at least 30):\n";
    if (!answer(in, out, diagnostics, "the number of years", options.years)) return kExitUnusable;
    if (options.years < 1) {
        diagnostics.error("the number of years must be at least 1, not " +
                          std::to_string(options.years));
        return kExitUnusable;
    }
    const Station station = Station::menuChoice(stationNumber);
    out << "Enter number of time series (=files) you want to have:\n";
    if (!answer(in, out, diagnostics, "the number of series", options.series))
        return kExitUnusable;
    // Two runs started within the same second with the same answers get the same seed.
    options.seed = static_cast<std::uint64_t>(std::time(nullptr));
    // A negative number of series asks for none.
    options.series = std::max(options.series, 0);
    options.temporaryFiles = interrupts;
    // The dialogue writes until the disk refuses, as it always has.
    options.checkFreeSpace = false;
    // The printer keeps a pointer to `station`, which lives until runSeries returns. Without a
    // progress observer its stopRequested answers false.
    SeriesPrinter printer(station, out, diagnostics, nullptr, interrupts);
    return runSeries(station, options, printer);
}

}  // namespace rainseries::tools
