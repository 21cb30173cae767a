#include "rainseries/generation/run_state.h"

namespace rainseries {

int stationID = 0;
char pStation[7] = "";
const float* pDStation = nullptr;
float ra = 1.0f;
int years = 0;
int copies = 0;
std::vector<int> seriesYears;
float MAP = 0.0f;
int less100 = 0, less200 = 0, less300 = 0, less400 = 0, less500 = 0, less600 = 0, less700 = 0,
    less800 = 0, less900 = 0, less1000 = 0;

RandomStream stream;

}  // namespace rainseries
