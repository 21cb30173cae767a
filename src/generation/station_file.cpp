#include "rainseries/generation/station_file.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <toml++/toml.h>

#include "rainseries/core/files.h"
#include "rainseries/core/text.h"

namespace rainseries {

namespace {

std::string errorMessage(const std::filesystem::path& file, int line, const std::string& key,
                         const std::string& reason) {
    std::string text = "station file " + rainseries::quoted(file.string(), 200);
    if (line > 0) text += ", line " + std::to_string(line);
    if (!key.empty()) text += ", key " + rainseries::quoted(key);
    return text + ": " + reason;
}

// A number as messages show it: general notation, "nan" for not-a-number.
std::string numberText(double v) { return std::isnan(v) ? "nan" : formatGeneral(v, 6); }

// Text from outside made printable: bytes outside printable ASCII as \xNN.
std::string printable(std::string_view text) {
    const std::string q = rainseries::quoted(text, 400);
    return q.substr(1, q.size() - 2);
}

// The shortest text that reads back to `v` as a float.
std::string shortest(float v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, res.ptr};
}

// A TOML basic string holding `text` (valid UTF-8): quotes, backslashes and
// control characters escaped.
std::string tomlString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : text) {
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

class Reader {
  public:
    Reader(const std::filesystem::path& file, Diagnostics& warnings)
        : file_(file), warnings_(warnings) {}

    StationFile read(std::string_view text) {
        toml::table table;
        try {
            table = toml::parse(text, file_.string());
        } catch (const toml::parse_error& e) {
            fail(lineOf(e.source()), {}, "not a TOML file: " + printable(e.description()));
        }
        for (const auto& [key, node] : table) {
            bool known = false;
            for (const std::string_view k : kStationFileKeys) known = known || key.str() == k;
            if (known) continue;
            std::string reason = "unknown key " + rainseries::quoted(key.str());
            const std::string_view near = nearestWord(key.str(), kStationFileKeys);
            if (!near.empty()) {
                reason.append("; did you mean '").append(near).append("'?");
            } else {
                reason += "; the keys are";
                for (const std::string_view k : kStationFileKeys) reason.append(" ").append(k);
            }
            fail(lineOf(key.source()), {}, reason);
        }

        StationFile result;
        Station& station = result.station;
        station.number = 0;
        station.code = requiredString(table, "code");
        if (!isStationCode(station.code))
            fail(lineOf(table.get("code")->source()), "code",
                 "the code must be 1 to 32 letters, digits, '-' or '_', not " +
                     rainseries::quoted(station.code));
        station.name = requiredString(table, "name");
        if (station.name.empty()) fail(lineOf(table.get("name")->source()), "name", "is empty");
        station.scale = readScale(table);
        station.classes = readClasses(table);
        const std::string params = requiredString(table, "params");
        result.paramsLine = lineOf(table.get("params")->source());
        if (params.empty()) fail(result.paramsLine, "params", "is empty");
        result.paramsPath = file_.parent_path() / params;
        if (table.contains("source")) station.source = requiredString(table, "source");
        if (const toml::node* model = table.get("model")) {
            if (model->is_table())
                fail(lineOf(model->source()), "model",
                     "a [model] table is not known to this version; the only model is "
                     "model = \"classic\"");
            const std::string name = requiredString(table, "model");
            if (name != "classic")
                fail(lineOf(model->source()), "model",
                     "unknown model " + rainseries::quoted(name) + "; the only model is \"classic\"");
            result.model = name;
        }
        return result;
    }

    [[noreturn]] void fail(int line, const std::string& key, const std::string& reason) const {
        throw StationFileError(file_, line, key, reason);
    }

  private:
    static int lineOf(const toml::source_region& region) {
        return static_cast<int>(region.begin.line);
    }

    std::string requiredString(const toml::table& table, const char* key) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) fail(0, key, "is missing");
        const std::optional<std::string> value = node->value_exact<std::string>();
        if (!value) fail(lineOf(node->source()), key, "must be a string in quotes");
        return *value;
    }

    // A number: a TOML integer or floating-point value. Fails with `what`.
    double number(const toml::node& node, const std::string& key, const std::string& what) const {
        if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
        if (const auto* f = node.as_floating_point()) return f->get();
        fail(lineOf(node.source()), key, what);
    }

    float readScale(const toml::table& table) const {
        const toml::node* node = table.get("scale");
        if (node == nullptr) return 1.0f;
        const std::string what = "the scale factor must be a finite number above 0";
        const double value = number(*node, "scale", what);
        const auto scale = static_cast<float>(value);
        if (!(std::isfinite(scale) && scale > 0.0f))
            fail(lineOf(node->source()), "scale", what + ", not " + numberText(value));
        return scale;
    }

    ClassTable readClasses(const toml::table& table) const {
        const toml::node* node = table.get("classes");
        if (node == nullptr) return ClassTable::noCheck();
        const int line = lineOf(node->source());
        const toml::array* list = node->as_array();
        if (list == nullptr)
            fail(line, "classes", "must be a list of ten shares in [ ], one per 100-mm class");
        if (list->size() != 10)
            fail(line, "classes",
                 "must be a list of ten shares, one per 100-mm class, not " +
                     std::to_string(list->size()));
        ClassTable classes;
        for (std::size_t c = 0; c < 10; ++c) {
            const toml::node& item = (*list)[c];
            const std::string what = "share " + std::to_string(c + 1) + " (" +
                                     classLabel(static_cast<int>(c)) +
                                     ") must be a number from 0 to 1";
            const double share = number(item, "classes", what);
            if (!(share >= 0.0 && share <= 1.0))
                fail(lineOf(item.source()), "classes", what + ", not " + numberText(share));
            classes.shares[c] = static_cast<float>(share);
        }
        const double sum = classes.sum();
        if (!classes.checksNothing() && (sum < 0.98 || sum > 1.02))
            warnings_.warning(errorMessage(
                file_, line, "classes",
                "the shares sum to " + formatGeneral(sum, 4) +
                    ", not 1 (0.98 to 1.02): the class quotas may not fill, or may close "
                    "before the series does"));
        return classes;
    }

    const std::filesystem::path& file_;
    Diagnostics& warnings_;
};

}  // namespace

