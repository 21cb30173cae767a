#include "records/record_units.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace rainseries {

namespace {

// True when `v` is a whole number of `step`s (to the precision of a value
// written with a few decimals).
bool inSteps(double v, double step) {
    const double n = v / step;
    return std::fabs(n - std::round(n)) < 1e-6 * std::max(1.0, std::fabs(n));
}

}  // namespace

const char* unitsName(RecordUnits units) {
    switch (units) {
        case RecordUnits::cm:
            return "cm";
        case RecordUnits::in:
            return "in";
        case RecordUnits::mm:
            break;
    }
    return "mm";
}

double millimetresPer(RecordUnits units) {
    switch (units) {
        case RecordUnits::cm:
            return 10.0;
        case RecordUnits::in:
            return 25.4;
        case RecordUnits::mm:
            break;
    }
    return 1.0;
}

void convertToMillimetres(DailyRecord& record, RecordUnits units) {
    record.layout.units = units;
    if (units == RecordUnits::mm) return;
    const double factor = millimetresPer(units);
    for (double& v : record.values) v *= factor;
    for (RecordNote& n : record.negativeValues) n.value *= factor;
    for (RecordNote& n : record.repeatedDates) n.value *= factor;
    for (RecordNote& n : record.datesOutOfOrder) n.value *= factor;
}

std::string inchesEvidence(const DailyRecord& record, const std::string& columnUnit) {
    if (columnUnit == "in" || columnUnit == "inch" || columnUnit == "inches")
        return "the value column's name gives the unit " + rainseries::quoted(columnUnit);
    double sum = 0.0;
    long observed = 0, wet = 0, inHundredths = 0, inTenths = 0;
    for (const double v : record.values) {
        if (std::isnan(v)) continue;
        sum += v;
        ++observed;
        if (v <= 0.0) continue;
        ++wet;
        if (inSteps(v, 0.01)) ++inHundredths;
        if (inSteps(v, 0.1)) ++inTenths;
    }
    if (observed == 0 || wet == 0) return {};
    const double annual = sum / static_cast<double>(observed) * kDaysPerYear;
    const long finer = inHundredths - inTenths;
    if (annual < 60.0 && inHundredths == wet && finer * 10 >= wet)
        return "a mean annual total of " + formatFixed(annual, 1) +
               " mm, with values in steps of "
               "0.01 (" +
               std::to_string(finer) + " of " + std::to_string(wet) +
               " wet days not in steps of 0.1)";
    return {};
}

}  // namespace rainseries
