#include "rainseries/generation/stations.h"

#include <cstring>
#include <string>

#include "rainseries/generation/run_state.h"

namespace rainseries {

const float DGrootfontein[10] = {0, 0, 0, 0.18f, 0.19f, 0.28f, 0.12f, 0.12f, 0.07f, 0.04f};
const float DNoCheck[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const float DWalvisbay[10] = {0.51f, 0.33f, 0.08f, 0.04f, 0.03f, 0.01f, 0, 0, 0, 0};
const float DWindhoek[10] = {0, 0, 0.28f, 0.35f, 0.22f, 0.11f, 0.04f, 0, 0, 0};
const float DHoseaKutako[10] = {0, 0.15f, 0.28f, 0.25f, 0.17f, 0.09f, 0.04f, 0.02f, 0, 0};
const float DKeetmanshoop[10] = {0.18f, 0.42f, 0.24f, 0.12f, 0.04f, 0, 0, 0, 0, 0};
const float DGellapOst[10] = {0.29f, 0.43f, 0.2f, 0.08f, 0, 0, 0, 0, 0, 0};
const float DSandveld[10] = {0, 0.04f, 0.13f, 0.49f, 0.14f, 0.1f, 0.07f, 0.03f, 0, 0};
const float DErichsfelde[10] = {0, 0.08f, 0.41f, 0.22f, 0.18f, 0.08f, 0.03f, 0, 0, 0};
const float DErichsfeldeS[10] = {0.02f, 0.17f, 0.25f, 0.23f, 0.17f, 0.1f, 0.04f, 0.02f, 0, 0};
const float DStenboksvlakte[10] = {0.03f, 0.21f, 0.23f, 0.15f, 0.18f, 0.05f, 0.15f, 0, 0, 0};
const float DErichsfeldeX[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
const float DGellapKeet[10] = {0.22f, 0.48f, 0.13f, 0.13f, 0.04f, 0, 0, 0, 0, 0};

namespace {
constexpr bool kNone = false;
constexpr bool kSet = true;
}  // namespace

const StationEntry stationCatalogue[17] = {
    {1, " 1. GROOTFONTEIN: 18 years within 1976-1998\n", "680140", DGrootfontein, 1.3f, kSet},
    {2, " 2. RUNDU: 6 years within 1990-1998, no check of annual distribution\n", "680180",
     DNoCheck, 1.0f, kNone},
    {3, " 3. WALVISBAY (PELICAN): 12 years within 1979-2000\n", "681040", DWalvisbay, 1.0f, kNone},
    {4, " 4. WINDHOEK: 14 years within 1957-2005\n", "681100", DWindhoek, 1.0f, kSet},
    {5, " 5. HOSEA KUTAKO: 13 years within 1976-2000\n", "681120", DHoseaKutako, 1.1f, kSet},
    {6, " 6. GOBABIS: 2 years: 1997, 1998, no check of annual distribution\n", "681160", DNoCheck,
     1.0f, kNone},
    {7,
     " 7. L\xC3\x9C"
     "DERITZ: 8 years within 1977-1990, no check of annual distribution\n",
     "683000", DNoCheck, 1.0f, kNone},
    {8, " 8. KEETMANSHOOP: 17 years within 1976-1998\n", "683120", DKeetmanshoop, 1.2f, kSet},
    {9, " 9. GELLAP OST: all years 2001-2007\n", "Gellap", DGellapOst, 1.0f, kNone},
    {10, "10. SANDVELD (estimated from monthly data), all years 1985-2007\n", "PSEUDO", DSandveld,
     0.927f, kSet},
    {11, "11. ERICHSFELDE: all years 1978-2007\n", "Erichs", DErichsfelde, 1.08f, kSet},
    {12, "12. ERICHSFELDE: 1986-2008 + Stenboksvlakte 1960-1985 without 1966\n", "Erivla",
     DErichsfeldeS, 1.0f, kSet},
    {13, "13. STENBOKSVLAKTE: all years 1960-2004\n", "Stenbo", DStenboksvlakte, 1.03f, kSet},
    {14, "14. ERICHSFELDE: uses ErichC.txt, annual precip within 300 to 400 mm\n", "ErichC",
     DErichsfeldeX, 1.0f, kSet},
    {15, "15. ERICHSFELDE: uses ErichU.txt, annual precip within 300 to 400 mm\n", "ErichU",
     DErichsfeldeX, 1.0f, kSet},
    {16, "16. SONOP 903: 2 years: 2002, 2003, no check of annual distribution\n", "Sonop9",
     DNoCheck, 1.0f, kNone},
    {17, "17. GELLAP OST + KEETMANSHOOP\n", "GellKe", DGellapKeet, 1.0f, kSet},
};

const StationEntry fallbackStation = {0, "", "Somewh", DNoCheck, 1.0f, kNone};

const StationEntry& stationEntry(int number) {
    if (number >= 1 && number <= 17) return stationCatalogue[number - 1];
    return fallbackStation;
}

std::string_view menuText() {
    static const std::string text = [] {
        std::string t =
            "Select station (with data base details):\n"
            "  [30 years of data are normally considered representative]\n\n";
        for (const auto& e : stationCatalogue) t += e.menuLine;
        return t;
    }();
    return text;
}

void selectStation(int number) {
    const StationEntry& e = stationEntry(number);
    std::memcpy(pStation, e.code, 7);
    pDStation = e.table;
    if (e.hasFactor) ra = e.factor;
}

}  // namespace rainseries
