// Pictures of the validation report: a self-contained SVG document (or an HTML
// page that holds it inline) with the monthly means, the wet-day shares, the
// annual classes and the spell-length distributions, generated against expected.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "checking/check.h"
#include "checking/check_input.h"
#include "checking/observed_pictures.h"

namespace rainseries {

// Returns the whole report (result = runCheck(input)) as an SVG document: a title block and five charts
// with axis labels and units, and below them the pictures of the observed
// comparison when `observed` is given. Uses no external resources. Never fails.
std::string reportSvg(const CheckInput& input, const CheckResult& result,
                      const ObservedPictures* observed = nullptr);

// Returns an HTML page with the text report `text` in a <pre> block followed by
// the SVG inline, and the observed comparison's SVG after it when `observed` is
// given. Never fails.
std::string reportHtml(const CheckInput& input, const CheckResult& result, std::string_view text,
                       const ObservedPictures* observed = nullptr);

// Escapes &, <, >, " and ' for XML text and attribute values.
std::string xmlEscape(std::string_view text);

}  // namespace rainseries
