// The network file: its stations and the correlations that join them.
#include <toml++/toml.h>

#include <Eigen/Eigenvalues>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/text.h"
#include "rainseries/network.h"
#include "rainseries/rainseries.h"
#include "station_files/station_file.h"

namespace rainseries {

// Gives the identity matrix, stored as one flat list: the diagonal element of row i sits at i *
// size + i, so size 2 gives 1, 0, 0, 1. The counts are widened to std::size_t before multiplying,
// so the product is not computed in int.
Correlations Correlations::independent(int size) {
    Correlations c;
    c.size = size;
    c.values.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i)
        c.values[i * static_cast<std::size_t>(size) + i] = 1.0;
    return c;
}

namespace {

// refuseUnknownKeys() checks against these lists and prints them in this order. A key that the
// reader learns to read must be added here too, or files that use it are refused.
constexpr std::string_view kNetworkKeys[] = {"name", "station", "correlations"};
constexpr std::string_view kCorrelationKeys[] = {"occurrence", "amounts", "year", "weather"};
constexpr std::string_view kStationKeys[] = {"file", "day_shift"};
constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// How far a matrix may be from symmetric, and the least eigenvalue that
// counts as positive definite: a network's correlations are fitted and
// written with 6 significant digits, and a generator draws through their
// Cholesky factor, which needs a margin above 0.
constexpr double kSymmetryTolerance = 1e-6;
// For two stations with correlation r the eigenvalues are 1 + r and 1 - r. So r = 0.9999995 leaves
// 0.0000005, below this limit, and is refused, while 0.999 leaves 0.001 and passes.
constexpr double kLeastEigenvalue = 1e-6;

// The line where the node starts in the file, counted from 1. Callers with no node to point at
// pass 0 to fail() instead, which then names no line.
int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// A value as messages show it: a number in general notation ("nan" for
// not-a-number), a string quoted, "a list" or "a table".
std::string valueText(const toml::node& node) {
    // value<double>() takes a TOML integer as well as a float, so 2 and 2.0 both show as numbers.
    // The string test below is exact and matches strings only.
    if (const std::optional<double> v = node.value<double>())
        return std::isnan(*v) ? "nan" : formatGeneral(*v, 6);
    if (const std::optional<std::string> text = node.value_exact<std::string>())
        return rainseries::quoted(*text, 60);
    if (node.is_array()) return "a list";
    if (node.is_table()) return "a table";
    // Dates and times, for example, are neither numbers, strings, lists nor tables and end here.
    return "that value";
}

// Makes text fit for a message without quotes around it: quoted() does the work, then its first
// and last characters are cut off. This relies on quoted() putting exactly one character at each
// end.
std::string printable(std::string_view text) {
    const std::string q = rainseries::quoted(text, 400);
    return q.substr(1, q.size() - 2);
}

// Reads one network file. Every check that does not hold ends in fail(), which throws, so a caller
// gets either a whole Network or an Error and never a half-filled one.
class NetworkReader {
  public:
    NetworkReader(const std::filesystem::path& file, Diagnostics* warnings)
        : file_(file), warnings_(warnings) {}

    Network read(std::string_view text) {
        toml::table table;
        try {
            table = toml::parse(text, file_.string());
        } catch (const toml::parse_error& e) {
            fail(static_cast<int>(e.source().begin.line), {},
                 "not a TOML file: " + printable(e.description()));
        }
        // Unknown keys are refused before any value is read, so a misspelt optional key is
        // reported instead of being silently ignored.
        refuseUnknownKeys(table, kNetworkKeys, "");
        Network network;
        // The name is optional: without it network.name keeps its default. value_exact() does not
        // convert, so name = 5 is refused.
        if (const toml::node* name = table.get("name")) {
            const std::optional<std::string> value = name->value_exact<std::string>();
            if (!value) fail(lineOf(*name), "name", "must be a string in quotes");
            network.name = *value;
        }
        // The stations come first because their count is the size n that every matrix must have.
        // Row and column i of a matrix belong to the i-th [[station]] table.
        readStations(table, network);
        const toml::node* node = table.get("correlations");
        if (node == nullptr)
            fail(0, "correlations", "is missing: a network needs a [correlations] table");
        if (!node->is_table())
            fail(lineOf(*node), "correlations", "must be a [correlations] table");
        const toml::table& correlations = *node->as_table();
        refuseUnknownKeys(correlations, kCorrelationKeys, "correlations.");
        const int n = static_cast<int>(network.stations.size());
        network.occurrence = monthly(correlations, "occurrence", n);
        network.amounts = monthly(correlations, "amounts", n);
        network.year = single(correlations, "year", n);
        if (const toml::node* weather = correlations.get("weather")) {
            // The first station without a weather model, in file order, stops the reading. The
            // line reported is that of the weather key, while the message names the station.
            for (const NetworkStation& s : network.stations)
                if (!s.station.weather)
                    fail(lineOf(*weather), "correlations.weather",
                         "station " + s.station.code + " (" +
                             rainseries::quoted(s.file.string(), 200) +
                             ") has no weather model: weather correlations join stations that "
                             "all have one");
            network.weather = monthly(table, "weather", n);
        }
        return network;
    }

