// What a fitted record tells of its station besides the monthly parameters:
// the class table of its complete years and the station file's entries.
#pragma once

#include <string>

#include "records/record.h"
#include "fitting/record_fit.h"
#include "generation/class_table.h"
#include "generation/stations.h"

namespace rainseries {

// The class table of the record's complete years: each class's share of them,
// as float. Returns ClassTable::noCheck() with `why` set when no table can be
// made: the record has no complete year, or has years of 1000 mm or more,
// which no class holds. Leaves `why` as it was otherwise.
ClassTable recordClassTable(const AnnualStats& annual, std::string& why);

// The source entry of a station fitted from `record`: "fitted from daily
// observations <first>..<last>" for a CSV record, "fitted from daily
// observations, <n> years of a series file" for a series file. Never fails.
std::string recordSource(const DailyRecord& record);

// A station fitted from a record: `code` and `name` as given, scale factor 1,
// the source of recordSource and, with `classes`, recordClassTable of the
// record's annual statistics (`why` set when it is left out for lack of one);
// without `classes`, no table. Never fails.
Station recordStation(const DailyRecord& record, const AnnualStats& annual, std::string code,
                      std::string name, bool classes, std::string& why);

}  // namespace rainseries
