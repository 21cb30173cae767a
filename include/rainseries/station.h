// Stations: a code that names their files, a name, a scale factor, a class
// table of annual totals and a daily model; the catalogue of the seventeen
// built-in stations; station files.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rainseries/models.h"

namespace rainseries {

// Annual totals fall into ten classes of 100 mm: class c covers [100 c,
// 100 (c + 1)) mm. Years of 1000 mm or more fall into none.
inline constexpr int kClassCount = 10;

// A station's class table: the observed share of years in each class.
struct ClassTable {
    // Shares of the ten classes; every share 1 means "no check".
    std::array<float, kClassCount> shares{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    // The table that checks nothing: every year below 1000 mm is accepted.
    static constexpr ClassTable noCheck() { return {}; }

    // True when every share is 1, so no class ever fills. Never fails.
    bool checksNothing() const;

    // Mean annual total the table implies: the class midpoints (50, 150, ...
    // 950 mm) weighted by the shares, divided by the sum of the shares; 0 when
    // the shares sum to 0. Never fails.
    double mean() const;

    // Sum of the ten shares.
    double sum() const;

    friend bool operator==(const ClassTable&, const ClassTable&) = default;
};

// How class quotas take a series' years (see generation/quotas.h).
enum class QuotaRule {
    // A class takes a year while its count is below its share of the series'
    // years; years come first come, first served; years of 1000 mm or more are
    // rejected, with or without a class table. The catalogue's rule.
    capped,
    // Each class's count is fixed before the series: the share times the years
    // rounded down, plus one more for classes drawn by their fractional parts
    // (stratified: the expected count is exactly the share times the years);
    // candidates fill the counts. Without a class table every year is taken,
    // 1000 mm or more included. For station files that ask for it.
    stratified,
};

// Whether `code` may be a station's code: 1 to 32 letters, digits, '-' or '_'.
// Never fails.
bool isStationCode(std::string_view code);

// Reads a class table written as ten comma-separated shares ("0.1,0.2,..."),
// the classes from 0-100 mm up; spaces around a share are allowed. Throws
// Error (invalid) naming the share (1 ... 10) and its text, or the number of
// shares found, unless each is a number from 0 to 1.
ClassTable classTableFromText(std::string_view text);

struct Station {
    int number = 0;           // catalogue menu number 1 ... 17; 0 for any other station
    std::string code{};         // names the series files (and a catalogue station's <code>.txt)
    std::string name{};         // for people: "Windhoek"
    std::string description{};  // the catalogue's note on the data: "WINDHOEK: 14 years within 1957-2005"
    float scale = 1.0f;       // factor applied to every wet-day amount
    ClassTable classes{};       // target class shares; ClassTable::noCheck() for none
    std::string source{};       // free text: where the parameters come from; may be empty
    DailyModel model{};         // the daily model and its parameters
    QuotaRule quota = QuotaRule::capped;  // how the class table takes years
    // Where the station is: degrees north (south negative) and east (west
    // negative), metres above sea level; none where not known.
    std::optional<double> latitude{}, longitude{}, elevation{};
    // Temperature and radiation beside the rain (a station with a latitude);
    // none: rain alone.
    std::optional<WeatherModel> weather{};

    // Catalogue station `number` (1 ... 17), its parameters read from
    // <code>.txt in `paramsDir` (the working folder when empty) for each
    // series. Throws Error (invalid) for any other number.
    static Station builtin(int number, const std::filesystem::path& paramsDir = {});
    // The station of every menu number without an entry: code Somewh, scale 1,
    // no check, its parameters from Somewh.txt in `paramsDir`. Never fails.
    static Station fallback(const std::filesystem::path& paramsDir = {});
    // What the interactive program's menu selects for `number`: builtin(number)
    // for 1 ... 17, else fallback(). Never fails.
    static Station menuChoice(int number, const std::filesystem::path& paramsDir = {});
};

// The parameter file <code>.txt in `dir` (the working folder when empty):
// where a catalogue station's parameters are read. Never fails.
std::filesystem::path parameterFileIn(const std::filesystem::path& dir, std::string_view code);

// `station` with its parameters read from the parameter file `file` for each
// series (a classic model; months held are dropped). Throws Error (invalid)
// for a station of the markov model, which has no parameter file.
Station withParameterFile(Station station, const std::filesystem::path& file);

// The seventeen catalogue stations in menu order, their parameters from
// <code>.txt in the working folder. Never fails.
std::span<const Station> catalogue();

}  // namespace rainseries
