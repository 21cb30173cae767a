// Where and why an input cannot be used: the Problem of the library's Error.
#pragma once

#include "rainseries/error.h"
