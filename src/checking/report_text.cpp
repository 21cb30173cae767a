/*
 * Turns the finished result of a check into plain text; it runs no test of its own and only
 * formats what it is given. The text grows in one string from top to bottom: heading lines, at
 * most one note on reference years, the tables and the final verdict. A table collects its rows
 * first and is laid out when its text is asked for, because the column widths depend on all rows.
 * Flags in the result choose the wording of captions and the cells that stay empty.
 */
#include "checking/report_text.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/calendar.h"

namespace rainseries {

std::string formatP(double p) {
    // Comes before the next test, because a negative mark is below 0.0001 too and would otherwise
    // print as a tiny p-value.
    if (p < 0) return "";
    // Without this a p of 0.00003 would print as 0.0000 and look like an exact zero.
    if (p < 0.0001) return "<0.0001";
    return formatFixed(p, 4);
}

namespace {

// An untested statistic carries its reason in parentheses, so the text can be long and fits best
// in the last column of a table, whose width is not measured.
std::string verdictText(const Statistic& s) {
    switch (s.verdict) {
        case Verdict::ok:
            return "ok";
        case Verdict::off:
            return "OFF";
        case Verdict::untested:
            return "- (" + s.why + ")";
    }
    // Reached when no case matches, so that every path returns a string.
    return "";
}

// A table with right-aligned columns except the last, which is left as it is.
class Table {
  public:
    // The header becomes row 0 and is measured and padded like the data rows.
    explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
    void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    std::string text() const {
        std::vector<std::size_t> width;
        for (const auto& r : rows_)
            for (std::size_t i = 0; i + 1 < r.size(); ++i) {
                // The index rises from 0 in each row, so the vector is never short by more than
                // one entry and a single push is enough.
                if (width.size() <= i) width.push_back(0);
                width[i] = std::max(width[i], r[i].size());
            }
        std::string out;
        for (const auto& r : rows_) {
            for (std::size_t i = 0; i < r.size(); ++i) {
                if (i > 0) out += "  ";
                if (i + 1 < r.size()) {
                    // Cannot wrap below zero: the first pass measured this same cell, so the width
                    // is at least its size. Sizes count bytes, not characters.
                    const std::size_t pad = width[i] - r[i].size();
                    // The first column is padded after its text and the middle ones before it, so
                    // labels line up on the left and numbers on the right. "May" in a column as
                    // wide as "September" gets 6 blanks.
                    if (i == 0) {
                        out += r[i];
                        out.append(pad, ' ');
                    } else {
                        out.append(pad, ' ');
                        out += r[i];
                    }
                } else {
                    // Neither measured nor padded: a long reason here widens nothing, and no
                    // padding trails at the end of the line.
                    out += r[i];
                }
            }
            out += '\n';
        }
        return out;
    }

