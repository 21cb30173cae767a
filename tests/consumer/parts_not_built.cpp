// A program written against the whole API, built with a library that holds
// series generation alone: it compiles and links, and the calls of the parts
// the build left out throw Error naming the packages it lacked.
#include <rainseries/rainseries.h>

#include <cstdio>
#include <functional>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;  // the folder of the sample parameter files
    int failures = 0;
    const auto expect = [&](const char* call, const char* lacked, const std::function<void()>& f) {
        try {
            f();
            std::printf("FAIL %s did not throw\n", call);
            ++failures;
        } catch (const rainseries::Error& e) {
            const std::string message = e.what();
            const bool ok =
                message.starts_with(std::string(call) + ": this rainseries was built without") &&
                message.find(lacked) != std::string::npos && e.exitStatus() == 2;
            std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", call, e.what());
            failures += ok ? 0 : 1;
        }
    };
    expect("loadStation", "libtomlplusplus-dev",
           [] { (void)rainseries::loadStation("GrandJ.toml"); });
    expect("readRecord", "libnlopt-cxx-dev", [] { (void)rainseries::readRecord("record.csv"); });
    expect("check", "libboost-math-dev", [] {
        (void)rainseries::check(rainseries::CheckSeries{}, rainseries::Station::builtin(1));
    });
    expect("loadScenario", "libeigen3-dev", [] { (void)rainseries::loadScenario("drier.toml"); });
    // What the build holds still works.
    const rainseries::Ensemble e = rainseries::generate(rainseries::Station::builtin(1, argv[1]),
                                                        {.years = 2, .series = 1, .seed = 1});
    if (e.values.size() != 2 * 365) ++failures;
    std::printf("%d passed, %d failed\n", 5 - failures, failures);
    return failures == 0 ? 0 : 1;
}
