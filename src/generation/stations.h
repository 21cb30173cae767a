// Stations: what the generator needs to know of a weather station besides its
// monthly parameters, and the catalogue of the seventeen built-in stations.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "generation/class_table.h"

namespace rainseries {

struct Station {
    int number = 0;        // catalogue menu number 1 ... 17; 0 for any other station
    std::string code;      // names the parameter file <code>.txt and the series files
    std::string name;      // for people: "Windhoek"
    std::string menuLine;  // the catalogue's menu line, line feed included; empty otherwise
    float scale = 1.0f;    // factor applied to every wet-day amount
    ClassTable classes;    // target class shares; ClassTable::noCheck() for none
    std::string source;    // free text: where the parameters come from; may be empty
};

// The seventeen catalogue stations in menu order. Never fails.
std::span<const Station> stationCatalogue();

// The station used for every menu number without an entry (code Somewh, scale
// 1, no check). Never fails.
const Station& fallbackStation();

// Returns the catalogue station for a menu number; the fallback station for 0,
// negative numbers and numbers above 17. Never fails.
const Station& catalogueStation(int number);

// The whole menu text: the two header lines and the seventeen entry lines.
std::string_view menuText();

}  // namespace rainseries
