// The calls of the parts a build left out. The API is the same in every build:
// where a part was not built (its packages were missing when it was
// configured), its calls are here and throw Error naming what the build
// lacked, so that a program written against the API links and says why
// instead of failing to compile.
#include <string>

#include "rainseries/rainseries.h"

namespace rainseries {

namespace {

#if !RAINSERIES_ANALYSIS
[[noreturn]] void noAnalysis(const char* call) {
    throw Error(ErrorKind::invalid,
                std::string(call) +
                    ": this rainseries was built without records, fitting and checking "
                    "(RAINSERIES_ANALYSIS=OFF): they need Boost.Math, NLopt and Eigen (Debian "
                    "libboost-math-dev, libnlopt-cxx-dev, libeigen3-dev)");
}
#endif

#if !RAINSERIES_STATION_FILES
[[noreturn]] void noStationFiles(const char* call) {
    throw Error(ErrorKind::invalid, std::string(call) +
                                        ": this rainseries was built without station files "
                                        "(RAINSERIES_STATION_FILES=OFF): they need toml++ (Debian "
                                        "libtomlplusplus-dev)");
}
#endif

}  // namespace

#if !RAINSERIES_STATION_FILES
Station loadStation(const std::filesystem::path&, Diagnostics*) { noStationFiles("loadStation"); }
#endif

#if !RAINSERIES_ANALYSIS
CheckReport check(const CheckSeries&, const Station&, const CheckOptions&) { noAnalysis("check"); }
std::string reportText(const CheckReport&) { noAnalysis("reportText"); }
std::string reportSvg(const CheckReport&) { noAnalysis("reportSvg"); }
std::string reportHtml(const CheckReport&) { noAnalysis("reportHtml"); }
void saveReport(const CheckReport&, const std::filesystem::path&, TemporaryFileHook*) {
    noAnalysis("saveReport");
}
std::optional<Station> catalogueStationOfSeriesNames(const std::vector<std::filesystem::path>&) {
    noAnalysis("catalogueStationOfSeriesNames");
}
DailyRecord readRecord(const std::filesystem::path&, const RecordOptions&, Diagnostics*) {
    noAnalysis("readRecord");
}
DailyRecord readRecord(const std::filesystem::path&, RecordFormat) { noAnalysis("readRecord"); }
FitResult fit(const DailyRecord&, const FitOptions&) { noAnalysis("fit"); }
std::vector<float> sampleYears(const Station&, long, std::uint64_t) { noAnalysis("sampleYears"); }
TargetFitResult fitTarget(const TargetFitOptions&) { noAnalysis("fitTarget"); }
const char* qualityIssueName(QualityIssue) { noAnalysis("qualityIssueName"); }
QualityReport checkRecord(const DailyRecord&, const QualityOptions&) { noAnalysis("checkRecord"); }
std::string qualityText(const QualityReport&) { noAnalysis("qualityText"); }
DailyRecord withoutFlagged(const DailyRecord&, const QualityReport&, DroppedValues*) {
    noAnalysis("withoutFlagged");
}
std::string droppedText(const QualityReport&, const DroppedValues&) { noAnalysis("droppedText"); }
std::string recordMonthText(const RecordMonth&, bool) { noAnalysis("recordMonthText"); }
std::string recordLayoutText(const DailyRecord&) { noAnalysis("recordLayoutText"); }
std::string recordDayText(const DailyRecord&, std::size_t) { noAnalysis("recordDayText"); }
std::vector<Scenario> loadScenarioGrid(const std::filesystem::path&) {
    noAnalysis("loadScenarioGrid");
}
std::vector<Scenario> parseScenarioGrid(std::string_view, const std::filesystem::path&) {
    noAnalysis("parseScenarioGrid");
}
ScenarioResult applyScenario(const Station&, const Scenario&, const ScenarioOptions&) {
    noAnalysis("applyScenario");
}
ScenarioResult checkScenario(const CheckSeries&, const Station&, const Scenario&,
                             const ScenarioOptions&) {
    noAnalysis("checkScenario");
}
Scenario deltaScenario(const DailyRecord&, const DailyRecord&, const DeltaOptions&) {
    noAnalysis("deltaScenario");
}
#endif

// Scenario and network files are TOML, their contents checked by the
// analysis part: read in a build with both parts.
#if !RAINSERIES_ANALYSIS || !RAINSERIES_STATION_FILES
namespace {
[[noreturn]] void noTomlAnalysis(const char* call) {
#if !RAINSERIES_ANALYSIS
    noAnalysis(call);
#else
    noStationFiles(call);
#endif
}
}  // namespace
Scenario loadScenario(const std::filesystem::path&) { noTomlAnalysis("loadScenario"); }
Scenario parseScenarioText(std::string_view, const std::filesystem::path&) {
    noTomlAnalysis("parseScenarioText");
}
Network loadNetwork(const std::filesystem::path&, Diagnostics*) { noTomlAnalysis("loadNetwork"); }
#endif

}  // namespace rainseries
