// Validation of generated series against the parameters that made them: the
// model's expected values, the statistics of the series, a test per statistic
// and the text report of rainseries-check.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rainseries/generation/parameter_file.h"

namespace rainseries {

// ---------------------------------------------------------------------------
// The model's expectations

// Moments of one month's daily value under the daily model. A day is wet when
// pWet > u (u = r / 32768, so exactly wetThreshold(pWet) / 32768 of the stream
// integers make it wet); a wet day's value is scale * min(E / rate, rainMax) with
// E exponential(1) and rate ~ Normal(rateMean, rateSd), and 0 when the rate is
// below 0 (the amount would be negative).
struct DayModel {
    bool valid = false;       // false when a parameter is not finite: nothing is expected
    bool hasMoments = false;  // false when no wet day can have a value above 0
    double pWet = 0;          // share of stream integers that make a day wet
    double pRatePos = 0;      // P(rate >= 0): share of wet days whose value is above 0
    double pPositive = 0;     // pWet * pRatePos: probability that a day's value is above 0
    // m[k] = E[value^k | value > 0] for k = 1 ... 4 (m[0] = 1), when hasMoments.
    std::array<double, 5> m{1, 0, 0, 0, 0};
    float bound = 0;  // largest possible value: scale * rainMax in float
};

// E[min(E, c)^k] / c^k for E exponential(1), c >= 0 and k = 1 ... 4: the k-th
// moment of a wet-day amount bounded at rainMax, relative to rainMax^k, when
// c = rate * rainMax. Tends to 1 as c -> 0. Never fails for finite c >= 0.
double boundedExpMoment(int k, double c);

// The daily model of one month for the station scale factor `scale`. The
// moments integrate the bounded exponential's moments over the normal density of
// the rate on [max(0, mean - 12 sd), mean + 12 sd] by adaptive Gauss-Kronrod
// (7/15 points) quadrature to a relative tolerance of 1e-11; P(rate >= 0) comes
// from the complementary error function. Returns valid = false when a parameter
// is not finite, and hasMoments = false when no wet day can have a value above 0.
DayModel dayModel(const MonthParams& month, float scale);

// ---------------------------------------------------------------------------
// Statistics of a series and their verdicts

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

// Length bins of the spell-length distributions shown in the report.
constexpr int kSpellBins = 14;
extern const int spellBinLow[kSpellBins];  // first length of each bin
extern const char* const spellBinLabels[kSpellBins];

struct CheckInput {
    std::string paramsName;  // as given, for the report
    MonthParams months[12];
    bool hasStation = false;
    int station = 0;                        // menu number given with --station
    std::vector<std::string> fileNames;     // series files, as given
    std::vector<std::vector<float>> files;  // their values, 365 per year
};

struct CheckResult {
    // Station and what follows from it.
    std::string stationCode;  // empty without --station
    std::string tableName;    // "" without a station, else the table's name
    float scale = 1.0f;
    bool hasTable = false;  // a class table with quotas (not "no check")
    std::array<float, 10> table{};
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
    long referenceYears = 0;
    // Annual classes: share of years per class, all files together, and the
    // check of each class's count against its quota in every file.
    std::array<double, 10> classShare{};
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

extern const char* const seasonNames[4];

// Share of a normal distribution's mass beyond |z| on both sides.
double twoSidedNormalP(double z);

// Two-sided p-value of observing k successes in n Bernoulli(p) trials: twice the
// smaller tail P(X <= k) or P(X >= k), at most 1, summed exactly from the pmf.
double binomialTwoSidedP(long k, long n, double p);

// Probability that one year of the model holds at least one spell of `length` or
// more wet days (value above 0; dry days when `wet` is false) that starts in the
// months of `season` (0 ... 3). Spells end at the end of the year; days are
// independent, day k wet with probability pPositive[k] (365 entries). Computed
// exactly by a recursion over the days and the length of the current spell.
double spellAtLeastProbability(const std::vector<double>& pPositive, bool wet, int season,
                               int length);

// Computes every statistic, expected value and verdict of the report from the
// series and the parameters. The report's level is 0.01 for the report as a
// whole: with K statistical tests each one is made at level 0.01 / K. Where the
// years were selected by class, expected values are those of model years with the
// series' class counts, estimated from years simulated with the generator on a
// stream of its own with a fixed seed (so the report is reproducible).
CheckResult runCheck(const CheckInput& input);

// The text report: station and files, one table per group of statistics, and
// the final verdict line.
std::string checkReportText(const CheckInput& input, const CheckResult& result);

// Text of a number in general notation with `digits` significant digits.
std::string fmtG(double v, int digits = 4);
// Text of a number in fixed notation with `decimals` decimals.
std::string fmtF(double v, int decimals);

// Reads the parameter file `paramsPath` and the series files into `input`
// (paramsName and fileNames as given). Every file is read and checked before
// anything else happens. Returns false with `problem` naming the file (and the
// line and value, or the number of the parameter file) on the first failure.
bool loadCheckInput(const std::string& paramsPath, const std::vector<std::string>& seriesPaths,
                    CheckInput& input, std::string& problem);

}  // namespace rainseries
