// Station files: the reader's results and messages, and the writer's round trip.
#include "generation/daily_model.h"
#include "station_files/station_file.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/text.h"
#include "support/test_support.h"

namespace {

const std::string kGood =
    "code = \"GrandJ\"\n"
    "name = \"Grand Junction, Colorado\"\n"
    "scale = 1.25\n"
    "classes = [0, 0.339, 0.562, 0.099, 0, 0, 0, 0, 0, 0]\n"
    "params = \"GrandJ.txt\"\n"
    "source = \"fitted from daily observations\"\n";

TEST(StationFile, ReadsEveryKey) {
    CollectingDiagnostics warnings;
    const StationFile f = parseStationText(kGood, "sites/GrandJ.toml", warnings);
    // The text gives no number, and the station read from it has 0.
    EXPECT_EQ(f.station.number, 0);
    EXPECT_EQ(f.station.code, "GrandJ");
    EXPECT_EQ(f.station.name, "Grand Junction, Colorado");
    // 1.25 is exact in binary, so the float can be compared with ==. The shares below are compared
    // as the nearest floats.
    EXPECT_EQ(f.station.scale, 1.25f);
    const ClassTable want{{0, 0.339f, 0.562f, 0.099f, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(f.station.classes, want);
    EXPECT_EQ(f.station.source, "fitted from daily observations");
    // A relative params is taken from the folder of the station file, not from the working
    // directory: "GrandJ.txt" named in "sites/GrandJ.toml" becomes "sites/GrandJ.txt". The parse
    // passes although the test creates no such file; readStationFile is the one that looks for it.
    EXPECT_EQ(parameterFile(f.station.model), std::filesystem::path("sites/GrandJ.txt"));
    // Lines count from 1. The number is kept so that a later complaint about the parameter file
    // can still name the line, as ReadChecksTheParameterFile expects.
    EXPECT_EQ(f.paramsLine, 5);
    EXPECT_EQ(std::string(modelName(f.station.model)), "classic");
    EXPECT_TRUE(warnings.messages.empty());
}

// Leaves out scale, classes and source. The absolute params must come back as written, without the
// station file's folder in front.
TEST(StationFile, OptionalKeysTakeTheirDefaults) {
    CollectingDiagnostics warnings;
    const StationFile f = parseStationText(
        "code = \"a-b_9\"\nname = \"A\"\nparams = \"/abs/p.txt\"\nmodel = \"classic\"\n",
        "x.toml", warnings);
    EXPECT_EQ(f.station.scale, 1.0f);
    EXPECT_TRUE(f.station.classes.checksNothing());
    EXPECT_EQ(f.station.source, "");
    EXPECT_EQ(parameterFile(f.station.model), std::filesystem::path("/abs/p.txt"));
    EXPECT_TRUE(warnings.messages.empty());
}

// Each bad file with the line, key and the text its message must hold.
struct BadCase {
    const char* what;
    std::string text;
    // Counted from 1; 0 where no line can be named, as for a key that is missing.
    int line;
    // Empty where the fault belongs to no known key, as with a misspelt key or text that is not
    // TOML. A key inside a table carries the table's name, as in "markov.shape".
    const char* key;
    // Looked for anywhere in the reason, so a case gives just the part that tells its fault from
    // others.
    const char* reason;
};

// The head of a markov station file, twelve monthly values, and a [markov]
// table that reads.
constexpr char kMarkovHead[] = "code = \"S1\"\nname = \"Site\"\nmodel = \"markov\"\n";
// Each value serves as a chance, a shape or a scale alike, since 0.1 is within the range of all
// three. A case below cuts off the first four characters, "[0.1", to put in another January, so
// the text must keep that start.
constexpr char kTwelve[] = "[0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1]";
std::string goodMarkovTable() {
    const std::string twelve = kTwelve;
    return "[markov]\nfamily = \"gamma\"\nyear_cv = 0.1\np_wet_dry = " + twelve +
           "\np_wet_wet = " + twelve + "\nshape = " + twelve + "\nscale = " + twelve + "\n";
}

// Each case's text is refused with its line, key and (a part of) its reason.
template <std::size_t N>
void expectRefused(const BadCase (&cases)[N]) {
    for (const BadCase& c : cases) {
        // Names the case in each failure below, since all cases share the same checks.
        SCOPED_TRACE(c.what);
        CollectingDiagnostics warnings;
        try {
            parseStationText(c.text, "dir/site.toml", warnings);
            // Reached when the parse did not throw. ADD_FAILURE does not stop the test, so the
            // cases that follow still run.
            ADD_FAILURE() << "accepted";
        } catch (const StationFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.key(), c.key);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
    }
}

TEST(StationFile, BadFilesNameLineKeyAndReason) {
    const std::string base = "code = \"S1\"\nname = \"Site\"\nparams = \"S1.txt\"\n";
    // Some cases lie just past a limit. 1e300 is a finite double but too large for a float, and
    // 1e-300 would become 0 in one; both are refused, with the value as the file gave it. The nine
    // shares do sum to 1 and fail on their count alone. In "sub/../../etc/passwd" the first ".."
    // undoes "sub" and the second climbs above the station file's folder. A code of 33 letters is
    // one too long.
    const BadCase cases[] = {
        {"misspelt key", base + "clases = [1]\n", 4, "", "unknown key 'clases'; did you mean 'classes'?"},
        {"unknown key far from any", base + "colour = 3\n", 4, "", "unknown key 'colour'; the keys are code name"},
        {"not TOML", base + "scale = = 2\n", 4, "", "not a TOML file: "},
        {"code missing", "name = \"Site\"\nparams = \"S1.txt\"\n", 0, "code", "is missing"},
        {"params missing", "code = \"S1\"\nname = \"Site\"\n", 0, "params", "is missing"},
        {"code not a string", "code = 12\nname = \"Site\"\nparams = \"S1.txt\"\n", 1, "code", "must be a string in quotes"},
        {"code with a space", "code = \"S 1\"\nname = \"Site\"\nparams = \"S1.txt\"\n", 1, "code", "1 to 32 letters, digits, '-' or '_', not 'S 1'"},
        {"code too long", "code = \"" + std::string(33, 'x') + "\"\nname = \"N\"\nparams = \"p\"\n", 1, "code", "1 to 32"},
        {"code empty", "code = \"\"\nname = \"N\"\nparams = \"p\"\n", 1, "code", "1 to 32"},
        {"name empty", "code = \"S1\"\nname = \"\"\nparams = \"p\"\n", 2, "name", "is empty"},
        {"NUL in params", "code = \"S1\"\nname = \"Site\"\nparams = \"P.txt\\u0000x\"\n", 3, "params", "holds a NUL character"},
        {"params leaving the folder", "code = \"S1\"\nname = \"Site\"\nparams = \"sub/../../etc/passwd\"\n", 3, "params", "'sub/../../etc/passwd' leaves the station file's folder"},
        {"scale zero", base + "scale = 0\n", 4, "scale", "finite number above 0, not 0"},
        {"scale negative", base + "scale = -1.5\n", 4, "scale", "finite number above 0, not -1.5"},
        {"scale infinite", base + "scale = inf\n", 4, "scale", "finite number above 0, not inf"},
        {"scale nan", base + "scale = nan\n", 4, "scale", "finite number above 0, not nan"},
        {"scale beyond a float", base + "scale = 1e300\n", 4, "scale", "finite number above 0, not 1e+300"},
        {"scale below a float", base + "scale = 1e-300\n", 4, "scale", "finite number above 0, not 1e-300"},
        {"scale a string", base + "scale = \"1\"\n", 4, "scale", "finite number above 0"},
        {"classes not a list", base + "classes = 1\n", 4, "classes", "must be a list of ten shares"},
        {"classes nine", base + "classes = [0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2]\n", 4, "classes", "not 9"},
        {"share above 1", base + "classes = [0, 1.5, 0, 0, 0, 0, 0, 0, 0, 0]\n", 4, "classes", "share 2 (100-200 mm) must be a number from 0 to 1, not 1.5"},
        {"share negative", base + "classes = [0, 0, 0, 0, 0, 0, 0, 0, 0, -0.1]\n", 4, "classes", "share 10 (900-1000 mm)"},
        {"share a string", base + "classes = [0, 0, \"a\", 0, 0, 0, 0, 0, 0, 1]\n", 4, "classes", "share 3 (200-300 mm)"},
        {"params empty", "code = \"S1\"\nname = \"Site\"\nparams = \"\"\n", 3, "params", "is empty"},
        {"source not a string", base + "source = 3\n", 4, "source", "must be a string"},
        {"unknown model", base + "model = \"markov2\"\n", 4, "model", "unknown model 'markov2'; the models are \"classic\" and \"markov\""},
        {"model table", base + "[model]\nkind = \"x\"\n", 4, "model", "a [model] table is not known"},
    };
    // Makes the checks of expectRefused and then also reads what(), the whole message a user would
    // see, which must hold the file, the line and the key.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CollectingDiagnostics warnings;
        try {
            parseStationText(c.text, "dir/site.toml", warnings);
            ADD_FAILURE() << "accepted";
        } catch (const StationFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.key(), c.key);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            const std::string what = e.what();
            // rfind with position 0 can match at the start alone, so this asks for a prefix.
            EXPECT_EQ(what.rfind("station file 'dir/site.toml'", 0), 0u) << what;
            if (c.line > 0) {
                EXPECT_NE(what.find(", line " + std::to_string(c.line)), std::string::npos) << what;
            }
            if (*c.key != '\0') {
                EXPECT_NE(what.find("key '" + std::string(c.key) + "'"), std::string::npos) << what;
            }
        }
    }
}

// A model whose months differ, so that values written in the wrong month or under the wrong key
// show up on reading back. The amounts of both families are filled in, whichever is chosen; the
// round trip compares those of the chosen one.
rainseries::MarkovModel someMarkov(rainseries::AmountFamily family) {
    rainseries::MarkovModel p;
    p.family = family;
    p.threshold = 0.25;
    p.yearCv = 0.125;
    // Above 0 for gamma and 0 for mixture, so the two families together cover a file with month_sd
    // and one without it.
    p.monthSd = family == rainseries::AmountFamily::gamma ? 0.35 : 0.0;
    p.monthRho = family == rainseries::AmountFamily::gamma ? 0.3 : 0.0;
    for (int m = 0; m < 12; ++m) {
        rainseries::MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
        // Sums such as 0.1f + 0.03f seldom have a short decimal form. They come back equal only if
        // the writer gives enough digits to tell neighbouring floats apart, and likewise for the
        // doubles below.
        x.pWetDry = 0.1f + 0.01f * static_cast<float>(m);
        x.pWetWet = 0.4f;
        x.shape = 0.7 + 0.01 * m;
        x.scale = 3.3 + m;
        x.weight = 0.3;
        x.mean1 = 0.9;
        x.mean2 = 4.1 + m;
        // June alone has a limit, 17.5, above the threshold 0.25 as the reader demands. A 0 in the
        // other months is exempt from that rule.
        x.limit = m == 5 ? 17.5 : 0.0;
    }
    return p;
}

// Writes each model as text, parses it and compares with exact equality: a value that lost its
// last digit on the way would fail.
TEST(StationFile, MarkovParametersReadBackTheSame) {
    using rainseries::AmountFamily;
    for (const AmountFamily family : {AmountFamily::gamma, AmountFamily::mixture}) {
        const rainseries::MarkovModel p = someMarkov(family);
        rainseries::Station station;
        station.code = "GJ";
        station.name = "Grand Junction";
        station.classes = rainseries::ClassTable::noCheck();
        const std::string text = rainseries::stationFileText(station, p);
        CollectingDiagnostics warnings;
        const StationFile f = parseStationText(text, "m.toml", warnings);
        EXPECT_EQ(std::string(modelName(f.station.model)), "markov");
        // std::get throws if the model read is of another kind, so the comparisons below cannot
        // run on the wrong one.
        const MarkovModel& markov = std::get<MarkovModel>(f.station.model);
        EXPECT_EQ(markov.family, family);
        EXPECT_EQ(markov.threshold, p.threshold);
        EXPECT_EQ(markov.yearCv, p.yearCv);
        EXPECT_EQ(markov.monthSd, p.monthSd);
        EXPECT_EQ(markov.monthRho, p.monthRho);
        // The key is written just when the value is above 0: present for gamma with 0.35, absent
        // for mixture. The equality of the two conditions covers both families in one line.
        EXPECT_EQ(text.find("month_sd") != std::string::npos, p.monthSd > 0.0);
        for (int m = 0; m < 12; ++m) {
            SCOPED_TRACE(m);
            const rainseries::MarkovMonth& a = p.months[static_cast<std::size_t>(m)];
            const rainseries::MarkovMonth& b = markov.months[static_cast<std::size_t>(m)];
            EXPECT_EQ(a.pWetDry, b.pWetDry);
            EXPECT_EQ(a.pWetWet, b.pWetWet);
            EXPECT_EQ(a.limit, b.limit);
            // The file describes the amounts by the parameters of its own family, so the other
            // family's fields are not compared.
            if (family == AmountFamily::gamma) {
                EXPECT_EQ(a.shape, b.shape);
                EXPECT_EQ(a.scale, b.scale);
            } else {
                EXPECT_EQ(a.weight, b.weight);
                EXPECT_EQ(a.mean1, b.mean1);
                EXPECT_EQ(a.mean2, b.mean2);
            }
        }
    }
}

TEST(StationFile, BadMarkovTablesNameLineKeyAndReason) {
    const std::string head = kMarkovHead;
    const std::string twelve = kTwelve;
    const std::string good = goodMarkovTable();
    // The reader reports one fault and stops, and the order of its checks shows here: "cv missing"
    // also lacks the four lists but is refused for year_cv, and "shape zero" has no scale but is
    // refused for shape. In "limit out of reach" shape 1 and scale 1e6 give exponential amounts
    // with a mean of 1e6 mm, of which about one in ten million at most is below 0.1001, hence 0 of
    // 10000. "limit at the threshold" gives no threshold and meets the default, 0.1.
    const BadCase cases[] = {
        {"no table", head, 0, "markov", "is missing: model \"markov\" needs a [markov] table"},
        {"table without the model", "code = \"S1\"\nname = \"Site\"\nparams = \"p.txt\"\n" + good, 4, "markov", "needs model = \"markov\""},
        {"params beside", head + "params = \"p.txt\"\n" + good, 4, "params", "not a parameter file"},
        {"family unknown", head + "[markov]\nfamily = \"weibull\"\n", 5, "markov.family", "must be \"gamma\" or \"mixture\""},
        {"cv missing", head + "[markov]\nfamily = \"gamma\"\n", 0, "markov.year_cv", "is missing"},
        {"eleven months", head + "[markov]\nfamily = \"gamma\"\nyear_cv = 0\np_wet_dry = [0.1]\n", 7, "markov.p_wet_dry", "twelve numbers"},
        {"probability above 1", head + good + "limit = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n" + "p_wet_wet2 = 1\n", 12, "", "unknown key 'p_wet_wet2' in [markov]"},
        {"limit at the threshold", head + good + "limit = [0, 0, 0, 0.1, 0, 0, 0, 0, 0, 0, 0, 0]\n", 11, "markov.limit", "April's limit 0.1 must be above the threshold 0.1"},
        {"limit out of reach", head + "[markov]\nfamily = \"gamma\"\nyear_cv = 0\nthreshold = 0.1\np_wet_dry = " + twelve + "\np_wet_wet = " + twelve + "\nshape = [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\nscale = [1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6]\nlimit = [0, 0, 0, 0, 0, 0.1001, 0, 0, 0, 0, 0, 0]\n", 12, "markov.limit", "June's limit 0.1001 mm is out of reach of its amounts: 0 of 10000"},
        {"month correlation 1", head + good + "month_sd = 0.3\nmonth_rho = 1\n", 12, "markov.month_rho", "must be a number from 0 to 0.99, not 1"},
        {"month SD negative", head + good + "month_sd = -0.1\n", 11, "markov.month_sd", "must be a number from 0 to 3, not -0.1"},
        {"shape zero", head + "[markov]\nfamily = \"gamma\"\nyear_cv = 0\np_wet_dry = " + twelve + "\np_wet_wet = " + twelve + "\nshape = [0.5, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\n", 9, "markov.shape", "February must be a number from 0.001 to 1000, not 0"},
    };
    expectRefused(cases);
    CollectingDiagnostics warnings;
    // The counterpart to the refusals: the same head and table without the added fault are
    // accepted, so the faults are what the cases above are refused for.
    EXPECT_EQ(std::get<MarkovModel>(parseStationText(head + good, "dir/site.toml", warnings).station.model).months[3].pWetDry, 0.1f);
}

// First checks that a model with none of the newer settings writes none of their keys, then sets
// them all and sends the model through text and back.
TEST(StationFile, SecondOrderTailAndCorrelatedYearsReadBackTheSame) {
    rainseries::MarkovModel p = someMarkov(rainseries::AmountFamily::mixture);
    // A file of the first round writes none of the keys that follow.
    rainseries::Station station;
    station.code = "GJ";
    station.name = "Grand Junction";
    station.classes = rainseries::ClassTable::noCheck();
    const std::string firstRound = rainseries::stationFileText(station, p);
    // The search covers the whole text, comments included, so a comment with the word "order" or
    // "tail" in such a file would fail here as well.
    for (const char* key : {"order", "tail", "year_rho", "quota", "p_wet_dry_dry"})
        EXPECT_EQ(firstRound.find(key), std::string::npos) << key;

    p.order = 2;
    p.tail = rainseries::AmountTail::generalizedPareto;
    p.tailShape = 0.125;
    p.yearRho = 0.45;
    for (int m = 0; m < 12; ++m) {
        rainseries::MarkovMonth& x = p.months[static_cast<std::size_t>(m)];
        // The four chances differ from each other, so a mix-up between two of the similarly named
        // keys is seen in the comparison.
        x.pWetDryDry = 0.1f + 0.005f * static_cast<float>(m);
        x.pWetDryWet = 0.2f;
        x.pWetWetDry = 0.45f;
        x.pWetWetWet = 0.35f + 0.01f * static_cast<float>(m);
        x.tailFrom = 9.5 + m;
        x.tailScale = 3.25;
    }
    // Needed for the text to be read at all: with yearRho above 0 the reader refuses the capped
    // rule, and it refuses a class table too, which noCheck() above avoids.
    station.quota = rainseries::QuotaRule::stratified;
    const std::string text = rainseries::stationFileText(station, p);
    EXPECT_NE(text.find("a series keeps its years in the order generated"), std::string::npos) << text;
    CollectingDiagnostics warnings;
    const StationFile f = parseStationText(text, "m.toml", warnings);
    EXPECT_EQ(f.station.quota, rainseries::QuotaRule::stratified);
    const MarkovModel& q = std::get<MarkovModel>(f.station.model);
    EXPECT_EQ(q.order, 2);
    EXPECT_EQ(q.tail, rainseries::AmountTail::generalizedPareto);
    EXPECT_EQ(q.tailShape, p.tailShape);
    EXPECT_EQ(q.yearRho, p.yearRho);
    for (int m = 0; m < 12; ++m) {
        SCOPED_TRACE(m);
        const rainseries::MarkovMonth& a = p.months[static_cast<std::size_t>(m)];
        const rainseries::MarkovMonth& b = q.months[static_cast<std::size_t>(m)];
        EXPECT_EQ(a.pWetDryDry, b.pWetDryDry);
        EXPECT_EQ(a.pWetDryWet, b.pWetDryWet);
        EXPECT_EQ(a.pWetWetDry, b.pWetWetDry);
        EXPECT_EQ(a.pWetWetWet, b.pWetWetWet);
        EXPECT_EQ(a.tailFrom, b.tailFrom);
        EXPECT_EQ(a.tailScale, b.tailScale);
    }
}

TEST(StationFile, BadSecondRoundKeysNameLineKeyAndReason) {
    const std::string head = kMarkovHead;
    const std::string twelve = kTwelve;
    const std::string good = goodMarkovTable();
    const std::string classes = "classes = [0, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0]\n";
    const BadCase cases[] = {
        {"second order without order", head + good + "p_wet_dry_dry = " + twelve + "\n", 11, "markov.p_wet_dry_dry", "add order = 2"},
        {"order 3", head + good + "order = 3\n", 11, "markov.order", "whole number from 1 to 2, not 3"},
        {"order 2 without its chances", head + good + "order = 2\n", 0, "markov.p_wet_dry_dry", "is missing"},
        {"tail unknown", head + good + "tail = \"weibull\"\n", 11, "markov.tail", "must be \"gpd\""},
        {"tail keys without a tail", head + good + "tail_shape = 0.1\n", 11, "markov.tail_shape", "add tail = \"gpd\""},
        {"tail without its shape", head + good + "tail = \"gpd\"\n", 0, "markov.tail_shape", "is missing"},
        {"tail shape 1", head + good + "tail = \"gpd\"\ntail_shape = 1\n", 12, "markov.tail_shape", "from -1 to 0.99, not 1"},
        {"correlated years with a class table", classes + "quota = \"stratified\"\n" + head + good + "year_rho = 0.3\n", 13, "markov.year_rho", "give the station no class table"},
        {"correlated years under the capped rule", head + good + "year_rho = 0.3\n", 11, "markov.year_rho", "write quota = \"stratified\""},
        {"quota unknown", "quota = \"exact\"\n" + head + good, 1, "quota", "must be \"capped\""},
    };
    expectRefused(cases);
    // Correlated years without a table under the stratified rule are fine.
    CollectingDiagnostics warnings;
    const StationFile ok =
        parseStationText("quota = \"stratified\"\n" + head + good + "year_rho = 0.3\n", "s.toml", warnings);
    EXPECT_EQ(std::get<MarkovModel>(ok.station.model).yearRho, 0.3);
}

// A transient model's last year: read back the same, what [transient_end]
// leaves out taken from [markov]; refused where the years could not keep
// their order, and with the reader's usual line, key and reason.
TEST(StationFile, TransientEndReadsBackAndIsRefusedWhereYearsCannotKeepTheirOrder) {
    rainseries::MarkovModel p = someMarkov(rainseries::AmountFamily::gamma);
    // Starts from a copy of the first year's months, so the fields not changed below are equal at
    // both ends. The yearCv of 0.25 differs from the model's 0.125, so the two cannot be confused.
    rainseries::MarkovModel::TransientEnd end{p.months, 0.25};
    for (rainseries::MarkovMonth& x : end.months) {
        // January's chance, for example, goes from 0.1 to 0.075, while the model's own months keep
        // 0.1. The checks below look at both, to see that neither end overwrites the other.
        x.pWetDry *= 0.75f;
        x.scale *= 1.3;
    }
    p.transientEnd = end;
    rainseries::Station station;
    station.code = "GJ";
    station.name = "Grand Junction";
    station.classes = rainseries::ClassTable::noCheck();
    // A transient end is refused under the capped rule and with a class table, as the cases below
    // show, so the round trip needs this and noCheck().
    station.quota = rainseries::QuotaRule::stratified;
    CollectingDiagnostics warnings;
    const StationFile f =
        parseStationText(rainseries::stationFileText(station, p), "t.toml", warnings);
    const MarkovModel& q = std::get<MarkovModel>(f.station.model);
    // An ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(q.transientEnd.has_value());
    EXPECT_EQ(q.transientEnd->yearCv, 0.25);
    for (std::size_t m = 0; m < 12; ++m) {
        EXPECT_EQ(q.months[m].pWetDry, p.months[m].pWetDry);
        EXPECT_EQ(q.transientEnd->months[m].pWetDry, end.months[m].pWetDry);
        EXPECT_EQ(q.transientEnd->months[m].scale, end.months[m].scale);
        EXPECT_EQ(q.transientEnd->months[m].shape, end.months[m].shape);
    }

    const std::string stratified = "quota = \"stratified\"\n";
    const std::string head = kMarkovHead;
    const std::string good = goodMarkovTable();
    const std::string halves = "[0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5]";
    // [transient_end] gives one key alone. April's chance becomes 0.5, while its scale and the
    // year's cv stay those of [markov], 0.1 each.
    const StationFile partial = parseStationText(
        stratified + head + good + "[transient_end]\np_wet_dry = " + halves + "\n", "s.toml",
        warnings);
    const MarkovModel& r = std::get<MarkovModel>(partial.station.model);
    ASSERT_TRUE(r.transientEnd.has_value());
    EXPECT_EQ(r.transientEnd->months[3].pWetDry, 0.5f);
    EXPECT_EQ(r.transientEnd->months[3].scale, r.months[3].scale);
    EXPECT_EQ(r.transientEnd->yearCv, r.yearCv);

    const BadCase cases[] = {
        {"with a class table", "classes = [0, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0]\n" + stratified + head +
             good + "[transient_end]\np_wet_dry = " + halves + "\n",
         13, "transient_end", "give the station no class table"},
        {"under the capped rule", head + good + "[transient_end]\np_wet_dry = " + halves + "\n", 11,
         "transient_end", "write quota = \"stratified\""},
        {"misspelt key", stratified + head + good + "[transient_end]\np_wet_dri = " + halves + "\n",
         13, "", "did you mean 'p_wet_dry'"},
        {"a key that cannot change", stratified + head + good + "[transient_end]\nfamily = \"gamma\"\n",
         13, "", "unknown key 'family' in [transient_end]"},
        {"a chance above 1", stratified + head + good + "[transient_end]\np_wet_dry = [2" +
             std::string(kTwelve).substr(4) + "\n",
         13, "transient_end.p_wet_dry", "January must be a number from 0 to 1, not 2"},
        {"without the markov model",
         "code = \"S1\"\nname = \"Site\"\nparams = \"S1.txt\"\n[transient_end]\nyear_cv = 0.1\n", 4,
         "transient_end", "needs model = \"markov\""},
    };
    expectRefused(cases);
}

TEST(StationFile, SharesSummingFarFromOneWarn) {
    const std::string base = "code = \"S1\"\nname = \"Site\"\nparams = \"S1.txt\"\n";
    // shares, whether a warning is due
    const std::pair<const char*, bool> cases[] = {
        {"[0, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0]", false},
        {"[0, 0.5, 0.49, 0, 0, 0, 0, 0, 0, 0]", false},
        {"[0, 0.5, 0.51, 0.01, 0, 0, 0, 0, 0, 0]", false},
        {"[0, 0.5, 0.47, 0, 0, 0, 0, 0, 0, 0]", true},
        {"[0, 0.5, 0.5, 0.05, 0, 0, 0, 0, 0, 0]", true},
        {"[1, 1, 1, 1, 1, 1, 1, 1, 1, 1]", false},
    };
    for (const auto& [shares, warned] : cases) {
        SCOPED_TRACE(shares);
        CollectingDiagnostics warnings;
        parseStationText(base + "classes = " + shares + "\n", "s.toml", warnings);
        const auto w = warnings.of(Severity::warning);
        // An ASSERT, because w[0] is read next and must exist. It ends the whole test at the first
        // case that fails.
        ASSERT_EQ(w.size(), warned ? 1u : 0u);
        if (warned) {
            // The warning has the same opening as an error's message: file, line and key. The sum
            // that follows is left out of the comparison.
            EXPECT_EQ(w[0].rfind("station file 's.toml', line 4, key 'classes': the shares sum to ", 0), 0u)
                << w[0];
        }
    }
}

// Goes through three states of the disk: a station file without its parameter file, then with it,
// then no station file at all.
TEST(StationFile, ReadChecksTheParameterFile) {
    TempDir dir;
    writeFile(dir.path() / "site.toml", "code = \"S1\"\nname = \"Site\"\nparams = \"S1.txt\"\n");
    CollectingDiagnostics warnings;
    try {
        readStationFile(dir.path() / "site.toml", warnings);
        ADD_FAILURE() << "accepted without its parameter file";
    } catch (const StationFileError& e) {
        // The fault is on the disk, but the message points to the line that names the file, which
        // is where a user would correct it.
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.key(), "params");
        EXPECT_NE(e.reason().find("S1.txt' is not there"), std::string::npos) << e.reason();
    }
    // The content is no real parameter file and still passes: reading a station file asks that the
    // file is there, not that it makes sense.
    writeFile(dir.path() / "S1.txt", "anything\n");
    const StationFile f = readStationFile(dir.path() / "site.toml", warnings);
    EXPECT_EQ(parameterFile(f.station.model), dir.path() / "S1.txt");

