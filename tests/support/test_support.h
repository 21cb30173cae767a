// Helpers shared by the unit tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rainseries/generation/run_state.h"
#include "rainseries/generation/stations.h"

using namespace rainseries;

// Puts the run-wide state back to its values at program start.
inline void resetRunState() {
    stationID = 0;
    pStation[0] = '\0';
    pDStation = DNoCheck;
    ra = 1.0f;
    years = 0;
    copies = 0;
    seriesYears.clear();
    MAP = 0.0f;
    for (int* c : classCounters) *c = 0;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh, empty folder under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir() : path_(uniquePath()) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    static std::filesystem::path uniquePath() {
        static int n = 0;
        return std::filesystem::temp_directory_path() /
               ("rainseries-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    }
    std::filesystem::path path_;
};
