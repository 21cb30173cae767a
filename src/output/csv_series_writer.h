// Series as tables with dates: one CSV file per series, a row a day, for
// spreadsheets, pandas, R and crop or hydrological models.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "generation/run.h"
#include "output/dated_series.h"
#include "weather/weather_generator.h"

namespace rainseries {

// Name of the CSV file of series `index` of station `code`: code_index_rain.csv.
std::string csvFileName(std::string_view code, int index);

// The text of a series' CSV file: the header line
// "year,month,day,day_of_year,rain_mm", then one line per day, the amount
// formatted as the series file formats it (formatValue). Lines end in a line
// feed. With weather the columns tmax_c,tmin_c,srad_mj follow rain_mm, to a
// tenth; on the standard calendar the column date (YYYY-MM-DD) comes first.
// Never fails.
std::string csvSeriesText(const DatedSeries& series);

// The same for rows order[0], order[1], ... of `rows` (365 floats each) on the
// model's calendar, years numbered 1 ... order.size() in that order, with
// `weather` (may be null: rain alone). Never fails.
std::string csvSeriesText(const float* rows, const std::vector<int>& order,
                          const WeatherDays* weather = nullptr);

// Writes <code>_<index>_rain.csv files into `dir` (the working folder when
// empty), each whole or not at all (AtomicFile), formatted a few megabytes at
// a time, on the calendar `dates` (datedSeries). A station with a weather
// model gets its temperature and radiation columns, generated from the run's
// seed (generateWeather).
class CsvSeriesWriter : public SeriesWriter {
  public:
    // `hook` (may be null) hears of each temporary file; `seed` is the run's.
    explicit CsvSeriesWriter(std::filesystem::path dir, TemporaryFileHook* hook = nullptr,
                             std::uint64_t seed = 0, SeriesDates dates = {})
        : dir_(std::move(dir)), hook_(hook), seed_(seed), dates_(dates) {}
    std::filesystem::path target(const Station& station, int index) const override;
    // Returns false with the system's reason when the file cannot be written;
    // an earlier file of that name is then left as it was.
    bool write(const Station& station, int index, const float* rows,
               const std::vector<int>& order, std::string& reason) override;

  private:
    std::filesystem::path dir_;
    TemporaryFileHook* hook_;
    std::uint64_t seed_;
    SeriesDates dates_;
    // The station's weather, made at its first series (a writer writes the
    // series of one station).
    std::optional<WeatherGenerator> weather_;
};

}  // namespace rainseries
