// Windhoek-like monthly normals and a derivation target built on them, shared
// by the tests of the fitting from normals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fitting/normals.h"
#include "fitting/target_fit.h"
#include "generation/stations.h"

inline const char* const kWindhoekNormals =
    "# Windhoek-like normals\n"
    "1 75 9.4\n2 80 10\n3 79 9.9\n4 38 6.9\n5 7 2.1\n6 1 0.3\n"
    "7 1 0.3\n8 1 0.3\n9 3 0.9\n10 11 3\n11 26 5.5\n\n12 37 6.6\n";

// The normals above, Windhoek's catalogue table, scale factor 1.2, wet from 1 mm.
inline rainseries::DeriveTarget windhoekTarget() {
    rainseries::DeriveTarget t;
    long line = 0;
    std::string reason;
    EXPECT_TRUE(rainseries::parseNormals(kWindhoekNormals, t.normals, line, reason)) << reason;
    t.hasTable = true;
    t.table = rainseries::catalogueStation(4).classes;
    t.scale = 1.2;
    t.threshold = 1.0;
    return t;
}
