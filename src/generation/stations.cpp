#include "generation/stations.h"

#include <utility>
#include <variant>
#include <vector>

#include "rainseries/error.h"

namespace rainseries {

namespace {

// Class tables of the catalogue, shares per 100-mm class.
constexpr ClassTable kGrootfonteinClasses{{0, 0, 0, 0.18f, 0.19f, 0.28f, 0.12f, 0.12f, 0.07f, 0.04f}};
constexpr ClassTable kWalvisbayClasses{{0.51f, 0.33f, 0.08f, 0.04f, 0.03f, 0.01f, 0, 0, 0, 0}};
constexpr ClassTable kWindhoekClasses{{0, 0, 0.28f, 0.35f, 0.22f, 0.11f, 0.04f, 0, 0, 0}};
constexpr ClassTable kHoseaKutakoClasses{{0, 0.15f, 0.28f, 0.25f, 0.17f, 0.09f, 0.04f, 0.02f, 0, 0}};
constexpr ClassTable kKeetmanshoopClasses{{0.18f, 0.42f, 0.24f, 0.12f, 0.04f, 0, 0, 0, 0, 0}};
constexpr ClassTable kGellapOstClasses{{0.29f, 0.43f, 0.2f, 0.08f, 0, 0, 0, 0, 0, 0}};
constexpr ClassTable kSandveldClasses{{0, 0.04f, 0.13f, 0.49f, 0.14f, 0.1f, 0.07f, 0.03f, 0, 0}};
constexpr ClassTable kErichsfeldeClasses{{0, 0.08f, 0.41f, 0.22f, 0.18f, 0.08f, 0.03f, 0, 0, 0}};
constexpr ClassTable kErichsfeldeSClasses{{0.02f, 0.17f, 0.25f, 0.23f, 0.17f, 0.1f, 0.04f, 0.02f, 0, 0}};
constexpr ClassTable kStenboksvlakteClasses{{0.03f, 0.21f, 0.23f, 0.15f, 0.18f, 0.05f, 0.15f, 0, 0, 0}};
constexpr ClassTable kErichsfeldeXClasses{{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}};
constexpr ClassTable kGellapKeetClasses{{0.22f, 0.48f, 0.13f, 0.13f, 0.04f, 0, 0, 0, 0, 0}};

// A catalogue station whose parameters are read from <code>.txt in the
// working folder.
Station station(int number, std::string_view description, const char* code, const char* name,
               float scale, const ClassTable& classes) {
    ClassicModel model;
    model.paramsFile = parameterFileIn({}, code);
    return {number, code, name, std::string(description), scale, classes, {}, std::move(model)};
}

// The station with its parameter file in `paramsDir` (kept as it is when empty).
Station withParamsDir(Station s, const std::filesystem::path& paramsDir) {
    if (!paramsDir.empty()) s.model = ClassicModel{{}, parameterFileIn(paramsDir, s.code), {}, {}};
    return s;
}

}  // namespace

std::span<const Station> catalogue() {
    // Entries without a scale factor of their own have 1: a run starts with 1.
    static const std::vector<Station> catalogue = {
        station(1, "GROOTFONTEIN: 18 years within 1976-1998", "680140", "Grootfontein", 1.3f, kGrootfonteinClasses),
        station(2, "RUNDU: 6 years within 1990-1998, no check of annual distribution", "680180", "Rundu", 1.0f, ClassTable::noCheck()),
        station(3, "WALVISBAY (PELICAN): 12 years within 1979-2000", "681040", "Walvis Bay (Pelican)", 1.0f, kWalvisbayClasses),
        station(4, "WINDHOEK: 14 years within 1957-2005", "681100", "Windhoek", 1.0f, kWindhoekClasses),
        station(5, "HOSEA KUTAKO: 13 years within 1976-2000", "681120", "Hosea Kutako", 1.1f, kHoseaKutakoClasses),
        station(6, "GOBABIS: 2 years: 1997, 1998, no check of annual distribution", "681160", "Gobabis", 1.0f, ClassTable::noCheck()),
        station(7, "L\xC3\x9C" "DERITZ: 8 years within 1977-1990, no check of annual distribution", "683000", "L\xC3\xBC"
                "deritz", 1.0f, ClassTable::noCheck()),
        station(8, "KEETMANSHOOP: 17 years within 1976-1998", "683120", "Keetmanshoop", 1.2f, kKeetmanshoopClasses),
        station(9, "GELLAP OST: all years 2001-2007", "Gellap", "Gellap Ost", 1.0f, kGellapOstClasses),
        station(10, "SANDVELD (estimated from monthly data), all years 1985-2007", "PSEUDO", "Sandveld", 0.927f, kSandveldClasses),
        station(11, "ERICHSFELDE: all years 1978-2007", "Erichs", "Erichsfelde", 1.08f, kErichsfeldeClasses),
        station(12, "ERICHSFELDE: 1986-2008 + Stenboksvlakte 1960-1985 without 1966", "Erivla", "Erichsfelde + Stenboksvlakte", 1.0f, kErichsfeldeSClasses),
        station(13, "STENBOKSVLAKTE: all years 1960-2004", "Stenbo", "Stenboksvlakte", 1.03f, kStenboksvlakteClasses),
        station(14, "ERICHSFELDE: uses ErichC.txt, annual precip within 300 to 400 mm", "ErichC", "Erichsfelde (ErichC)", 1.0f, kErichsfeldeXClasses),
        station(15, "ERICHSFELDE: uses ErichU.txt, annual precip within 300 to 400 mm", "ErichU", "Erichsfelde (ErichU)", 1.0f, kErichsfeldeXClasses),
        station(16, "SONOP 903: 2 years: 2002, 2003, no check of annual distribution", "Sonop9", "Sonop 903", 1.0f, ClassTable::noCheck()),
        station(17, "GELLAP OST + KEETMANSHOOP", "GellKe", "Gellap Ost + Keetmanshoop", 1.0f, kGellapKeetClasses),
    };
    return catalogue;
}

std::filesystem::path parameterFileIn(const std::filesystem::path& dir, std::string_view code) {
    const std::string name = std::string(code) + ".txt";
    return dir.empty() ? std::filesystem::path(name) : dir / name;
}

Station withParameterFile(Station station, const std::filesystem::path& file) {
    if (!std::holds_alternative<ClassicModel>(station.model))
        throw Error(ErrorKind::invalid, "station " + station.code + " is of the " +
                                            modelName(station.model) +
                                            " model, which has no parameter file");
    station.model = ClassicModel{{}, file, {}, {}};
    return station;
}

const Station& catalogueStation(int number) {
    static const Station fallback =
        station(0, "", "Somewh", "fallback", 1.0f, ClassTable::noCheck());
    const auto stations = catalogue();
    if (number >= 1 && number <= static_cast<int>(stations.size()))
        return stations[static_cast<std::size_t>(number - 1)];
    return fallback;
}

Station Station::builtin(int number, const std::filesystem::path& paramsDir) {
    const auto stations = catalogue();
    if (number < 1 || number > static_cast<int>(stations.size()))
        throw Error(ErrorKind::invalid, "no built-in station " + std::to_string(number) +
                                            ": the catalogue numbers its stations 1 ... " +
                                            std::to_string(stations.size()));
    return withParamsDir(catalogueStation(number), paramsDir);
}

Station Station::fallback(const std::filesystem::path& paramsDir) {
    return withParamsDir(catalogueStation(0), paramsDir);
}

Station Station::menuChoice(int number, const std::filesystem::path& paramsDir) {
    return withParamsDir(catalogueStation(number), paramsDir);
}

}  // namespace rainseries
