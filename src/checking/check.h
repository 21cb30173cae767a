// The check of generated series against the parameters that made them: every
// statistic of the series, what the model expects of it and the verdict of its
// test or bound.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "checking/check_input.h"
#include "checking/day_model.h"
#include "checking/spells.h"

namespace rainseries {

enum class Verdict {
    ok,        // the statistic lies within its interval (or its bound)
    off,       // it does not
    untested,  // shown for information; `why` says why there is no test
};

// One statistic of the report: what the series shows, what the model expects,
// and the outcome of its test.
struct Statistic {
    double generated = 0;
    double expected = 0;   // not a number when the model gives none
    double p = -1;         // two-sided p-value of a statistical test; -1 for a bound or none
    bool isTest = false;   // a statistical test (counted for the report's level)
    bool isBound = false;  // a hard bound that the generator cannot exceed
    Verdict verdict = Verdict::untested;
    std::string why;  // reason when untested
};

// Spell statistics of one kind (wet or dry) in one season.
struct SpellStats {
    long spells = 0;        // spells that start in the season
    Statistic meanLength;   // mean length in days
    Statistic longest;      // longest spell in days
    double longestLow = 0;  // 99% range of the longest (for the report's level)
    double longestHigh = 0;
};

struct CheckResult {
    // Station and what follows from it.
    std::string stationCode;  // empty without a station
    std::string tableName;    // "" without a station, else "<name>'s class table" or "no class table"
    float scale = 1.0f;
    bool hasTable = false;  // a class table with quotas (not "no check")
    // No class table under the stratified rule: every year is taken, 1000 mm
    // or more too, and such years are a bin of their own for the reference.
    bool takesAll = false;
    std::array<float, kClassCount> table{};
    long years = 0;
    std::vector<long> fileYears;

    std::array<DayModel, 12> model;
    // Per month.
    std::array<Statistic, 12> wetShare, meanWet, meanTotal, largest;
    std::array<long, 12> wetDays{}, days{};
    // Per year.
    Statistic annualMean, annualSd, annualCv, annualMin, annualMax;
    double pAbove1000 = 0;  // model's P(annual total >= 1000 mm), normal approximation
    // Years selected by class (a class table, or pAbove1000 above 1e-4): the daily
    // statistics are then tested against reference years of the model with the
    // series' class counts, simulated with the generator (referenceYears candidates).
    bool selected = false;
    // The model gives no expected value of its own (the markov model): every
    // expected value comes from its reference years, which are always simulated.
    bool fromReferenceYears = false;
    long referenceYears = 0;
    // Annual classes: share of years per class, all files together, and the
    // check of each class's count against its quota in every file.
    std::array<double, kClassCount> classShare{};
    std::array<Statistic, 10> classCheck;
    // Spells: [kind][season], kind 0 wet, 1 dry; seasons Dec-Feb, Mar-May,
    // Jun-Aug, Sep-Nov.
    std::array<std::array<SpellStats, 4>, 2> spells;
    // Spell-length distributions over the whole year: share of spells per bin,
    // generated and expected, [kind][bin].
    std::array<std::array<double, kSpellBins>, 2> spellShare{}, spellShareExpected{};

    int tests = 0;                     // statistical tests in the report
    double level = 0.01;               // the report's level; each test is made at level / tests
    int bounds = 0;                    // hard bounds checked
    std::vector<std::string> offList;  // names of the statistics that are off
};

// Computes every statistic, expected value and verdict of the report from the
// series and the parameters. The report's level is 0.01 for the report as a
// whole: with K statistical tests each one is made at level 0.01 / K. Where the
// years were selected by class, expected values are those of model years with the
// series' class counts, estimated from years simulated with the generator on a
// stream of its own with a fixed seed (so the report is reproducible). For the
// markov model (input.markov) every expected value comes from such years: the
// years are then always tested as selected, and the monthly model shown
// (CheckResult::model) is what the reference years show. The input
// must hold at least one file of whole years (loadCheckInput ensures it). Never fails: a statistic that
// cannot be tested is marked untested with the reason.
CheckResult runCheck(const CheckInput& input);

}  // namespace rainseries
