#include "checking/observed_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "checking/observed_report_text.h"
#include "checking/report_pictures.h"
#include "core/text.h"
#include "fitting/record_fit.h"

namespace rainseries {

namespace {

constexpr double kWidth = 960;
constexpr double kHeader = 130;
constexpr double kPanel = 340;
constexpr double kLeft = 90, kRight = kWidth - 30;
constexpr const char* kBar = "#4a7fb5";
constexpr const char* kBand = "#b9cfe6";
constexpr const char* kObserved = "#c0392b";
constexpr const char* kOffColour = "#c0392b";
constexpr const char* kWeakColour = "#d68910";

std::string num(double v) { return formatFixed(v, 1); }

void text(std::string& svg, double x, double y, std::string_view content, const char* anchor,
          int size, std::string_view extra = "") {
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
           "\" font-size=\"" + std::to_string(size) + "\"" + std::string(extra) + ">" +
           xmlEscape(content) + "</text>\n";
}

void line(std::string& svg, double x1, double y1, double x2, double y2, const char* colour,
          double width, const char* extra = "") {
    svg += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
           num(y2) + "\" stroke=\"" + colour + "\" stroke-width=\"" + formatGeneral(width, 3) +
           "\"" + extra + "/>\n";
}

void rect(std::string& svg, double x, double y, double w, double h, const char* fill,
          const char* extra = "") {
    svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(std::max(w, 0.0)) +
           "\" height=\"" + num(std::max(h, 0.0)) + "\" fill=\"" + fill + "\"" + extra + "/>\n";
}

void dot(std::string& svg, double x, double y, const char* colour) {
    svg += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4.5\" fill=\"" + colour +
           "\" stroke=\"#ffffff\" stroke-width=\"1\"/>\n";
}

void polyline(std::string& svg, const std::vector<std::pair<double, double>>& points,
              const char* colour, double width) {
    if (points.empty()) return;
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" +
           formatGeneral(width, 3) + "\" points=\"";
    for (const auto& [x, y] : points) svg += num(x) + "," + num(y) + " ";
    svg += "\"/>\n";
}

void polygon(std::string& svg, const std::vector<std::pair<double, double>>& points,
             const char* fill) {
    if (points.size() < 3) return;
    svg += "<polygon fill=\"" + std::string(fill) + "\" stroke=\"none\" points=\"";
    for (const auto& [x, y] : points) svg += num(x) + "," + num(y) + " ";
    svg += "\"/>\n";
}

double tickStep(double span) {
    const double raw = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double nice = scaled <= 1.0 ? 1.0 : scaled <= 2.0 ? 2.0 : scaled <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

// A linear axis from lo to hi with ticks; returns the value -> pixel map.
struct LinearAxis {
    double lo = 0, hi = 1, step = 1;
};

LinearAxis niceAxis(double lo, double hi, bool fromZero) {
    if (fromZero) lo = std::min(lo, 0.0);
    if (!(hi > lo)) hi = lo + 1.0;
    const double step = tickStep(hi - lo);
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

// The legend line of each picture: observed marker, generated bar or curve, band.
void legend(std::string& svg, double y0, std::string_view generatedName, bool curve) {
    const double named = 26 + 7.0 * static_cast<double>(generatedName.size()) + 24;
    double x = kRight - 90 - named - 160;
    dot(svg, x + 6, y0 + 36, kObserved);
    text(svg, x + 16, y0 + 40, "observed", "start", 12);
    x += 90;
    if (curve)
        line(svg, x, y0 + 36, x + 20, y0 + 36, kBar, 2.5);
    else
        rect(svg, x + 3, y0 + 30, 14, 12, kBar);
    text(svg, x + 26, y0 + 40, generatedName, "start", 12);
    x += named;
    rect(svg, x, y0 + 30, 20, 12, kBand);
    text(svg, x + 26, y0 + 40, "generated 90% range", "start", 12);
}

// A row of a picture: its name and its comparison.
struct PictureRow {
    std::string name;
    const ObservedRow* row;
};

// The rows `indices` of the rain's comparison.
std::vector<PictureRow> rainRows(const ObservedComparison& c,
                                 const std::vector<std::size_t>& indices) {
    std::vector<PictureRow> rows;
    rows.reserve(indices.size());
    for (std::size_t i : indices) rows.push_back({observedStatistics()[i].name, &c.rows[i]});
    return rows;
}

// Names of `rows` that are OFF or weak, as a coloured line.
void flags(std::string& svg, const std::vector<PictureRow>& rows, double y0) {
    std::string off, weak;
    for (const PictureRow& r : rows) {
        if (r.row->verdict == ObservedVerdict::off) off += (off.empty() ? "" : "; ") + r.name;
        if (r.row->verdict == ObservedVerdict::weak) weak += (weak.empty() ? "" : "; ") + r.name;
    }
    double y = y0 + 58;
    if (!off.empty()) {
        text(svg, kLeft, y, "OFF: " + shortenMiddle(off, 105), "start", 12,
             std::string(" fill=\"") + kOffColour + "\" font-weight=\"bold\"");
        y += 14;
    }
    if (!weak.empty())
        text(svg, kLeft, y, "weak: " + shortenMiddle(weak, 105), "start", 12,
             std::string(" fill=\"") + kWeakColour + "\"");
}

// Frame with title, axis labels and the y ticks of a linear axis.
struct Frame {
    double top, bottom;
};

Frame frame(std::string& svg, double y0, std::string_view title, std::string_view xLabel,
            std::string_view yLabel) {
    const Frame f{y0 + 88, y0 + kPanel - 55};
    text(svg, kLeft, y0 + 22, title, "start", 16, " font-weight=\"bold\"");
    line(svg, kLeft, f.top, kLeft, f.bottom, "#000000", 1);
    line(svg, kLeft, f.bottom, kRight, f.bottom, "#000000", 1);
    svg += "<text transform=\"translate(24," + num((f.top + f.bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + xmlEscape(yLabel) +
           "</text>\n";
    text(svg, (kLeft + kRight) / 2, y0 + kPanel - 14, xLabel, "middle", 13);
    return f;
}

void yTicks(std::string& svg, const Frame& f, const LinearAxis& a,
            const std::function<double(double)>& yOf) {
    for (int k = 0; a.lo + k * a.step <= a.hi * (1 + 1e-9) + 1e-12; ++k) {
        const double v = a.lo + k * a.step;
        const double y = yOf(v);
        line(svg, kLeft, y, kRight, y, "#e6e6e6", 1);
        text(svg, kLeft - 8, y + 4, formatGeneral(std::fabs(v) < 1e-12 ? 0.0 : v, 4), "end", 12);
    }
    (void)f;
}

// Bars of the block mean with the 90% range and the observed marker, one per row.
void barPicture(std::string& svg, double y0, std::string_view title, std::string_view yLabel,
                const std::vector<PictureRow>& rows, const std::vector<std::string>& labels,
                bool fromZero) {
    legend(svg, y0, "generated mean", false);
    flags(svg, rows, y0);
    const Frame f = frame(svg, y0, title, rows.size() == 12 ? "month" : "", yLabel);
    double hi = 0, lo = 1e300;
    for (const PictureRow& p : rows)
        for (double v : {p.row->observed, p.row->high, p.row->low, p.row->mean})
            if (std::isfinite(v)) {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            }
    const LinearAxis a = niceAxis(lo, hi * 1.05, fromZero);
    const auto yOf = [&](double v) { return f.bottom - (f.bottom - f.top) * (v - a.lo) / (a.hi - a.lo); };
    yTicks(svg, f, a, yOf);
    const double slot = (kRight - kLeft) / static_cast<double>(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const ObservedRow& r = *rows[k].row;
        const double cx = kLeft + slot * (static_cast<double>(k) + 0.5);
        if (std::isfinite(r.mean)) rect(svg, cx - slot * 0.3, yOf(r.mean), slot * 0.6, f.bottom - yOf(r.mean), kBar);
        if (std::isfinite(r.low) && std::isfinite(r.high))
            rect(svg, cx - slot * 0.12, yOf(r.high), slot * 0.24, yOf(r.low) - yOf(r.high), kBand,
                 " stroke=\"#2c4f75\" stroke-width=\"1\"");
        if (std::isfinite(r.observed)) dot(svg, cx, yOf(r.observed), kObserved);
        text(svg, cx, f.bottom + 17, labels[k], "middle", 12);
        if (r.verdict == ObservedVerdict::off || r.verdict == ObservedVerdict::weak) {
            const bool off = r.verdict == ObservedVerdict::off;
            text(svg, cx, f.bottom + 32, off ? "OFF" : "weak", "middle", 11,
                 std::string(" fill=\"") + (off ? kOffColour : kWeakColour) + "\" font-weight=\"bold\"");
        }
    }
}

// Spell lengths: bins as wide as their days on a logarithmic day axis, share of
// spells per day of length on a logarithmic axis.
void spellPicture(std::string& svg, const ObservedComparison& c, double y0, std::size_t kind) {
    const char* name = kind == 0 ? "Dry" : "Wet";
    legend(svg, y0, "generated mean", false);
    std::vector<std::size_t> rows;
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t q = 0; q < 4; ++q) rows.push_back(obsSpell(kind, p, q));
    flags(svg, rainRows(c, rows), y0);
    const Frame f = frame(svg, y0,
                          std::string(name) + " spell lengths, whole year (bins as wide as their days)",
                          "spell length (days, logarithmic)",
                          "share of spells per day of length (log)");
    constexpr double kDayTop = 120;  // the 61+ bin is drawn to 120 days
    const auto xOf = [&](double days) {
        return kLeft + (kRight - kLeft) * std::log(days) / std::log(kDayTop);
    };
    const auto width = [](std::size_t b) {
        return b + 1 < kSpellBins ? static_cast<double>(kSpellBinLow[b + 1] - kSpellBinLow[b])
                                  : kDayTop - static_cast<double>(kSpellBinLow[b]);
    };
    double hi = 0, lo = 1;
    for (std::size_t b = 0; b < kSpellBins; ++b) {
        for (double v : {c.spellShare[kind][b], c.spellShareMean[kind][b], c.spellShareHigh[kind][b],
                         c.spellShareLow[kind][b]}) {
            const double d = v / width(b);
            if (d > 0) {
                hi = std::max(hi, d);
                lo = std::min(lo, d);
            }
        }
    }
    const double decadeLo = std::floor(std::log10(std::max(lo, 1e-7)));
    const double decadeHi = std::ceil(std::log10(std::max(hi, 1e-6)));
    const auto yOf = [&](double v) {
        const double l = std::log10(std::max(v, std::pow(10.0, decadeLo)));
        return f.bottom - (f.bottom - f.top) * (l - decadeLo) / (decadeHi - decadeLo);
    };
    for (int k = 0; decadeLo + k <= decadeHi + 1e-9; ++k) {
        const double d = decadeLo + k;
        const double y = yOf(std::pow(10.0, d));
        line(svg, kLeft, y, kRight, y, "#e6e6e6", 1);
        text(svg, kLeft - 8, y + 4, formatGeneral(std::pow(10.0, d), 3), "end", 12);
    }
    for (double t : {1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0}) {
        line(svg, xOf(t), f.bottom, xOf(t), f.bottom + 5, "#000000", 1);
        text(svg, xOf(t), f.bottom + 18, t >= kDayTop ? "" : formatGeneral(t, 3), "middle", 12);
    }
    for (std::size_t b = 0; b < kSpellBins; ++b) {
        const double x0 = xOf(kSpellBinLow[b]), x1 = xOf(kSpellBinLow[b] + width(b));
        const double w = width(b);
        const double mean = c.spellShareMean[kind][b] / w;
        if (mean > 0) rect(svg, x0 + 1, yOf(mean), x1 - x0 - 2, f.bottom - yOf(mean), kBar, " fill-opacity=\"0.85\"");
        const double bandLo = c.spellShareLow[kind][b] / w, bandHi = c.spellShareHigh[kind][b] / w;
        if (bandHi > 0)
            rect(svg, x0 + (x1 - x0) * 0.3, yOf(bandHi), (x1 - x0) * 0.4, yOf(bandLo) - yOf(bandHi),
                 kBand, " stroke=\"#2c4f75\" stroke-width=\"1\"");
        const double obs = c.spellShare[kind][b] / w;
        if (obs > 0) {
            line(svg, x0 + 1, yOf(obs), x1 - 1, yOf(obs), kObserved, 2.5);
            dot(svg, (x0 + x1) / 2, yOf(obs), kObserved);
        }
        if (b >= 10) text(svg, (x0 + x1) / 2, f.bottom - 6, kSpellBinLabels[b], "middle", 10, " fill=\"#ffffff\"");
    }
}

// Annual totals: empirical distribution curves (plotting position i / (n + 1)).
void totalsPicture(std::string& svg, const ObservedComparison& c, double y0) {
    legend(svg, y0, "generated (median per rank)", true);
    flags(svg, rainRows(c, {kObsAnnualMean, kObsAnnualSd, kObsAnnualCv, kObsAnnualLag1, kObsDryYears}),
          y0);
    const Frame f = frame(svg, y0, "Annual totals of the complete years: empirical distribution",
                          "annual total (mm)", "share of years at or below");
    const auto& g = c.generatedTotals;
    const std::size_t n = c.observedTotals.size();
    if (n == 0 || g.mid.size() != n) return;
    double lo = c.observedTotals.front(), hi = c.observedTotals.back();
    lo = std::min(lo, g.low.front());
    hi = std::max(hi, g.high.back());
    const LinearAxis ax = niceAxis(lo, hi, false);
    const auto xOf = [&](double v) { return kLeft + (kRight - kLeft) * (v - ax.lo) / (ax.hi - ax.lo); };
    const auto yOf = [&](double p) { return f.bottom - (f.bottom - f.top) * p; };
    yTicks(svg, f, {0, 1, 0.2}, yOf);
    for (int k = 0; ax.lo + k * ax.step <= ax.hi + 1e-9; ++k) {
        const double v = ax.lo + k * ax.step;
        line(svg, xOf(v), f.bottom, xOf(v), f.bottom + 5, "#000000", 1);
        text(svg, xOf(v), f.bottom + 18, formatGeneral(v, 6), "middle", 12);
    }
    std::vector<std::pair<double, double>> band, mid, obs;
    const auto pos = [&](std::size_t i) { return static_cast<double>(i + 1) / static_cast<double>(n + 1); };
    for (std::size_t i = 0; i < n; ++i) band.emplace_back(xOf(g.low[i]), yOf(pos(i)));
    for (std::size_t i = n; i-- > 0;) band.emplace_back(xOf(g.high[i]), yOf(pos(i)));
    polygon(svg, band, kBand);
    for (std::size_t i = 0; i < n; ++i) {
        mid.emplace_back(xOf(g.mid[i]), yOf(pos(i)));
        obs.emplace_back(xOf(c.observedTotals[i]), yOf(pos(i)));
    }
    polyline(svg, mid, kBar, 2.5);
    polyline(svg, obs, kObserved, 1.5);
    for (const auto& [x, y] : obs) dot(svg, x, y, kObserved);
}

// Annual maxima against the Gumbel reduced variate -ln(-ln F) with Gringorten
// plotting positions F = (i - 0.44) / (n + 0.12), i = 1 ... n.
void maximaPicture(std::string& svg, const ObservedComparison& c, double y0) {
    legend(svg, y0, "generated (median per rank)", true);
    flags(svg,
          rainRows(c, {kObsMaxMedian, kObsReturn20, kObsReturn50, kObsWetP95, kObsShareAboveP95}),
          y0);
    const Frame f = frame(svg, y0, "Annual maximum daily rainfall against return period",
                          "Gumbel reduced variate -ln(-ln F); return period in years above the axis",
                          "annual maximum (mm)");
    const auto& g = c.generatedMaxima;
    const std::size_t n = c.observedMaxima.size();
    if (n == 0 || g.mid.size() != n) return;
    const auto reduced = [&](std::size_t i) {
        const double p = (static_cast<double>(i + 1) - 0.44) / (static_cast<double>(n) + 0.12);
        return -std::log(-std::log(p));
    };
    const double xLo = std::min(-2.0, std::floor(reduced(0))), xHi = std::max(5.0, std::ceil(reduced(n - 1)));
    const auto xOf = [&](double v) { return kLeft + (kRight - kLeft) * (v - xLo) / (xHi - xLo); };
    double hi = std::max(c.observedMaxima.back(), g.high.back());
    const LinearAxis a = niceAxis(0, hi, true);
    const auto yOf = [&](double v) { return f.bottom - (f.bottom - f.top) * (v - a.lo) / (a.hi - a.lo); };
    yTicks(svg, f, a, yOf);
    for (int k = 0; xLo + k <= xHi + 1e-9; ++k) {
        const double v = xLo + k;
        line(svg, xOf(v), f.bottom, xOf(v), f.bottom + 5, "#000000", 1);
        text(svg, xOf(v), f.bottom + 18, formatGeneral(v, 3), "middle", 12);
    }
    for (const double period : {2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        const double x = xOf(-std::log(-std::log(1.0 - 1.0 / period)));
        if (x > kRight) continue;
        line(svg, x, f.top, x, f.bottom, "#cccccc", 1, " stroke-dasharray=\"4 3\"");
        text(svg, x, f.top - 4, formatGeneral(period, 3) + " yr", "middle", 11);
    }
    std::vector<std::pair<double, double>> band, mid;
    for (std::size_t i = 0; i < n; ++i) band.emplace_back(xOf(reduced(i)), yOf(g.low[i]));
    for (std::size_t i = n; i-- > 0;) band.emplace_back(xOf(reduced(i)), yOf(g.high[i]));
    polygon(svg, band, kBand);
    for (std::size_t i = 0; i < n; ++i) mid.emplace_back(xOf(reduced(i)), yOf(g.mid[i]));
    polyline(svg, mid, kBar, 2.5);
    for (std::size_t i = 0; i < n; ++i) dot(svg, xOf(reduced(i)), yOf(c.observedMaxima[i]), kObserved);
}

std::vector<std::size_t> range(std::size_t first, std::size_t count) {
    std::vector<std::size_t> v;
    v.reserve(count);
    for (std::size_t i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

// The temperature and radiation rows of one statistic, January to December,
// with its unit; empty when the comparison has none of it.
std::vector<PictureRow> weatherStatisticRows(const ObservedWeather& w, std::size_t from,
                                             std::string& unit) {
    std::vector<PictureRow> rows;
    for (std::size_t k = from; k < w.rows.size() && w.rows[k].statistic == w.rows[from].statistic;
         ++k) {
        rows.push_back({w.rows[k].name, &w.rows[k].row});
        unit = w.rows[k].unit;
    }
    return rows;
}

}  // namespace

ObservedPictures observedPictures(const ObservedComparison& c, std::string_view recordName,
                                  const ObservedWeather* weather) {
    std::vector<std::string> months;
    months.reserve(12);
    for (int m = 0; m < 12; ++m) months.push_back(monthAbbreviation(m));
    constexpr int kPictures = 8;
    // A picture for each temperature and radiation statistic, after the rain's.
    std::vector<std::size_t> weatherFirst;
    if (weather != nullptr)
        for (std::size_t k = 0; k < weather->rows.size(); k += 12) weatherFirst.push_back(k);
    ObservedPictures out;
    out.height = kHeader + kPanel * static_cast<double>(kPictures + weatherFirst.size());
    std::string& svg = out.svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(out.height) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(out.height) +
           "\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\">\n";
    rect(svg, 0, 0, kWidth, out.height, "#ffffff");
    line(svg, 0, 1, kWidth, 1, "#888888", 2);
    text(svg, 20, 34, "Observed record against generated series", "start", 20, " font-weight=\"bold\"");
    text(svg, 20, 58,
         "record: " + shortenMiddle(std::string(recordName), 60) + ", " +
             std::to_string(c.recordYears) + " years, " + std::to_string(c.missingDays) +
             " missing days; wet day >= " + formatGeneral(c.threshold, 4) + " mm",
         "start", 13);
    text(svg, 20, 76,
         "generated: " + std::to_string(c.blocks) + " blocks of " + std::to_string(c.recordYears) +
             " years, each with the record's missing days; bars and curves: mean or median "
             "over blocks",
         "start", 13);
    const std::string verdict =
        c.offList.empty() && c.weakList.empty()
            ? "all " + std::to_string(kObsStatistics) + " statistics ok"
            : std::to_string(c.offList.size()) + " OFF, " + std::to_string(c.weakList.size()) +
                  " weak (|z| from 3, from 2; z in SDs over blocks)";
    text(svg, 20, 98, "verdict: " + verdict, "start", 14,
         c.offList.empty() ? " fill=\"#1e7b34\" font-weight=\"bold\""
                           : " fill=\"#c0392b\" font-weight=\"bold\"");
    if (c.blocks < kObservedFewBlocks)
        text(svg, 20, 116, "warning: only " + std::to_string(c.blocks) + " blocks", "start", 13,
             " fill=\"#c0392b\"");
    double y = kHeader;
    barPicture(svg, y, "Mean monthly total (held by a fit to this record)", "mm",
               rainRows(c, range(kObsMonthTotal, 12)), months, true);
    y += kPanel;
    barPicture(svg, y, "Wet days per month (held by a fit to this record)", "days",
               rainRows(c, range(kObsMonthWet, 12)), months, true);
    y += kPanel;
    barPicture(svg, y, "Mean wet-day amount", "mm", rainRows(c, range(kObsMonthAmount, 12)),
               months, true);
    y += kPanel;
    barPicture(svg, y, "Persistence: chance of a wet day", "probability",
               rainRows(c, {kObsWetAfterWet, kObsWetAfterDry}),
               {"after a wet day", "after a dry day"}, true);
    y += kPanel;
    spellPicture(svg, c, y, 0);
    y += kPanel;
    spellPicture(svg, c, y, 1);
    y += kPanel;
    totalsPicture(svg, c, y);
    y += kPanel;
    maximaPicture(svg, c, y);
    for (const std::size_t first : weatherFirst) {
        y += kPanel;
        std::string unit;
        const std::vector<PictureRow> rows = weatherStatisticRows(*weather, first, unit);
        const std::string& statistic = weather->rows[first].statistic;
        const std::string title = (weather->rows[first].group == "radiation" ? "Radiation: "
                                                                               : "Temperature: ") +
                                  statistic;
        barPicture(svg, y, title, unit.empty() ? "ratio" : unit, rows, months,
                   unit.empty() || unit == "MJ/m2");
    }
    svg += "</svg>\n";
    return out;
}

std::string observedHtml(const ObservedComparison& c, std::string_view recordName,
                         std::string_view text, const ObservedWeather* weather) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>rainseries: observed against generated</title>\n"
        "<style>body{font-family:sans-serif;margin:20px;background:#fff;color:#000}"
        "pre{font-size:12px;line-height:1.3}</style>\n</head>\n<body>\n";
    html += observedPictures(c, recordName, weather).svg;
    html += "<pre>" + xmlEscape(text) + "</pre>\n</body>\n</html>\n";
    return html;
}

}  // namespace rainseries