    try {
        readStationFile(dir.path() / "none.toml", warnings);
        ADD_FAILURE() << "a missing station file accepted";
    } catch (const StationFileError& e) {
        // Nothing was read, so there is no line to name. The text after "cannot be read: " is not
        // compared.
        EXPECT_EQ(e.line(), 0);
        EXPECT_NE(e.reason().find("cannot be read: "), std::string::npos) << e.reason();
    }
}

TEST(StationFile, WrittenCatalogueEntriesReadBackTheSame) {
    for (const Station& s : catalogue()) {
        SCOPED_TRACE(s.code);
        CollectingDiagnostics warnings;
        // With a file name as second argument the writer makes a station that points to a
        // parameter file; with a MarkovModel, as further up, it writes the parameters themselves.
        const std::string text = stationFileText(s, s.code + ".txt");
        const StationFile f = parseStationText(text, "x.toml", warnings);
        EXPECT_EQ(f.station.code, s.code);
        EXPECT_EQ(f.station.name, s.name);
        EXPECT_EQ(f.station.scale, s.scale);
        EXPECT_EQ(f.station.classes, s.classes);
        // "x.toml" has no folder, so the relative name comes back unchanged.
        EXPECT_EQ(parameterFile(f.station.model), std::filesystem::path(s.code + ".txt"));
    }
}

