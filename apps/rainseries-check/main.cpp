// rainseries-check: reports generated series against the parameters that made
// them, as text and, on request, as pictures (SVG or HTML).
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "rainseries/checking/check.h"
#include "rainseries/checking/check_input.h"
#include "rainseries/checking/report_pictures.h"
#include "rainseries/checking/report_text.h"
#include "rainseries/core/files.h"

namespace rainseries::tools {
namespace {

int checkMain(int argc, char** argv) {
    CLI::App app{
        "Compares series files with the model of the parameter file that made them: "
        "monthly, annual and spell statistics with a verdict for each. Exit status 0 "
        "when every verdict passes, 1 when one is off, 2 on an error.",
        "rainseries-check"};
    std::string params, report;
    int station = 0;
    std::vector<std::string> files;
    app.add_option("--params", params, "the parameter file the series were made from")->required();
    CLI::Option* stationOption = app.add_option(
        "--station", station,
        "menu number of the station: its scale factor and class table (without it: scale "
        "factor 1.0, no class table)");
    app.add_option("--report", report,
                   "also write the report as pictures to FILE.svg or "
                   "FILE.html (inline SVG)");
    app.add_option("series", files, "series files (<code>_<index>_rain.txt)")->required();
    if (!parseCommandLine(app, argc, argv)) return 0;

    const bool html = report.size() >= 5 && report.compare(report.size() - 5, 5, ".html") == 0;
    const bool svg = report.size() >= 4 && report.compare(report.size() - 4, 4, ".svg") == 0;
    if (!report.empty() && !html && !svg)
        throw usageError("--report: '" + report + "' must end in .svg or .html");

    CheckInput input;
    input.hasStation = stationOption->count() > 0;
    input.station = station;
    std::string problem;
    if (!loadCheckInput(params, files, input, problem)) throw usageError(problem);
    const CheckResult result = runCheck(input);
    const std::string text = checkReportText(input, result);
    if (!report.empty()) {
        const std::string pictures =
            html ? reportHtml(input, result, text) : reportSvg(input, result);
        if (!writeFileAtomically(report, pictures, problem))
            throw workError("report '" + report + "' not written: " + problem);
    }
    std::cout << text;
    return result.offList.empty() ? 0 : 1;
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-check", [&](rainseries::Diagnostics&) {
        return rainseries::tools::checkMain(argc, argv);
    });
}
