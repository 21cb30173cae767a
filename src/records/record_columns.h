// The columns of a delimited record: names of a header line as a map from
// what a column holds to its place, so that a quantity is found by any of its
// usual names, whatever the letter case and unit suffix.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rainseries {

// A column name split into what it names and its unit: "prcp_mm" and
// "Prcp (mm)" are ("prcp", "mm"); "date" is ("date", "").
struct ColumnName {
    std::string base;  // lower case, without the unit
    std::string unit;  // lower case; empty when none is given
};
ColumnName splitColumnName(std::string_view name);

// Usual names of what a record's columns hold (bases, lower case).
inline constexpr std::string_view kDateNames[] = {"date", "day", "time", "datetime"};
inline constexpr std::string_view kRainNames[] = {
    "prcp", "precip", "precipitation", "rain", "rainfall", "ppt", "pr", "rr", "pcp"};

inline constexpr std::string_view kTmaxNames[] = {"tmax", "tx", "tasmax", "maxt", "max_temp",
                                                  "temp_max", "tmx", "maxtemp"};
inline constexpr std::string_view kTminNames[] = {"tmin", "tn", "tasmin", "mint", "min_temp",
                                                  "temp_min", "tmn", "mintemp"};
inline constexpr std::string_view kRadiationNames[] = {"srad", "radn", "rsds", "radiation",
                                                       "rad", "solar", "rs", "swrad"};

// The header's columns, looked up by name.
class ColumnMap {
  public:
    ColumnMap() = default;
    explicit ColumnMap(std::vector<std::string> names);

    bool empty() const { return names_.empty(); }
    const std::vector<std::string>& names() const { return names_; }
    // 0-based index of the column named exactly `name` (letter case ignored,
    // spaces around it too), or none.
    std::optional<std::size_t> named(std::string_view name) const;
    // 0-based indices of the columns whose base is one of `bases`.
    std::vector<std::size_t> holding(std::span<const std::string_view> bases) const;
    // The unit of column `index` ("" when its name gives none).
    const std::string& unit(std::size_t index) const { return split_[index].unit; }
    // The names quoted and comma-separated, for a message ("'date', 'prcp_mm'"), the
    // first eight of more.
    std::string list() const;

  private:
    std::vector<std::string> names_;
    std::vector<ColumnName> split_;
};

}  // namespace rainseries