bool isStationCode(std::string_view code) {
    return !code.empty() && code.size() <= 32 &&
           code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789-_") == std::string_view::npos;
}

StationFileError::StationFileError(const std::filesystem::path& file, int line, std::string key,
                                   std::string reason)
    : std::runtime_error(errorMessage(file, line, key, reason)),
      file_(file),
      problem_{file.string(), line, 0, std::move(key), std::move(reason)} {}

StationFile parseStationText(std::string_view text, const std::filesystem::path& file,
                             Diagnostics& warnings) {
    return Reader(file, warnings).read(text);
}

StationFile readStationFile(const std::filesystem::path& file, Diagnostics& warnings) {
    std::string text;
    std::string reason;
    if (!readWholeFile(file, text, reason))
        throw StationFileError(file, 0, {}, "cannot be read: " + reason);
    StationFile result = parseStationText(text, file, warnings);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(result.paramsPath, ec))
        throw StationFileError(file, result.paramsLine, "params",
                               "the parameter file " + rainseries::quoted(result.paramsPath.string(), 200) +
                                   " is not there");
    return result;
}

std::string stationFileText(const Station& station, std::string_view paramsName) {
    std::string text = "# rainseries station file\n";
    text += "code = " + tomlString(station.code) + "\n";
    text += "name = " + tomlString(station.name) + "\n";
    text += "scale = " + shortest(station.scale) + "\n";
    if (station.classes.checksNothing()) {
        text += "# no class table: annual totals are not checked (a table is a list of ten "
                "shares, one per 100-mm class)\n";
    } else {
        text += "classes = [";
        for (std::size_t c = 0; c < 10; ++c) {
            if (c > 0) text += ", ";
            text += shortest(station.classes.shares[c]);
        }
        text += "]\n";
    }
    text += "params = " + tomlString(paramsName) + "\n";
    if (!station.source.empty()) text += "source = " + tomlString(station.source) + "\n";
    return text;
}

}  // namespace rainseries
