// rainseries: synthetic daily rainfall series for one weather station at a time.
#include <iostream>

#include "rainseries/generation/dialogue.h"

using namespace rainseries;

int main() { return rainseriesMain(std::cin); }