  private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::string stationDescription(const CheckInput& in, const CheckResult& r) {
    // Returning here means that the station, its scale factor and its table name are read only
    // when a station was given.
    if (in.stationOrigin == StationOrigin::none) return "none given; scale factor 1.0 assumed, no class table";
    const Station& s = in.station;
    std::string text;
    switch (in.stationOrigin) {
        case StationOrigin::menuNumber:
            // Number 0 marks the fallback station, which is described by its code without a name.
            text = s.number == 0 ? "the fallback station (--station given a number without an "
                                   "entry, code " + s.code + ")"
                                 : s.name + " (catalogue station " + std::to_string(s.number) +
                                       ", code " + s.code + ")";
            break;
        case StationOrigin::stationFile:
            text = s.name + " (station file " + quoted(in.stationFileName, 200) + ", code " +
                   s.code + ")";
            break;
        case StationOrigin::seriesNames:
            text = s.name + " (catalogue station " + std::to_string(s.number) + ", code " +
                   s.code + ", taken from the series files' names; --no-station checks without it)";
            break;
        // Already handled by the return at the top.
        case StationOrigin::none:
            break;
    }
    return text + ", scale factor " + formatGeneral(r.scale, 6) + ", " + r.tableName +
           (r.hasTable ? "" : " (no check of annual distribution)");
}

std::string checkReportText(const CheckInput& in, const CheckResult& r) {
    std::string out;
    out += "parameters: " + in.paramsName + "\n";
    out += "station: " + stationDescription(in, r) + "\n";
    out += "series: " + std::to_string(r.years) + " years in " +
           std::to_string(in.fileNames.size()) + (in.fileNames.size() == 1 ? " file" : " files") +
           "\n";
    // The years per file are read by the index of the file name, so both lists must have the same
    // order and fileYears must be at least as long.
    for (std::size_t f = 0; f < in.fileNames.size(); ++f)
        out += "  " + in.fileNames[f] + ": " + std::to_string(r.fileYears[f]) + " years\n";
    // The overall level of 0.01 is shared out among the tests. With 50 tests each gets 0.01 / 50 =
    // 0.0002, and the chance that at least one fails by luck is at most 50 x 0.0002 = 0.01,
    // whether or not the tests are independent. The condition avoids a division by zero when
    // nothing was tested.
    out += "tests: " + std::to_string(r.tests) +
           " statistical tests, each two-sided at level 0.01/" + std::to_string(r.tests) + " = " +
           formatGeneral(r.tests > 0 ? 0.01 / r.tests : 0.01, 3) +
           ", so that a series from these parameters passes all of them with a chance of 99% "
           "or more; " +
           std::to_string(r.bounds) + " bounds that the generator cannot exceed\n";
    // The order of the two conditions matters: when both flags are set, only the note on the
    // markov model is printed.
    if (r.fromReferenceYears)
        out += "note: the series come from the markov model; every expected value comes from " +
               std::to_string(r.referenceYears) +
               " reference years simulated with the library on a stream of its own, taken "
               "with the series' class counts; the spread of annual totals and the longest "
               "spells are not tested\n";
    else if (r.selected)
        out += std::string("note: ") +
               (r.hasTable ? "the years of this station are selected by class quotas"
                           : "the generator rejects years of 1000 mm or more (" +
                                 formatGeneral(r.pAbove1000, 2) + " of the model's years)") +
               "; the daily statistics are tested against model years of the same classes, " +
               std::to_string(r.referenceYears) +
               " reference years simulated with the generator; the spread of annual totals "
               "and the longest spells are not tested\n";

    // Appends straight to the report, so the order of the calls below is the order of the tables.
    // Index 0 of the statistics must be January, to match kMonthNames.
    const auto monthTable = [&](const std::string& title, const std::array<Statistic, 12>& stats,
                                int decimals) {
        out += "\n" + title + "\n";
        Table t({"month", "generated", "expected", "p", "verdict"});
        for (std::size_t m = 0; m < 12; ++m)
            t.row({kMonthNames[m], formatFixed(stats[m].generated, decimals),
                   formatFixed(stats[m].expected, decimals), formatP(stats[m].p), verdictText(stats[m])});
        out += t.text();
    };
    // Shared by the three monthly captions and the one for spells, so that they name the method in
    // the same words.
    const std::string byReference =
        "normal approximation against reference years of the same classes";
    monthTable(std::string("Share of wet days (value above 0); ") +
                   (r.fromReferenceYears ? "" : "expected pWet x P(rate >= 0); ") +
                   (r.selected ? byReference : std::string("exact binomial test")),
               r.wetShare, 4);
    monthTable("Mean wet-day amount (mm); " +
                   (r.selected ? byReference
                               : std::string("normal approximation with the model's variance")),
               r.meanWet, 3);
    monthTable("Mean monthly total (mm); " +
                   (r.selected ? byReference
                               : std::string("normal approximation with the model's variance")),
               r.meanTotal, 2);
    {
        // The expected field holds the bound here, not a mean. A bound is kept or broken without a
        // probability, so the table has no p column.
        out += r.fromReferenceYears ? "\nLargest daily value (mm); bound: scale factor x the month's limit "
                          "(inf: none)\n"
                        : "\nLargest daily value (mm); bound: scale factor x rainMax\n";
        Table t({"month", "generated", "bound", "verdict"});
        for (std::size_t m = 0; m < 12; ++m)
            t.row({kMonthNames[m], formatGeneral(r.largest[m].generated, 6), formatGeneral(r.largest[m].expected, 6),
                   verdictText(r.largest[m])});
        out += t.text();
    }
    {
        out += "\nAnnual totals (mm)\n";
        Table t({"statistic", "generated", "expected", "p", "verdict"});
        t.row({"mean", formatFixed(r.annualMean.generated, 2), formatFixed(r.annualMean.expected, 2),
               formatP(r.annualMean.p), verdictText(r.annualMean)});
        t.row({"standard deviation", formatFixed(r.annualSd.generated, 2), formatFixed(r.annualSd.expected, 2),
               formatP(r.annualSd.p), verdictText(r.annualSd)});
        // The empty cell keeps the row at five cells; with four, the verdict would land under p.
        t.row({"coefficient of variation", formatFixed(r.annualCv.generated, 4),
               formatFixed(r.annualCv.expected, 4), "", verdictText(r.annualCv)});
        // Written out here instead of through verdictText, so that a verdict other than ok names
        // negative daily values as the cause.
        t.row({"smallest", formatFixed(r.annualMin.generated, 2), ">= 0", "",
               r.annualMin.verdict == Verdict::ok ? "ok" : "OFF (negative daily values)"});
        // With takesAll set, a dash replaces the limit of 1000 mm in the expected column.
        t.row({"largest", formatFixed(r.annualMax.generated, 2), r.takesAll ? "-" : "< 1000", "",
               verdictText(r.annualMax)});
        out += t.text();
    }
    {
        out += "\nAnnual classes (share of years)";
        out += r.hasTable ? "; every file's count per class must lie within what the quotas "
                            "allow for its number of years\n"
                          : "\n";
        // Without a class table the third column stays in place with an empty heading and empty
        // cells, so the verdict remains the fourth and last.
        Table t({"class", "generated", r.hasTable ? "table" : "", "verdict"});
        for (std::size_t c = 0; c < kClassCount; ++c)
            t.row({classLabel(static_cast<int>(c)),
                   formatFixed(r.classShare[c], 4), r.hasTable ? formatFixed(r.table[c], 2) : "",
                   verdictText(r.classCheck[c])});
        out += t.text();
    }
    {
        out +=
            "\nSpells (days; a spell belongs to the season of its first day and ends at the "
            "end of a year)\n";
        out += r.selected ? "mean length: " + byReference + "\n"
                          : "mean length: normal approximation, standard error from the years of "
                            "the series; longest: exact distribution of the longest of all "
                            "years\n";
        // The first p and verdict belong to the mean length, the second pair to the longest spell.
        Table t({"spells", "season", "count", "mean", "expected", "p", "verdict", "longest",
                 "range", "p", "verdict"});
        for (std::size_t kind = 0; kind < 2; ++kind)
            for (std::size_t s = 0; s < 4; ++s) {
                const SpellStats& st = r.spells[kind][s];
                // The range is printed only for a tested longest spell: limits of 5 and 19 read
                // "5-19", otherwise a dash stands there.
                const bool tested = st.longest.isTest;
                // An untested mean shows a bare dash, because its verdict is not in the last
                // column and a long reason would widen that column in every row. The reasons
                // follow below the table.
                t.row(
                    {kind == 0 ? "wet" : "dry", kSeasonNames[s], std::to_string(st.spells),
                     formatFixed(st.meanLength.generated, 2), formatFixed(st.meanLength.expected, 2),
                     formatP(st.meanLength.p),
                     st.meanLength.verdict == Verdict::untested ? "-" : verdictText(st.meanLength),
                     formatGeneral(st.longest.generated, 6),
                     tested ? formatGeneral(st.longestLow, 6) + "-" + formatGeneral(st.longestHigh, 6) : "-",
                     formatP(st.longest.p), verdictText(st.longest)});
            }
        out += t.text();
        for (std::size_t kind = 0; kind < 2; ++kind)
            for (std::size_t s = 0; s < 4; ++s) {
                const Statistic& m = r.spells[kind][s].meanLength;
                // A reason equal to that of the longest spell is left out, since the last column
                // of the same row can already show it.
                if (m.verdict == Verdict::untested && m.why != r.spells[kind][s].longest.why)
                    out += std::string("  ") + (kind == 0 ? "wet " : "dry ") + kSeasonNames[s] +
                           " mean length not tested: " + m.why + "\n";
            }
    }
    out += "\n";
    // The final line rests on offList alone and does not count the verdicts in the tables again,
    // so the list must name each check that is off for the two to agree.
    if (r.offList.empty()) {
        out += "verdict: all " + std::to_string(r.tests) + " tests and " +
               std::to_string(r.bounds) + " bounds pass\n";
    } else {
        // Tests and bounds are counted together here: 2 entries with 50 tests and 26 bounds read
        // "2 of 76 checks OFF".
        out += "verdict: " + std::to_string(r.offList.size()) + " of " +
               std::to_string(r.tests + r.bounds) + " checks OFF: ";
        for (std::size_t i = 0; i < r.offList.size(); ++i) {
            if (i > 0) out += ", ";
            out += r.offList[i];
        }
        out += "\n";
    }
    return out;
}

}  // namespace rainseries
