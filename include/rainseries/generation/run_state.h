// Run-wide state of rainseries: the values that live for the whole run and are
// shared by the dialogue, the series loop and the rainfall generator.
#pragma once

#include <vector>

#include "rainseries/generation/random.h"

namespace rainseries {

// Menu number entered by the user; 0 until read.
extern int stationID;
// Six-character code of the selected station; names its parameter and series files.
extern char pStation[7];
// Target class table of the selected station: ten shares, one per 100-mm class.
extern const float* pDStation;
// Scale factor applied to every wet-day amount.
extern float ra;
// Years per series and number of series (files).
extern int years;
extern int copies;
// Order in which the generated years are written; shuffled once per series.
extern std::vector<int> seriesYears;
// Running sum of the accepted annual totals of the current series.
extern float MAP;
// Accepted years per annual class of the current series; less100 counts [0, 100) mm.
extern int less100, less200, less300, less400, less500, less600, less700, less800, less900,
    less1000;

// The one random stream of the run, seeded once.
extern RandomStream stream;

// The class counters in class order, for code that walks over all ten classes.
inline int* const classCounters[10] = {&less100, &less200, &less300, &less400, &less500,
                                       &less600, &less700, &less800, &less900, &less1000};

}  // namespace rainseries