  private:
    [[noreturn]] void fail(int line, const std::string& key, const std::string& reason) const {
        std::string text = "network file " + rainseries::quoted(file_.string(), 200);
        if (line > 0) text += ", line " + std::to_string(line);
        if (!key.empty()) text += ", key " + rainseries::quoted(key);
        throw Error(ErrorKind::invalid, text + ": " + reason,
                    Problem{file_.string(), line, 0, key, reason});
    }

    // N is deduced from the array passed, so the lists need no separate count. The prefix goes
    // before the key in the report: an unknown key "shift" in a station table is reported as
    // station.shift.
    template <std::size_t N>
    void refuseUnknownKeys(const toml::table& table, const std::string_view (&known)[N],
                           const std::string& prefix) const {
        // A toml::table is ordered by key, so of several unknown keys the alphabetically first is
        // reported, not the first in the file.
        for (const auto& [key, node] : table) {
            bool found = false;
            for (const std::string_view k : known) found = found || key.str() == k;
            if (found) continue;
            std::string reason = "unknown key " + rainseries::quoted(key.str()) + "; the keys are";
            for (const std::string_view k : known) reason.append(" ").append(k);
            fail(static_cast<int>(key.source().begin.line), prefix + std::string(key.str()),
                 reason);
        }
    }

