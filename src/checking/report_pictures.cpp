#include "checking/report_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "checking/report_text.h"
#include "core/text.h"
#include "core/calendar.h"

namespace rainseries {

namespace {

constexpr double kWidth = 960;
constexpr double kHeaderHeight = 130;
constexpr double kPanelHeight = 300;
constexpr const char* kBarColour = "#4a7fb5";
constexpr const char* kMarkerColour = "#c0392b";

struct Chart {
    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::vector<std::string> categories;
    std::vector<double> bars;     // generated
    std::vector<double> markers;  // expected; not a number where there is none
    std::string markerName;       // legend text of the markers
};

std::string num(double v) { return formatFixed(v, 1); }

// Step between axis ticks: 1, 2 or 5 times a power of ten, about a fifth of `top`.
double tickStep(double top) {
    const double raw = top / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    const double nice = scaled <= 1.0 ? 1.0 : scaled <= 2.0 ? 2.0 : scaled <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

void text(std::string& svg, double x, double y, std::string_view content, const char* anchor,
          int size, const char* extra = "") {
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
           "\" font-size=\"" + std::to_string(size) + "\"" + extra + ">" + xmlEscape(content) +
           "</text>\n";
}

void line(std::string& svg, double x1, double y1, double x2, double y2, const char* colour,
          double width) {
    svg += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
           num(y2) + "\" stroke=\"" + colour + "\" stroke-width=\"" + formatGeneral(width, 3) + "\"/>\n";
}

void rect(std::string& svg, double x, double y, double w, double h, const char* colour) {
    svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" +
           num(h) + "\" fill=\"" + colour + "\"/>\n";
}

void drawChart(std::string& svg, const Chart& c, double y0) {
    const double left = 90, right = kWidth - 30;
    const double top = y0 + 55, bottom = y0 + kPanelHeight - 60;
    text(svg, left, y0 + 25, c.title, "start", 16, " font-weight=\"bold\"");

    // Legend.
    const double lx = right - 250;
    rect(svg, lx, y0 + 33, 14, 10, kBarColour);
    text(svg, lx + 20, y0 + 43, "generated", "start", 12);
    bool anyMarker = false;
    for (const double m : c.markers) anyMarker = anyMarker || !std::isnan(m);
    if (anyMarker) {
        line(svg, lx + 110, y0 + 38, lx + 130, y0 + 38, kMarkerColour, 3);
        text(svg, lx + 136, y0 + 43, c.markerName, "start", 12);
    }

    double maxValue = 0;
    for (const double b : c.bars)
        if (std::isfinite(b)) maxValue = std::max(maxValue, b);
    for (const double m : c.markers)
        if (std::isfinite(m)) maxValue = std::max(maxValue, m);
    if (!(maxValue > 0)) maxValue = 1;
    const double step = tickStep(maxValue * 1.05);
    const double axisTop = std::ceil(maxValue * 1.05 / step) * step;
    const auto yOf = [&](double v) { return bottom - (bottom - top) * v / axisTop; };

    // Axes, ticks and grid.
    for (int i = 0; i * step <= axisTop * (1 + 1e-9); ++i) {
        const double v = i * step;
        const double y = yOf(v);
        line(svg, left, y, right, y, "#e0e0e0", 1);
        line(svg, left - 5, y, left, y, "#000000", 1);
        text(svg, left - 8, y + 4, formatGeneral(v, 6), "end", 12);
    }
    line(svg, left, top, left, bottom, "#000000", 1);
    line(svg, left, bottom, right, bottom, "#000000", 1);
    svg += "<text transform=\"translate(" + num(24) + "," + num((top + bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">" + xmlEscape(c.yLabel) +
           "</text>\n";
    text(svg, (left + right) / 2, y0 + kPanelHeight - 18, c.xLabel, "middle", 13);

    const double slot = (right - left) / static_cast<double>(c.categories.size());
    for (std::size_t i = 0; i < c.categories.size(); ++i) {
        const double cx = left + slot * (static_cast<double>(i) + 0.5);
        const double b = i < c.bars.size() ? c.bars[i] : 0.0;
        if (std::isfinite(b) && b > 0) {
            const double y = yOf(b);
            rect(svg, cx - slot * 0.3, y, slot * 0.6, bottom - y, kBarColour);
        }
        if (i < c.markers.size() && std::isfinite(c.markers[i]))
            line(svg, cx - slot * 0.4, yOf(c.markers[i]), cx + slot * 0.4, yOf(c.markers[i]),
                 kMarkerColour, 3);
        text(svg, cx, bottom + 18, c.categories[i], "middle", 12);
    }
}

// The report's SVG element; its height in pixels goes to `height`.
std::string svgDocument(const CheckInput& in, const CheckResult& r, double& height) {
    std::vector<std::string> months;
    for (const char* name : kMonthNames) months.emplace_back(name, 3);

    std::vector<Chart> charts;
    const auto monthChart = [&](const char* title, const char* yLabel,
                                const std::array<Statistic, 12>& stats) {
        Chart c{title, "month", yLabel, months, {}, {}, "expected (model)"};
        for (const Statistic& s : stats) {
            c.bars.push_back(s.generated);
            c.markers.push_back(s.expected);
        }
        charts.push_back(std::move(c));
    };
    monthChart("Mean monthly rainfall", "mean monthly total (mm)", r.meanTotal);
    monthChart("Share of wet days (value above 0 mm)", "share of days", r.wetShare);
    {
        Chart c{"Annual totals over the ten 100-mm classes",
                "annual total (mm)",
                "share of years",
                {},
                {},
                {},
                r.hasTable ? r.tableName : "class table"};
        for (std::size_t k = 0; k < 10; ++k) {
            c.categories.push_back(classLabel(static_cast<int>(k), false));
            c.bars.push_back(r.classShare[k]);
            c.markers.push_back(r.hasTable ? static_cast<double>(r.table[k])
                                           : std::numeric_limits<double>::quiet_NaN());
        }
        charts.push_back(std::move(c));
    }
    for (std::size_t kind = 0; kind < 2; ++kind) {
        Chart c{std::string(kind == 0 ? "Wet" : "Dry") +
                    " spell lengths (spells end at the end of a year)",
                "spell length (days)",
                "share of spells",
                {},
                {},
                {},
                "expected (model)"};
        for (std::size_t b = 0; b < kSpellBins; ++b) {
            c.categories.emplace_back(kSpellBinLabels[b]);
            c.bars.push_back(r.spellShare[kind][b]);
            c.markers.push_back(r.spellShareExpected[kind][b]);
        }
        charts.push_back(std::move(c));
    }

    height = kHeaderHeight + kPanelHeight * static_cast<double>(charts.size());
    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(height) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(height) +
           "\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\">\n";
    svg += "<title>rainseries-check report</title>\n";
    rect(svg, 0, 0, kWidth, height, "#ffffff");
    text(svg, 20, 32, "Generated series against their parameters", "start", 20,
         " font-weight=\"bold\"");
    text(svg, 20, 56, "parameters: " + in.paramsName, "start", 13);
    const std::string station = "station: " + stationDescription(in, r);
    text(svg, 20, 76,
         station + "; " + std::to_string(r.years) + " years in " +
             std::to_string(in.fileNames.size()) +
             (in.fileNames.size() == 1 ? " series file" : " series files"),
         "start", 13);
    const std::string verdict =
        r.offList.empty() ? "all " + std::to_string(r.tests) + " tests and " +
                                std::to_string(r.bounds) + " bounds pass"
                          : std::to_string(r.offList.size()) + " checks OFF (see the text report)";
    text(svg, 20, 100, "verdict: " + verdict, "start", 14,
         r.offList.empty() ? " fill=\"#1e7b34\" font-weight=\"bold\""
                           : " fill=\"#c0392b\" font-weight=\"bold\"");
    for (std::size_t i = 0; i < charts.size(); ++i)
        drawChart(svg, charts[i], kHeaderHeight + kPanelHeight * static_cast<double>(i));
    svg += "</svg>\n";
    return svg;
}

}  // namespace

std::string xmlEscape(std::string_view text) {
    const std::string_view s = text;
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string reportSvg(const CheckInput& input, const CheckResult& result,
                      const ObservedPictures* observed) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    double first = 0;
    const std::string check = svgDocument(input, result, first);
    if (observed == nullptr) return declaration + check;
    // Both documents stacked as nested <svg> elements of one document.
    const double height = first + observed->height;
    std::string svg = declaration + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      num(kWidth) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " +
                      num(kWidth) + " " + num(height) + "\">\n";
    svg += "<title>rainseries-check report</title>\n";
    svg += check;
    svg += "<g transform=\"translate(0," + num(first) + ")\">\n" + observed->svg + "</g>\n";
    svg += "</svg>\n";
    return svg;
}

std::string reportHtml(const CheckInput& input, const CheckResult& result, std::string_view text,
                       const ObservedPictures* observed) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>rainseries-check report</title>\n"
        "<style>body{font-family:sans-serif;margin:20px;background:#fff;color:#000}"
        "pre{font-size:12px;line-height:1.3}</style>\n</head>\n<body>\n";
    double height = 0;
    html += svgDocument(input, result, height);
    if (observed != nullptr) html += "<br>\n" + observed->svg;
    html += "<pre>" + xmlEscape(text) + "</pre>\n</body>\n</html>\n";
    return html;
}

}  // namespace rainseries
