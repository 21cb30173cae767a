// Pictures of the observed comparison: an SVG element that the report's
// document (SVG or HTML) shows below the check against the parameters.
#pragma once

#include <string>
#include <string_view>

#include "checking/observed_comparison.h"
#include "checking/observed_weather.h"

namespace rainseries {

struct ObservedPictures {
    std::string svg;    // an <svg> element, kWidth wide, without an XML declaration
    double height = 0;  // its height in pixels
};

// The pictures of the comparison `c` with the record `recordName`: a title
// block with the verdict; the monthly rows and persistence as generated bars
// (mean over blocks) with their 90% range and the observed value as a marker;
// dry and wet spell lengths as a histogram with bins as wide as their day
// ranges on a logarithmic day axis and a logarithmic axis of the share of
// spells per day of length; annual totals as two empirical distribution curves;
// annual maxima on a Gumbel reduced-variate axis with return periods. Rows
// that are OFF or weak are named in red or orange in their picture. With
// `weather` (may be null), then a picture per temperature and radiation
// statistic, its months drawn as the rain's. Uses no external resources.
// Never fails.
ObservedPictures observedPictures(const ObservedComparison& c, std::string_view recordName,
                                  const ObservedWeather* weather = nullptr);

// An HTML page with the pictures of the comparison followed by its text report
// `text` in a <pre> block: the observed comparison on its own, without the
// check against the parameters. Self-contained, no scripts. Never fails.
std::string observedHtml(const ObservedComparison& c, std::string_view recordName,
                         std::string_view text, const ObservedWeather* weather = nullptr);

}  // namespace rainseries
