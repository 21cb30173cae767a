// Where the library reports problems: a Diagnostics sink that the caller
// passes in (rainseries/observers.h). The library never writes to standard
// output or standard error itself.
#pragma once

#include "rainseries/observers.h"
