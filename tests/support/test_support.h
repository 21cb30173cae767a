// Helpers shared by the unit tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>


using namespace rainseries;

// A file that cannot be opened reads as an empty string, so a test cannot tell it from an empty
// file by the result.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text can be read back at
    // once.
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh, empty folder under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir() : path_(uniquePath()) {
        // Process numbers are reused, so a folder left by an earlier run may bear this name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    static std::filesystem::path uniquePath() {
        static int n = 0;
        // The process number keeps parallel test programs apart, the counter the objects within
        // one.
        return std::filesystem::temp_directory_path() /
               ("rainseries-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    }
    std::filesystem::path path_;
};