TEST(StationFile, WriterEscapesText) {
    Station s;
    s.code = "Q";
    // Holds a quote, a backslash and a tab, and source a line feed. Unescaped, the quote would end
    // the TOML string early and the line feed would break it.
    s.name = "quote \" back \\ tab\t";
    s.source = "line\nfeed";
    s.scale = 0.927f;
    const std::string text = stationFileText(s, "a \"b\".txt");
    // 0.927f is not exactly 0.927, and printed with all its digits as a double it would be longer.
    // The newline in the text searched for makes sure that no further digits follow.
    EXPECT_NE(text.find("scale = 0.927\n"), std::string::npos) << text;
    CollectingDiagnostics warnings;
    const StationFile f = parseStationText(text, "x.toml", warnings);
    EXPECT_EQ(f.station.name, s.name);
    EXPECT_EQ(f.station.source, s.source);
    EXPECT_EQ(parameterFile(f.station.model), std::filesystem::path("a \"b\".txt"));
}

// A suggestion needs a word close by: "stations" has one letter too many, "sede" has two letters
// swapped and "station_file" has one character changed. "colour" is near none of the words and the
// empty word gets no suggestion; both give an empty result.
TEST(NearestWord, SuggestsWithinReach) {
    const std::string_view words[] = {"station", "station-file", "series", "seed", "years"};
    EXPECT_EQ(nearestWord("stations", words), "station");
    EXPECT_EQ(nearestWord("sede", words), "seed");
    EXPECT_EQ(nearestWord("station_file", words), "station-file");
    EXPECT_EQ(nearestWord("colour", words), "");
    EXPECT_EQ(nearestWord("", words), "");
}

}  // namespace

TEST(StationCode, LettersDigitsDashAndUnderscoreUpTo32) {
    // The last code is 26 letters and 6 digits, 32 characters, the longest allowed. Its
    // counterpart among the bad ones has a seventh digit and so 33.
    for (const char* good : {"GrandJ", "681100", "a", "my-station_2", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_TRUE(isStationCode(good)) << good;
    // A letter outside ASCII, as its two UTF-8 bytes. The literal is split because a hex escape
    // takes in all hex digits that follow: joined, "\xBC" would swallow the "de" of "deritz".
    const char* const nonAscii = "L\xC3\xBC"
                                 "deritz";
    for (const char* bad : {"", "my station", "a.b", "abcdefghijklmnopqrstuvwxyz0123456", nonAscii, "x/y"})
        EXPECT_FALSE(isStationCode(bad)) << bad;
}
