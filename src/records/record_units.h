// The units of a record's values: conversion to millimetres, and the evidence
// that values taken as millimetres are inches; its temperatures' units,
// conversion to degrees C, and the evidence that they are in other units.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// "C", "F" or "K".
const char* temperatureUnitsName(TemperatureUnits units);

// The units a temperature column's name gives (its unit "f", "degf",
// "fahrenheit", "k", "kelvin", "c", "degc" or "celsius"), if any.
std::optional<TemperatureUnits> namedTemperatureUnits(const std::string& columnUnit);

// `v` in `units` in degrees C, and back. Never fail.
double celsiusOf(double v, TemperatureUnits units);
double inUnits(double celsius, TemperatureUnits units);

// Why temperatures read in `units` and held in degrees C (`values`, missing
// ones not-a-number) cannot be a place's on Earth (the lowest measured is
// -89.2 C, the highest 56.7 C): their median below -60 or above 50 C, or 1 %
// of them above 60 C or below -95 C; with the units in which their median
// would be one, and `how` (how the units were chosen) said. The median and
// the extreme percents are looked at, so that a few absurd values (missing
// codes such as 999, typing errors) are left to the quality control. Empty
// when they can be, or for fewer than ten values. Never fails.
std::string implausibleTemperatures(const std::vector<double>& values, TemperatureUnits units,
                                    const std::string& how);

}  // namespace rainseries
