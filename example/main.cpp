// Ten 30-year series of a station, generated in memory, and the mean annual
// total of each:   annual-totals STATION.toml
#include <rainseries/rainseries.h>

#include <iostream>
#include <numeric>
#include <vector>

int main(int argc, char** argv) {
    // argc counts the program name too, so 2 means exactly one station file.
    if (argc != 2) {
        std::cerr << "usage: annual-totals STATION.toml\n";
        return 2;
    }
    try {
        const rainseries::Station station = rainseries::loadStation(argv[1]);
        const rainseries::Ensemble ensemble =
            rainseries::generate(station, {.years = 30, .series = 10, .seed = 1});
        std::cout << station.name << ": mean annual totals of " << ensemble.series << " series\n";
        for (int i = 0; i < ensemble.series; ++i) {
            const std::vector<float> totals = ensemble.annualTotals(i);
            // The start value 0.0 makes accumulate add in double; an int 0 would cut every partial
            // sum to a whole number.
            const double sum = std::accumulate(totals.begin(), totals.end(), 0.0);
            std::cout << "  series " << i << ": " << sum / ensemble.years << " mm\n";
        }
    } catch (const rainseries::Error& e) {
        // Errors from loading and from generating both end here; exceptions of other types leave
        // main uncaught.
        std::cerr << "annual-totals: error: " << e.what() << '\n';
        // The error itself picks the exit status.
        return e.exitStatus();
    }
}
