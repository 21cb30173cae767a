/*
 * Turns a daily record and its annual statistics into a Station, with class shares counted over
 * complete years and a source text describing the record. A record that can't supply shares still
 * yields a station, carrying the no-check table.
 */
#include "fitting/record_station.h"

#include <utility>

namespace rainseries {

ClassTable recordClassTable(const AnnualStats& annual, std::string& why) {
    if (annual.completeYears <= 0) {
        why = "the record has no complete year (a year without a missing day) to take class "
              "shares from";
        return ClassTable::noCheck();
    }
    // Slot 10 counts years outside the classes; with 1 such year in 20, the shares could sum to at
    // most 0.95.
    if (annual.classCounts[10] > 0) {
        why = std::to_string(annual.classCounts[10]) + " of the record's " +
              std::to_string(annual.completeYears) +
              " complete years have 1000 mm or more, which no class holds";
        return ClassTable::noCheck();
    }
    ClassTable table;
    // The first check keeps the divisor positive; 3 of 12 years gives 0.25.
    for (std::size_t c = 0; c < kClassCount; ++c)
        table.shares[c] = static_cast<float>(static_cast<double>(annual.classCounts[c]) /
                                             static_cast<double>(annual.completeYears));
    return table;
}

std::string recordSource(const DailyRecord& record) {
    if (record.fromCsv)
        return "fitted from daily observations " + record.firstDate + ".." + record.lastDate;
    return "fitted from daily observations, " + std::to_string(record.yearCount()) +
           (record.yearCount() == 1 ? " year" : " years") + " of a series file";
}

Station recordStation(const DailyRecord& record, const AnnualStats& annual, std::string code,
                      std::string name, bool classes, std::string& why) {
    Station station;
    station.number = 0;
    station.code = std::move(code);
    station.name = std::move(name);
    station.scale = 1.0f;
    // why is written only when classes is true and the table is refused, otherwise it keeps the
    // caller's text.
    station.classes = classes ? recordClassTable(annual, why) : ClassTable::noCheck();
    station.source = recordSource(record);
    return station;
}

}  // namespace rainseries
