/*
 * Gives callers the library's version string as fixed at compile time.
 */
#include "rainseries/rainseries.h"

namespace rainseries {

const char* version() { return RAINSERIES_VERSION; }

}  // namespace rainseries
