// The crop models' own weather files, one per series: APSIM's .met (year day
// radn maxt mint rain) and DSSAT's .WTH (@DATE SRAD TMAX TMIN RAIN), each with
// the site's header: latitude (and longitude and elevation where known) and
// TAV and AMP, the mean and the annual amplitude of the monthly mean
// temperature, computed from the series itself. For stations with a weather
// model, on the standard calendar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "generation/run.h"
#include "output/dated_series.h"

namespace rainseries {

// The two formats.
enum class CropWeatherFormat { apsim, dssat };

// TAV and AMP of a series' days: the monthly means of (Tmax + Tmin) / 2 over
// every year, their mean (TAV) and their largest less their smallest (AMP).
struct MonthlyTemperature {
    double tav = 0.0;
    double amp = 0.0;
};
MonthlyTemperature monthlyTemperature(const DatedSeries& series);

// Name of series `index` of station `code`: code_index_weather.met or .WTH.
std::string cropWeatherFileName(CropWeatherFormat format, std::string_view code, int index);

// The text of a series' file (its weather present). `note` is one line on
// what made it (the program, the seed, the series), written where each
// format keeps comments. Values to a tenth: radiation MJ m-2 d-1,
// temperatures deg C, rain mm. DSSAT dates are yyddd, or yyyyddd (the file
// then starting with $WEATHER) for a series of more than 100 years. Never
// fails.
std::string cropWeatherText(CropWeatherFormat format, const Station& station,
                            const DatedSeries& series, std::string_view note);

// Writes <code>_<index>_weather.met or .WTH into `dir` (the working folder
// when empty), whole or not at all.
class CropWeatherWriter : public SeriesWriter {
  public:
    // `hook` (may be null) hears of each temporary file; `seed` is the run's,
    // `program` what the files say made them.
    CropWeatherWriter(CropWeatherFormat format, std::filesystem::path dir,
                      TemporaryFileHook* hook, std::uint64_t seed, SeriesDates dates,
                      std::string program)
        : format_(format), dir_(std::move(dir)), hook_(hook), seed_(seed), dates_(dates),
          program_(std::move(program)) {}
    std::filesystem::path target(const Station& station, int index) const override;
    bool write(const Station& station, int index, const float* rows,
               const std::vector<int>& order, std::string& reason) override;

  private:
    CropWeatherFormat format_;
    std::filesystem::path dir_;
    TemporaryFileHook* hook_;
    std::uint64_t seed_;
    SeriesDates dates_;
    std::string program_;
};

}  // namespace rainseries
