#include "generation/stations.h"

#include <vector>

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

Station station(int number, std::string_view menuLine, const char* code, const char* name,
               float scale, const ClassTable& classes) {
    return {number, code, name, std::string(menuLine), scale, classes, {}};
}

}  // namespace

std::span<const Station> stationCatalogue() {
    // Entries without a scale factor of their own have 1: a run starts with 1.
    static const std::vector<Station> catalogue = {
        station(1, " 1. GROOTFONTEIN: 18 years within 1976-1998\n", "680140", "Grootfontein", 1.3f, kGrootfonteinClasses),
        station(2, " 2. RUNDU: 6 years within 1990-1998, no check of annual distribution\n", "680180", "Rundu", 1.0f, ClassTable::noCheck()),
        station(3, " 3. WALVISBAY (PELICAN): 12 years within 1979-2000\n", "681040", "Walvis Bay (Pelican)", 1.0f, kWalvisbayClasses),
        station(4, " 4. WINDHOEK: 14 years within 1957-2005\n", "681100", "Windhoek", 1.0f, kWindhoekClasses),
        station(5, " 5. HOSEA KUTAKO: 13 years within 1976-2000\n", "681120", "Hosea Kutako", 1.1f, kHoseaKutakoClasses),
        station(6, " 6. GOBABIS: 2 years: 1997, 1998, no check of annual distribution\n", "681160", "Gobabis", 1.0f, ClassTable::noCheck()),
        station(7, " 7. L\xC3\x9C" "DERITZ: 8 years within 1977-1990, no check of annual distribution\n", "683000", "L\xC3\xBC"
                "deritz", 1.0f, ClassTable::noCheck()),
        station(8, " 8. KEETMANSHOOP: 17 years within 1976-1998\n", "683120", "Keetmanshoop", 1.2f, kKeetmanshoopClasses),
        station(9, " 9. GELLAP OST: all years 2001-2007\n", "Gellap", "Gellap Ost", 1.0f, kGellapOstClasses),
        station(10, "10. SANDVELD (estimated from monthly data), all years 1985-2007\n", "PSEUDO", "Sandveld", 0.927f, kSandveldClasses),
        station(11, "11. ERICHSFELDE: all years 1978-2007\n", "Erichs", "Erichsfelde", 1.08f, kErichsfeldeClasses),
        station(12, "12. ERICHSFELDE: 1986-2008 + Stenboksvlakte 1960-1985 without 1966\n", "Erivla", "Erichsfelde + Stenboksvlakte", 1.0f, kErichsfeldeSClasses),
        station(13, "13. STENBOKSVLAKTE: all years 1960-2004\n", "Stenbo", "Stenboksvlakte", 1.03f, kStenboksvlakteClasses),
        station(14, "14. ERICHSFELDE: uses ErichC.txt, annual precip within 300 to 400 mm\n", "ErichC", "Erichsfelde (ErichC)", 1.0f, kErichsfeldeXClasses),
        station(15, "15. ERICHSFELDE: uses ErichU.txt, annual precip within 300 to 400 mm\n", "ErichU", "Erichsfelde (ErichU)", 1.0f, kErichsfeldeXClasses),
        station(16, "16. SONOP 903: 2 years: 2002, 2003, no check of annual distribution\n", "Sonop9", "Sonop 903", 1.0f, ClassTable::noCheck()),
        station(17, "17. GELLAP OST + KEETMANSHOOP\n", "GellKe", "Gellap Ost + Keetmanshoop", 1.0f, kGellapKeetClasses),
    };
    return catalogue;
}

const Station& fallbackStation() {
    static const Station fallback =
        station(0, "", "Somewh", "fallback", 1.0f, ClassTable::noCheck());
    return fallback;
}

const Station& catalogueStation(int number) {
    if (number >= 1 && number <= 17)
        return stationCatalogue()[static_cast<std::size_t>(number - 1)];
    return fallbackStation();
}

std::string_view menuText() {
    static const std::string text = [] {
        std::string t =
            "Select station (with data base details):\n"
            "  [30 years of data are normally considered representative]\n\n";
        for (const Station& s : stationCatalogue()) t += s.menuLine;
        return t;
    }();
    return text;
}

}  // namespace rainseries
