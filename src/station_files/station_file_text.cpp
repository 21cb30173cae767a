/*
 * Turns a Station back into the TOML text of a station file. The overload that takes only a
 * station picks one of two others by its daily model; they share the opening lines and the weather
 * text at the end, and differ in what stands between: a params line, or a [markov] table and,
 * where there is one, a [transient_end] table. The order of the pieces matters, since in TOML a
 * key belongs to the last table header above it. The rule for station codes is here as well.
 */
#include "station_files/station_file.h"

#include <charconv>
#include <variant>

#include "core/text.h"
#include "station_files/station_weather_text.h"

namespace rainseries {

namespace {

// A TOML basic string holding `text` (valid UTF-8): quotes, backslashes and
// control characters escaped.
std::string tomlString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast keeps the bytes of a UTF-8 sequence out of the escaping branch.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + '"';
}

// The shortest text that reads back to `v` as a double.
std::string shortestDouble(double v) {
    // 64 characters hold the shortest form of any double, so the conversion cannot run out of
    // room. A whole value comes out without a decimal point, 12.0 as 12, which TOML types as an
    // integer; a reader has to accept integers as numbers too.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, res.ptr};
}

// The lines common to both models: code to classes.
std::string stationHead(const Station& station) {
    std::string text = "# rainseries station file\n";
    text += "code = " + tomlString(station.code) + "\n";
    text += "name = " + tomlString(station.name) + "\n";
    text += "scale = " + shortestText(station.scale) + "\n";
    // A comment stands in for the missing key, so the file still tells its reader that totals go
    // unchecked, while a parser sees no class table.
    if (station.classes.checksNothing()) {
        text += "# no class table: annual totals are not checked (a table is a list of ten "
                "shares, one per 100-mm class)\n";
    } else {
        text += "classes = [";
        for (std::size_t c = 0; c < kClassCount; ++c) {
            if (c > 0) text += ", ";
            text += shortestText(station.classes.shares[c]);
        }
        text += "]\n";
    }
    // Capped is the default when the key is absent, so only the other rule is written.
    if (station.quota == QuotaRule::stratified) text += "quota = \"stratified\"\n";
    return text + stationPlaceText(station);
}

}  // namespace

// A code is 1 to 32 ASCII letters, digits, hyphens or underscores. Codes name the series files,
// and with this list no path separator, dot or space can get into such a name. Spelling the
// characters out also keeps the answer independent of the locale.
bool isStationCode(std::string_view code) {
    return !code.empty() && code.size() <= 32 &&
           code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789-_") == std::string_view::npos;
}

std::string stationFileText(const Station& station, std::string_view paramsName) {
    std::string text = stationHead(station);
    text += "params = " + tomlString(paramsName) + "\n";
    if (!station.source.empty()) text += "source = " + tomlString(station.source) + "\n";
    // The weather text goes last: a table opened in it would take any line written after it as a
    // key of its own.
    return text + stationWeatherText(station);
}

