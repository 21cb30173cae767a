// Station catalogue: the menu, and for each menu number the station code, the
// target class table and the scale factor.
#pragma once

#include <string_view>

namespace rainseries {

// Target class tables: the observed share of years per 100-mm class of annual
// rainfall, class c covering [100 c, 100 (c + 1)) mm.
extern const float DGrootfontein[10];
extern const float DNoCheck[10];
extern const float DWalvisbay[10];
extern const float DWindhoek[10];
extern const float DHoseaKutako[10];
extern const float DKeetmanshoop[10];
extern const float DGellapOst[10];
extern const float DSandveld[10];
extern const float DErichsfelde[10];
extern const float DErichsfeldeS[10];
extern const float DStenboksvlakte[10];
extern const float DErichsfeldeX[10];
extern const float DGellapKeet[10];

struct StationEntry {
    int number;                 // menu number, 1 ... 17; 0 for the fallback row
    std::string_view menuLine;  // printed as it stands, line feed included
    const char* code;           // six characters
    const float* table;         // target class table
    float factor;               // scale factor, when hasFactor
    bool hasFactor;             // false where the entry leaves `ra` alone
};

// The seventeen menu rows in menu order.
extern const StationEntry stationCatalogue[17];
// The row used for every number without an entry.
extern const StationEntry fallbackStation;

// Returns the catalogue row for a menu number; the fallback row for 0, negative
// numbers and numbers above 17. Never fails.
const StationEntry& stationEntry(int number);

// The whole menu text: the two header lines and the seventeen entry lines.
std::string_view menuText();

// Applies the station choice to the run state: sets pStation, pDStation and,
// where the entry has a factor, ra. Prints nothing and cannot fail.
void selectStation(int number);

}  // namespace rainseries