    void readStations(const toml::table& table, Network& network) const {
        const toml::node* node = table.get("station");
        if (node == nullptr)
            fail(0, "station", "is missing: a network needs its stations, one [[station]] each");
        // A single [station] table is not an array and is refused here, as is an empty list. The
        // test for an array of tables is also what makes the as_table() dereference in the loop
        // valid.
        const toml::array* list = node->as_array();
        if (list == nullptr || list->empty() || !list->is_array_of_tables())
            fail(lineOf(*node), "station", "must be one [[station]] table for each station");
        std::set<std::string> codes;
        for (const toml::node& entry : *list) {
            const toml::table& s = *entry.as_table();
            refuseUnknownKeys(s, kStationKeys, "station.");
            NetworkStation station;
            const toml::node* file = s.get("file");
            if (file == nullptr) fail(lineOf(entry), "station.file", "is missing");
            const std::optional<std::string> path = file->value_exact<std::string>();
            // A TOML string may contain an escaped null character, at which the system's file
            // functions would end the name. Refusing the empty string also ensures that the
            // normalised path below has a first element to look at.
            if (!path || path->empty() || path->find('\0') != std::string::npos)
                fail(lineOf(*file), "station.file", "must be the station file's name in quotes");
            // Normalising first moves any surplus ".." to the front, so looking at the first
            // element is enough: "a/../../b.txt" becomes "../b.txt" and is refused, while
            // "sub/../b.txt" becomes "b.txt" and is accepted.
            const std::filesystem::path relative = std::filesystem::path(*path).lexically_normal();
            if (relative.is_relative() && *relative.begin() == "..")
                fail(lineOf(*file), "station.file",
                     rainseries::quoted(*path, 200) +
                         " leaves the network file's folder: name a file in that folder or "
                         "below it, or give an absolute path");
            // Station files are found from the network file's folder, not the working folder. When
            // the right side is an absolute path, operator/ drops the left side, so absolute names
            // stand as given.
            station.file = file_.parent_path() / relative;
            if (const toml::node* shift = s.get("day_shift")) {
                // Only a TOML integer counts, so 1.0 is refused. The range is tested on the 64-bit
                // value, before the cast to int could change it. Without the key the shift keeps
                // its default.
                const std::optional<std::int64_t> value = shift->value_exact<std::int64_t>();
                if (!value || *value < -1 || *value > 1)
                    fail(lineOf(*shift), "station.day_shift", "must be -1, 0 or 1");
                station.dayShift = static_cast<int>(*value);
            }
            try {
                station.station = loadStation(station.file, warnings_);
            } catch (const Error& e) {
                // Puts the network file and the line naming the station in front of the message,
                // but keeps the kind and the Problem of the original error, so the details of what
                // went wrong in loading are not lost.
                throw Error(e.kind(),
                            "network file " + rainseries::quoted(file_.string(), 200) + ", line " +
                                std::to_string(lineOf(*file)) + ": " + e.what(),
                            e.problem());
            }
            const Station& st = station.station;
            if (!st.classes.checksNothing())
                fail(lineOf(*file), "station.file",
                     "station " + st.code + " (" + rainseries::quoted(station.file.string(), 200) +
                         ") has a class table: a network's stations generate without one "
                         "(rejecting whole years to fill a station's classes would break the "
                         "days the stations share); remove its classes");
            // insert() reports false in .second when the code is already in the set, so the second
            // station of a pair is the one whose line is named.
            if (!codes.insert(st.code).second)
                fail(lineOf(*file), "station.file",
                     "two stations have the code " + st.code +
                         ": give each station of a network a code of its own");
            // st refers into station, so it must not be used after this move.
            network.stations.push_back(std::move(station));
        }
    }

    // A matrix of n x n numbers at `node`, checked: `where` names it.
    Correlations matrix(const toml::node& node, int n, const std::string& key,
                        const std::string& where) const {
        // as_array() gives null for anything that is not a list, and sized() treats null like a
        // wrong length, so both cases share one message.
        const toml::array* rows = node.as_array();
        const int line = lineOf(node);
        const auto sized = [&](const toml::array* a) {
            return a != nullptr && a->size() == static_cast<std::size_t>(n);
        };
        if (!sized(rows))
            fail(line, key,
                 where + "must be " + std::to_string(n) + " rows of " + std::to_string(n) +
                     " correlations, one row and column for each station");
        Correlations c;
        c.size = n;
        c.values.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        for (const toml::node& rowNode : *rows) {
            const toml::array* row = rowNode.as_array();
            // The row number comes from the numbers stored so far: with n = 3 and 3 values held, 3
            // / 3 + 1 names row 2. This works because each earlier row added exactly n values.
            if (!sized(row))
                fail(lineOf(rowNode), key,
                     where + "row " +
                         std::to_string(c.values.size() / static_cast<std::size_t>(n) + 1) +
                         " must hold " + std::to_string(n) + " numbers, one for each station");
            for (const toml::node& value : *row) {
                const std::optional<double> v = value.value<double>();
                // The isfinite test is needed for not-a-number, which compares false with both
                // bounds and would otherwise pass the range test.
                if (!v || !std::isfinite(*v) || *v < -1.0 || *v > 1.0)
                    fail(lineOf(value), key,
                         where + "a correlation is a number from -1 to 1, not " + valueText(value));
                c.values.push_back(*v);
            }
        }
        // All n * n values are present by now. The diagonal must be exactly 1, with no tolerance,
        // and each pair is compared once, from below the diagonal.
        for (int i = 0; i < n; ++i) {
            if (c(i, i) != 1.0)
                fail(line, key,
                     where + "the correlation of station " + std::to_string(i + 1) +
                         " with itself must be 1, not " + formatGeneral(c(i, i), 6));
            for (int j = 0; j < i; ++j)
                if (std::fabs(c(i, j) - c(j, i)) > kSymmetryTolerance)
                    fail(line, key,
                         where + "not symmetric: row " + std::to_string(i + 1) + ", column " +
                             std::to_string(j + 1) + " holds " + formatGeneral(c(i, j), 6) +
                             " and row " + std::to_string(j + 1) + ", column " +
                             std::to_string(i + 1) + " " + formatGeneral(c(j, i), 6));
        }
        // Eigen's symmetric eigensolver: the least eigenvalue says how far the
        // matrix is from being a correlation matrix.
        Eigen::MatrixXd m(n, n);
        // The two halves may differ by up to kSymmetryTolerance, and the solver reads only one
        // triangle, so the mean of both is tested: 0.5 and 0.5000004 give 0.5000002. The matrix
        // returned keeps the numbers as written.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) m(i, j) = 0.5 * (c(i, j) + c(j, i));
        const double least =
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(m, Eigen::EigenvaluesOnly)
                .eigenvalues()
                .minCoeff();
        // Values that each lie in range can still contradict one another: three stations with
        // correlations 0.9, 0.9 and -0.9 have a least eigenvalue of 1 - 2 * 0.9 = -0.8. The
        // negated comparison also refuses a result that is not a number.
        if (!(least >= kLeastEigenvalue))
            fail(line, key,
                 where + "not positive definite (its least eigenvalue is " +
                     formatGeneral(least, 3) +
                     "): no stations' correlations can be so; fit the network again");
        return c;
    }