namespace {

// The month lists of a [markov] table (tail_shape among them when
// `withTailShape`) for `months`, in the form of `params`.
std::string monthLists(const MarkovModel& params, const std::array<MarkovMonth, kMonths>& months,
                       bool withTailShape) {
    // Family, order and tail come from `params` even when `months` are those of the transient's
    // end, so both tables hold the same kinds of list.
    const bool gamma = params.family == AmountFamily::gamma;
    const bool tail = params.tail == AmountTail::generalizedPareto;
    std::string text;
    // Appends one line to `text`: the key, then what `field` makes of each month, January first.
    auto list = [&](const char* key, auto field) {
        text += key;
        text += " = [";
        for (int m = 0; m < 12; ++m) {
            if (m > 0) text += ", ";
            text += field(months[static_cast<std::size_t>(m)]);
        }
        text += "]\n";
    };
    list("p_wet_dry", [](const MarkovMonth& x) { return shortestText(x.pWetDry); });
    list("p_wet_wet", [](const MarkovMonth& x) { return shortestText(x.pWetWet); });
    // An order 2 chain has these four lists in addition to the two above, not in their place.
    if (params.order == 2) {
        list("p_wet_dry_dry", [](const MarkovMonth& x) { return shortestText(x.pWetDryDry); });
        list("p_wet_dry_wet", [](const MarkovMonth& x) { return shortestText(x.pWetDryWet); });
        list("p_wet_wet_dry", [](const MarkovMonth& x) { return shortestText(x.pWetWetDry); });
        list("p_wet_wet_wet", [](const MarkovMonth& x) { return shortestText(x.pWetWetWet); });
    }
    if (gamma) {
        list("shape", [](const MarkovMonth& x) { return shortestDouble(x.shape); });
        list("scale", [](const MarkovMonth& x) { return shortestDouble(x.scale); });
    } else {
        list("weight", [](const MarkovMonth& x) { return shortestDouble(x.weight); });
        list("mean1", [](const MarkovMonth& x) { return shortestDouble(x.mean1); });
        list("mean2", [](const MarkovMonth& x) { return shortestDouble(x.mean2); });
    }
    if (tail) {
        // One number for the whole model rather than a month list, so the table of the transient's
        // end leaves it out.
        if (withTailShape) text += "tail_shape = " + shortestDouble(params.tailShape) + "\n";
        list("tail_from", [](const MarkovMonth& x) { return shortestDouble(x.tailFrom); });
        list("tail_scale", [](const MarkovMonth& x) { return shortestDouble(x.tailScale); });
    }
    // One month with a limit is enough to write all twelve. With 80 in July alone, the list has 80
    // in seventh place and 0, meaning none, in the others.
    bool anyLimit = false;
    for (const MarkovMonth& x : months) anyLimit = anyLimit || x.limit > 0.0;
    if (anyLimit) list("limit", [](const MarkovMonth& x) { return shortestDouble(x.limit); });
    return text;
}

}  // namespace

std::string stationFileText(const Station& station, const MarkovModel& params) {
    std::string text = stationHead(station);
    // Written before the [markov] header; below it, the source would become a key of that table.
    if (!station.source.empty()) text += "source = " + tomlString(station.source) + "\n";
    text += "model = \"markov\"\n\n[markov]\n";
    const bool gamma = params.family == AmountFamily::gamma;
    const bool tail = params.tail == AmountTail::generalizedPareto;
    text += std::string("family = \"") + (gamma ? "gamma" : "mixture") + "\"\n";
    if (tail) text += "tail = \"gpd\"\n";
    text += "threshold = " + shortestDouble(params.threshold) + "\n";
    if (params.order == 2) text += "order = 2\n";
    text += "year_cv = " + shortestDouble(params.yearCv) + "\n";
    // The note in the file depends on year_cv as well: at 0 there is no year factor for the
    // correlation to act on.
    if (params.yearRho > 0.0) {
        text += "year_rho = " + shortestDouble(params.yearRho) + "\n";
        if (params.yearCv > 0.0)
            text += "# year_rho above 0: a series keeps its years in the order generated (no "
                    "shuffle), and the station takes no class table\n";
    }
    // Each of the month factor's keys when it is not its default, 0: a
    // correlation without a spread does nothing, but is the file's to keep.
    if (params.monthSd > 0.0) text += "month_sd = " + shortestDouble(params.monthSd) + "\n";
    if (params.monthRho > 0.0) text += "month_rho = " + shortestDouble(params.monthRho) + "\n";
    text += monthLists(params, params.months, true);
    if (params.transientEnd) {
        text += "\n# the series' last year: each year's parameters lie on the straight line from "
                "[markov]'s to these, and a series keeps its years in the order generated\n"
                "[transient_end]\nyear_cv = " +
                shortestDouble(params.transientEnd->yearCv) + "\n";
        // Takes the form from `params` and the values from the end's months. Family, threshold,
        // order and the correlations are written once, under [markov], and hold for both ends of
        // the line.
        text += monthLists(params, params.transientEnd->months, false);
    }
    return text + stationWeatherText(station);
}

std::string stationFileText(const Station& station) {
    struct Text {
        const Station& station;
        std::string operator()(const ClassicModel& m) const {
            // generic_string uses forward slashes on Windows too, so the path needs no escaped
            // backslashes and reads the same on other platforms.
            return stationFileText(station, m.paramsFile.generic_string());
        }
        std::string operator()(const MarkovModel& m) const { return stationFileText(station, m); }
    };
    // Text needs an operator for each type the model can hold; std::visit does not compile
    // otherwise.
    return std::visit(Text{station}, station.model);
}

}  // namespace rainseries
