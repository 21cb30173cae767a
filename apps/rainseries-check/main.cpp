// rainseries-check: reports generated series against the parameters that made
// them, as text and, on request, as pictures (SVG or HTML).
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "rainseries/core/files.h"
#include "rainseries/core/text.h"
#include "rainseries/checking/report_pictures.h"
#include "rainseries/checking/check.h"

using namespace rainseries;

namespace {

int toolMain(int argc, char** argv) {
    programName = "rainseries-check";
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
    if (const int status = parseCommandLine(app, argc, argv); status >= 0) return status;

    const bool html = report.size() >= 5 && report.compare(report.size() - 5, 5, ".html") == 0;
    const bool svg = report.size() >= 4 && report.compare(report.size() - 4, 4, ".svg") == 0;
    if (!report.empty() && !html && !svg) {
        reportError("--report: '" + report + "' must end in .svg or .html");
        return 2;
    }

    CheckInput input;
    input.hasStation = stationOption->count() > 0;
    input.station = station;
    std::string problem;
    if (!loadCheckInput(params, files, input, problem)) {
        reportError(problem);
        return 2;
    }
    const CheckResult result = runCheck(input);
    const std::string text = checkReportText(input, result);
    if (!report.empty()) {
        const std::string pictures =
            html ? reportHtml(input, result, text) : reportSvg(input, result);
        if (!writeFileAtomically(report, pictures, problem)) {
            reportError("report '" + report + "' not written: " + problem);
            return 2;
        }
    }
    std::cout << text;
    return result.offList.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return guardedMain([&] { return toolMain(argc, argv); });
}