    // Reads a matrix that does not vary by month. A missing key has no node and so no line, hence
    // the 0.
    Correlations single(const toml::table& table, const char* name, int n) const {
        const std::string key = std::string("correlations.") + name;
        const toml::node* node = table.get(name);
        if (node == nullptr) fail(0, key, "is missing");
        return matrix(*node, n, key, "");
    }

    // One matrix for every month, or twelve, January first.
    std::array<Correlations, 12> monthly(const toml::table& table, const char* name, int n) const {
        const std::string key = std::string("correlations.") + name;
        const toml::node* node = table.get(name);
        if (node == nullptr) fail(0, key, "is missing");
        // Twelve matrices are a list of lists of lists.
        const toml::array* list = node->as_array();
        // Stays null unless the value is a non-empty list whose first element is itself a list.
        const toml::array* first =
            list != nullptr && !list->empty() ? list->get(0)->as_array() : nullptr;
        // Depth decides, not length: twelve rows of numbers are one matrix for twelve stations,
        // and [[1.0]] is one matrix for a single station. Only the first element is looked at;
        // matrix() finds any later one of another shape.
        const bool twelve = first != nullptr && !first->empty() && first->get(0)->is_array();
        if (twelve && list->size() != 12)
            fail(lineOf(*node), key,
                 "holds " + std::to_string(list->size()) +
                     " matrices: give one for every month, or twelve, January first");
        std::array<Correlations, 12> months;
        if (!twelve) {
            // The single matrix is checked once and then copied to all twelve months.
            months.fill(matrix(*node, n, key, ""));
            return months;
        }
        for (std::size_t m = 0; m < 12; ++m)
            months[m] = matrix(*list->get(m), n, key, std::string(kMonthNames[m]) + ": ");
        return months;
    }

    // Used in messages, and its parent folder is the base for relative station file names.
    std::filesystem::path file_;
    // Handed to loadStation() for each station; the reader adds no warnings of its own. Not owned,
    // so it must outlive the reader.
    Diagnostics* warnings_;
};

}  // namespace

// Reads the whole file into memory, then lets a NetworkReader parse and check it. All failures
// leave as exceptions.
Network loadNetwork(const std::filesystem::path& path, Diagnostics* warnings) {
    std::string text;
    std::string reason;
    if (!readWholeFile(path, text, reason, kMaxSmallFileBytes)) {
        // Looked up only after reading has failed, to tell a file that is not there from one that
        // is there but cannot be read.
        const bool absent = !std::filesystem::exists(path);
        throw Error(
            absent ? ErrorKind::notFound : ErrorKind::unreadable,
            "network file " + rainseries::quoted(path.string(), 200) + ": cannot read: " + reason,
            Problem{path.string(), 0, 0, {}, "cannot read: " + reason});
    }
    return NetworkReader(path, warnings).read(text);
}

}  // namespace rainseries
