// rainseries: synthetic daily rainfall series for one weather station at a time.
#include <iostream>

#include "main/dialogue.h"

int main() { return rainseriesMain(std::cin); }
