/*
 * Writes small files of two series of two years through NetcdfSeriesWriter into a temporary folder
 * and reads them back with the netCDF C library. The helpers supply the run description and rows
 * whose values encode their own position, so a value read back shows which series, row and day it
 * came from. The tests cover the values and attributes of a finished file, the attributes of a
 * Markov model, and runs that end early or fail. Series go in one write call each, and the target
 * file appears only once the last one is in.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "generation/stations.h"
#include "output/netcdf_series_writer.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Two series from index 5 make 5 and 6 the only indices a writer built from this accepts.
NetcdfRunInfo tinyInfo() {
    NetcdfRunInfo info;
    info.shape.series = 2;
    info.shape.firstIndex = 5;
    info.shape.years = 2;
    // The largest unsigned 64-bit value, which neither a signed 64-bit integer nor a double can
    // hold exactly, so a detour through either type would show when the seed is read back.
    info.shape.seed = 18446744073709551615ULL;
    MonthlyParams months{};
    for (int m = 0; m < 12; ++m)
        months[static_cast<std::size_t>(m)] = {0.1f * static_cast<float>(m), 0.2f, 0.03f, 150.0f};
    info.model = ClassicModel{months, {}, {}, {}};
    info.program = "rainseries-batch";
    info.version = "9.9.9";
    info.commandLine = "rainseries-batch --format netcdf";
    return info;
}

// Row r of series s holds value 1000 s + 10 r + day / 1000.
std::vector<float> rowsOf(int s) {
    // The rows lie one after another, 365 days each: series 5, row 1, day 7 is element 372 and
    // holds 5010.007. Floats near 6000 are about 0.0005 apart, so neighbouring days still differ.
    std::vector<float> rows(std::size_t{2} * kDaysPerYear);
    for (int r = 0; r < 2; ++r)
        for (int d = 0; d < kDaysPerYear; ++d)
            rows[static_cast<std::size_t>(r) * kDaysPerYear + static_cast<std::size_t>(d)] =
                static_cast<float>(1000 * s + 10 * r) + static_cast<float>(d) / 1000.0f;
    return rows;
}

// Counts the entries directly in the folder, whatever their names, so a working file left beside
// the target raises the count.
std::size_t filesIn(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

// The length comes first because netCDF returns text without a terminating null. An absent
// attribute gives "<missing>", which fails the equality checks with a readable value and contains
// none of the phrases searched for below.
std::string textAttribute(int ncid, int var, const char* name) {
    std::size_t n = 0;
    if (nc_inq_attlen(ncid, var, name, &n) != NC_NOERR) return "<missing>";
    std::string text(n, '\0');
    EXPECT_EQ(nc_get_att_text(ncid, var, name, text.data()), NC_NOERR);
    return text;
}

TEST(NetcdfSeriesWriter, WritesEveryRealizationWithItsTimesAndAttributes) {
    TempDir dir;
    const Station& station = catalogueStation(4);
    NetcdfSeriesWriter writer(dir.path(), tinyInfo());
    const std::filesystem::path target = dir.path() / "681100_5-6_rain.nc";  // series 5 and 6
    EXPECT_EQ(writer.target(station, 5), target);
    std::string reason;
    // Series 6 first, in the order {1, 0}; series 5 in the order {0, 1}.
    ASSERT_TRUE(writer.write(station, 6, rowsOf(6).data(), {1, 0}, reason)) << reason;
    // One of two series is in, so nothing may stand under the final name yet.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(writer.complete());
    // The vector from rowsOf lives only until the end of this statement, so its pointer is good
    // for the duration of the call and no longer.
    ASSERT_TRUE(writer.write(station, 5, rowsOf(5).data(), {0, 1}, reason)) << reason;
    EXPECT_TRUE(writer.complete());
    ASSERT_TRUE(std::filesystem::exists(target));
    // The writer is still alive here: the file takes its final name within the last write, not in
    // the destructor, and no working file remains.
    EXPECT_EQ(filesIn(dir.path()), 1u);

    int ncid = -1;
    ASSERT_EQ(nc_open(target.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    int realizationDim = -1, timeDim = -1;
    std::size_t nRealization = 0, nTime = 0;
    ASSERT_EQ(nc_inq_dimid(ncid, "realization", &realizationDim), NC_NOERR);
    ASSERT_EQ(nc_inq_dimid(ncid, "time", &timeDim), NC_NOERR);
    nc_inq_dimlen(ncid, realizationDim, &nRealization);
    nc_inq_dimlen(ncid, timeDim, &nTime);
    EXPECT_EQ(nRealization, 2u);
    // Two years of 365 days, in line with the noleap calendar checked below.
    EXPECT_EQ(nTime, 730u);

    int timeVar = -1, prVar = -1, realizationVar = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "time", &timeVar), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "pr", &prVar), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "realization", &realizationVar), NC_NOERR);
    EXPECT_EQ(textAttribute(ncid, timeVar, "units"), "days since 0001-01-01 00:00:00");
    EXPECT_EQ(textAttribute(ncid, timeVar, "calendar"), "noleap");
    EXPECT_EQ(textAttribute(ncid, prVar, "standard_name"), "lwe_thickness_of_precipitation_amount");
    EXPECT_EQ(textAttribute(ncid, prVar, "units"), "mm");
    EXPECT_EQ(textAttribute(ncid, NC_GLOBAL, "Conventions"), "CF-1.8");
    EXPECT_EQ(textAttribute(ncid, NC_GLOBAL, "station_code"), "681100");
    EXPECT_EQ(textAttribute(ncid, NC_GLOBAL, "station_name"), "Windhoek");
    EXPECT_EQ(textAttribute(ncid, NC_GLOBAL, "command_line"), "rainseries-batch --format netcdf");
    EXPECT_EQ(textAttribute(ncid, NC_GLOBAL, "program_version"), "9.9.9");
    unsigned long long seed = 0;
    EXPECT_EQ(nc_get_att_ulonglong(ncid, NC_GLOBAL, "seed", &seed), NC_NOERR);
    EXPECT_EQ(seed, 18446744073709551615ULL);
    // The netCDF getter takes no buffer size and copies the whole attribute, so this array must be
    // at least as long as the stored table; the same holds for the twelve monthly values.
    float classes[10] = {};
    EXPECT_EQ(nc_get_att_float(ncid, NC_GLOBAL, "station_class_table", classes), NC_NOERR);
    EXPECT_EQ(classes[3], station.classes.shares[3]);
    float pWet[12] = {};
    EXPECT_EQ(nc_get_att_float(ncid, NC_GLOBAL, "model_p_wet", pWet), NC_NOERR);
    // Exact equality works because this is the same float product that tinyInfo computes for month
    // 11.
    EXPECT_EQ(pWet[11], 0.1f * 11.0f);

    int shuffle = 0, deflate = 0, level = 0, storage = 0;
    std::size_t chunks[2] = {};
    nc_inq_var_deflate(ncid, prVar, &shuffle, &deflate, &level);
    nc_inq_var_chunking(ncid, prVar, &storage, chunks);
    EXPECT_EQ(deflate, 1);
    EXPECT_EQ(storage, NC_CHUNKED);
    // One chunk spans one realization and all its 730 days, so a whole series can be read without
    // unpacking another.
    EXPECT_EQ(chunks[0], 1u);
    EXPECT_EQ(chunks[1], 730u);

    std::vector<double> times(730);
    ASSERT_EQ(nc_get_var_double(ncid, timeVar, times.data()), NC_NOERR);
    EXPECT_EQ(times[0], 0.0);
    EXPECT_EQ(times[729], 729.0);
    int indices[2] = {};
    ASSERT_EQ(nc_get_var_int(ncid, realizationVar, indices), NC_NOERR);
    EXPECT_EQ(indices[0], 5);
    EXPECT_EQ(indices[1], 6);
    // Realization is the slower dimension, so series 6 starts at element 730. Its order {1, 0}
    // puts row 1 first: element 730 holds 6010, and the last element, 1459, holds 6000.364 from
    // row 0.
    std::vector<float> pr(std::size_t{2} * 730);
    ASSERT_EQ(nc_get_var_float(ncid, prVar, pr.data()), NC_NOERR);
    const std::vector<float> five = rowsOf(5), six = rowsOf(6);
    EXPECT_EQ(pr[0], five[0]);                       // series 5, file year 1 = row 0
    EXPECT_EQ(pr[365 + 7], five[365 + 7]);           // series 5, file year 2 = row 1
    EXPECT_EQ(pr[730 + 0], six[365]);                // series 6, file year 1 = row 1
    EXPECT_EQ(pr[730 + 365 + 364], six[364]);        // series 6, file year 2 = row 0
    nc_close(ncid);
}

// The model is set in both the run description and the station, so the test does not tell which of
// them an attribute is drawn from.
TEST(NetcdfSeriesWriter, AMarkovModelsAttributesNameItsOrderTailAndCorrelatedYears) {
    TempDir dir;
    NetcdfRunInfo info = tinyInfo();
    MarkovModel p;
    p.family = AmountFamily::gamma;
    p.order = 2;
    p.tail = AmountTail::generalizedPareto;
    p.tailShape = 0.125;
    p.yearCv = 0.2;
    p.yearRho = 0.4;
    for (std::size_t m = 0; m < 12; ++m) {
        p.months[m].pWetWetWet = 0.35f;
        p.months[m].tailFrom = 10.0 + static_cast<double>(m);
    }
    info.model = p;
    Station station;
    station.code = "wet";
    station.name = "wet";
    station.model = p;
    station.quota = QuotaRule::stratified;
    NetcdfSeriesWriter writer(dir.path(), info);
    std::string reason;
    ASSERT_TRUE(writer.write(station, 5, rowsOf(5).data(), {0, 1}, reason)) << reason;
    ASSERT_TRUE(writer.write(station, 6, rowsOf(6).data(), {0, 1}, reason)) << reason;
    int ncid = -1;
    ASSERT_EQ(nc_open((dir.path() / "wet_5-6_rain.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(textAttribute(ncid, NC_GLOBAL, "model_tail"), "gpd");
    // Only a phrase is looked for, which leaves the rest of the sentence free to change.
    EXPECT_NE(textAttribute(ncid, NC_GLOBAL, "model").find("second-order"), std::string::npos);
    EXPECT_NE(textAttribute(ncid, NC_GLOBAL, "comment").find("follow one another"), std::string::npos);
    EXPECT_NE(textAttribute(ncid, NC_GLOBAL, "station_quota").find("every year taken"),
              std::string::npos);
    double order = 0, rho = 0, shape = 0, from[12] = {};
    EXPECT_EQ(nc_get_att_double(ncid, NC_GLOBAL, "model_order", &order), NC_NOERR);
    EXPECT_EQ(nc_get_att_double(ncid, NC_GLOBAL, "model_year_rho", &rho), NC_NOERR);
    EXPECT_EQ(nc_get_att_double(ncid, NC_GLOBAL, "model_tail_shape", &shape), NC_NOERR);
    EXPECT_EQ(nc_get_att_double(ncid, NC_GLOBAL, "model_tail_from", from), NC_NOERR);
    float wetWet[12] = {};
    EXPECT_EQ(nc_get_att_float(ncid, NC_GLOBAL, "model_p_wet_wet_wet", wetWet), NC_NOERR);
    EXPECT_EQ(order, 2.0);
    // 0.4 has no exact binary form, so this holds only if the value was stored in double
    // precision; 0.125 and 21 would survive a float as well.
    EXPECT_EQ(rho, 0.4);
    EXPECT_EQ(shape, 0.125);
    EXPECT_EQ(from[11], 21.0);
    EXPECT_EQ(wetWet[3], 0.35f);
    nc_close(ncid);
}

TEST(NetcdfSeriesWriter, AnUnfinishedOrFailedRunLeavesNoFile) {
    TempDir dir;
    const Station& station = catalogueStation(4);
    const std::filesystem::path target = dir.path() / "681100_5-6_rain.nc";  // series 5 and 6
    // A file already under the target name must outlast every unfinished or failed run below.
    writeFile(target, "earlier");
    std::string reason;
    {
        // One series of two, then the writer ends: the earlier file stays.
        NetcdfSeriesWriter writer(dir.path(), tinyInfo());
        ASSERT_TRUE(writer.write(station, 5, rowsOf(5).data(), {0, 1}, reason)) << reason;
    }
    // The writer's destructor has run by now, so the count of one also shows that its partial
    // output is gone.
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // Indices 4 and 7 lie just outside the accepted 5 and 6. The third case has a valid index but
    // an order of one year where the file has two. Reasons are compared in full, so a change of
    // wording in the writer must be made here too.
    struct Case {
        int index;
        std::vector<int> order;
        const char* reason;
    };
    const Case cases[] = {
        {7, {0, 1}, "series 7 is outside the file's 2 realizations"},
        {4, {0, 1}, "series 4 is outside the file's 2 realizations"},
        {5, {0}, "series of 1 years in a file of 2"},
    };
    for (const Case& c : cases) {
        // A new writer for each case, because one failure makes a writer refuse everything after
        // it.
        NetcdfSeriesWriter writer(dir.path(), tinyInfo());
        EXPECT_FALSE(writer.write(station, c.index, rowsOf(5).data(), c.order, reason));
        EXPECT_EQ(reason, c.reason);
        // A failed writer takes no more series.
        EXPECT_FALSE(writer.write(station, 5, rowsOf(5).data(), {0, 1}, reason));
        EXPECT_EQ(reason, "an earlier series of the file failed");
    }
    {
        NetcdfSeriesWriter writer(dir.path(), tinyInfo());
        ASSERT_TRUE(writer.write(station, 5, rowsOf(5).data(), {0, 1}, reason)) << reason;
        // Were the repeat counted as the second series, the file would be complete with series 6
        // never written.
        EXPECT_FALSE(writer.write(station, 5, rowsOf(5).data(), {0, 1}, reason));
        EXPECT_EQ(reason, "series 5 was written before");
    }
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // A folder that does not exist: the system's reason, nothing created.
    NetcdfSeriesWriter missing(dir.path() / "missing", tinyInfo());
    // Construction does not report the absent folder; the error comes back from the first write.
    EXPECT_FALSE(missing.write(station, 5, rowsOf(5).data(), {0, 1}, reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
