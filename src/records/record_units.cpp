/*
 * Rainfall amounts and temperatures arrive in several units, and this code names those units,
 * converts between them and looks for signs that a series was read in the wrong one. Rainfall is
 * scaled in place to millimetres, while temperatures are converted one value at a time through
 * Celsius. The two checks return a sentence for the user, or an empty string when they find
 * nothing to report. They change no data, so acting on the answer is left to the caller.
 */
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
    // The tolerance grows with n because division error does: 0.07 / 0.01 may miss 7 by a rounding
    // error and must still count as whole.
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
    // Sits after the switch so that every path returns; with no default case, compilers can warn
    // when a new enumerator is left out.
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

// Not idempotent: a second call with cm or in scales the amounts again. NaN values stay NaN.
void convertToMillimetres(DailyRecord& record, RecordUnits units) {
    // Keeps the units the amounts came in, not those they end up in, and is set even when nothing
    // needs scaling.
    record.layout.units = units;
    if (units == RecordUnits::mm) return;
    const double factor = millimetresPer(units);
    for (double& v : record.values) v *= factor;
    // The notes hold their own amounts, so they are scaled too, or they would disagree with the
    // values.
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
    // A multiple of 0.1 is also one of 0.01, so the difference counts the wet days that need the
    // second decimal.
    const long finer = inHundredths - inTenths;
    // All three signs must hold: a tiny yearly total, every wet day in steps of 0.01, and at least
    // a tenth of them finer than 0.1, so 20 of 200 wet days is enough.
    if (annual < 60.0 && inHundredths == wet && finer * 10 >= wet)
        return "a mean annual total of " + formatFixed(annual, 1) +
               " mm, with values in steps of "
               "0.01 (" +
               std::to_string(finer) + " of " + std::to_string(wet) +
               " wet days not in steps of 0.1)";
    return {};
}

const char* temperatureUnitsName(TemperatureUnits units) {
    switch (units) {
        case TemperatureUnits::fahrenheit:
            return "F";
        case TemperatureUnits::kelvin:
            return "K";
        case TemperatureUnits::celsius:
            break;
    }
    return "C";
}

// Matches exact lower-case spellings; anything else, an empty string included, gives nullopt.
std::optional<TemperatureUnits> namedTemperatureUnits(const std::string& columnUnit) {
    const std::string& u = columnUnit;
    if (u == "f" || u == "degf" || u == "fahrenheit") return TemperatureUnits::fahrenheit;
    if (u == "k" || u == "kelvin") return TemperatureUnits::kelvin;
    if (u == "c" || u == "degc" || u == "celsius") return TemperatureUnits::celsius;
    return std::nullopt;
}

double celsiusOf(double v, TemperatureUnits units) {
    switch (units) {
        case TemperatureUnits::fahrenheit:
            return (v - 32.0) * 5.0 / 9.0;
        case TemperatureUnits::kelvin:
            return v - 273.15;
        case TemperatureUnits::celsius:
            break;
    }
    return v;
}

// Inverse of celsiusOf: 15 C gives 59 F, which celsiusOf turns back into 15.
double inUnits(double celsius, TemperatureUnits units) {
    switch (units) {
        case TemperatureUnits::fahrenheit:
            return celsius * 9.0 / 5.0 + 32.0;
        case TemperatureUnits::kelvin:
            return celsius + 273.15;
        case TemperatureUnits::celsius:
            break;
    }
    return celsius;
}

// Takes values already in Celsius; `units` is what they were converted from.
std::string implausibleTemperatures(const std::vector<double>& values, TemperatureUnits units,
                                    const std::string& how) {
    // Where a place's median lies, and the most its extreme percents reach.
    constexpr double kLowestMedian = -60.0, kHighestMedian = 50.0;
    constexpr double kLowestPercent = -95.0, kHighestPercent = 60.0;
    const auto plausibleMedian = [&](double c) {
        return c >= kLowestMedian && c <= kHighestMedian;
    };
    std::vector<double> known;
    // NaN has to go before sorting, as it breaks the ordering std::sort relies on.
    for (const double v : values)
        if (std::isfinite(v)) known.push_back(v);
    if (known.size() < 10) return {};
    std::sort(known.begin(), known.end());
    const auto at = [&](double q) {
        // Truncates to a lower rank without interpolating: of 10 sorted values, the median is
        // index 4, low is 0 and high is 8.
        return known[static_cast<std::size_t>(q * static_cast<double>(known.size() - 1))];
    };
    const double median = at(0.5), low = at(0.01), high = at(0.99);
    if (plausibleMedian(median) && high <= kHighestPercent && low >= kLowestPercent) return {};
    std::string why = "read as " + std::string(temperatureUnitsName(units)) + " (" + how +
                      "), they have a median of " + formatFixed(median, 1) +
                      " C, 1 % of them above " + formatFixed(high, 1) + " C and 1 % below " +
                      formatFixed(low, 1) +
                      " C, which no place on Earth has (measured: -89.2 to 56.7 C)";
    // What the median would be in the other units.
    const double asRead = inUnits(median, units);
    for (const TemperatureUnits other :
         {TemperatureUnits::kelvin, TemperatureUnits::fahrenheit, TemperatureUnits::celsius}) {
        const double c = celsiusOf(asRead, other);
        if (other != units && plausibleMedian(c))
            why += "; as " + std::string(temperatureUnitsName(other)) + " the median would be " +
                   formatFixed(c, 1) + " C";
    }
    return why + ": give the temperatures' units (C, F or K)";
}

}  // namespace rainseries
