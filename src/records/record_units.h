// The units of a record's values: conversion to millimetres, and the evidence
// that values taken as millimetres are inches.
#pragma once

#include <string>

#include "rainseries/record.h"

namespace rainseries {

// "mm", "cm" or "in".
const char* unitsName(RecordUnits units);

// Millimetres in one unit.
double millimetresPer(RecordUnits units);

// Converts every value of `record` (and its notes' values) from `units` to
// millimetres and records the units in its layout. Millimetres leave every
// value as it is.
void convertToMillimetres(DailyRecord& record, RecordUnits units);

// Why the values of `record`, read as millimetres, look like inches: a mean
// annual total below 60 mm in steps of 0.01 (a tenth or more of the wet days
// not in steps of 0.1, as records in hundredths of an inch are), or a value
// column whose name says inches (`columnUnit` "in", "inch" or "inches").
// Empty when there is no such evidence. Never fails.
std::string inchesEvidence(const DailyRecord& record, const std::string& columnUnit);

}  // namespace rainseries
