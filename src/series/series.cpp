#include "series/series.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "generator/generator.h"
#include "main/report.h"
#include "main/run_state.h"
#include "params/params.h"

void (*seriesProgress)(int accepted, std::uint64_t candidates) = nullptr;

char* formatValue(char* out, float value) {
    if (value == 0.0f && !std::signbit(value)) {
        *out = '0';
        return out + 1;
    }
    return std::to_chars(out, out + 16, static_cast<double>(value), std::chars_format::general, 6)
        .ptr;
}

std::string seriesFileName(const char* code, int index) {
    return std::string(code) + "_" + std::to_string(index) + "_rain.txt";
}

namespace {

// Opens a new temporary file beside `path` for writing; returns nullptr with
// errno set when none can be created.
std::FILE* createTemporary(const std::filesystem::path& path, std::filesystem::path& tmp) {
    static unsigned counter = 0;
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(1, '.');
        suffix.append(std::to_string((now + counter++) % 1000000007ULL)).append(".tmp");
        tmp = path;
        tmp += suffix;
        if (std::FILE* f = std::fopen(tmp.c_str(), "wbx")) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

bool writeSeriesFile(const std::filesystem::path& path, const float* rows,
                     const std::vector<int>& order, std::string& reason) {
    std::filesystem::path tmp;
    std::FILE* f = createTemporary(path, tmp);
    if (f == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    constexpr std::size_t kLineMax = kDaysPerYear * 17;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    char* const begin = buffer.get();
    char* p = begin;
    bool ok = true;
    for (const int r : order) {
        if (static_cast<std::size_t>(p - begin) > kBufferSize - kLineMax) {
            const auto n = static_cast<std::size_t>(p - begin);
            if (std::fwrite(begin, 1, n, f) != n) {
                ok = false;
                break;
            }
            p = begin;
        }
        const float* row = rows + static_cast<std::size_t>(r) * kDaysPerYear;
        for (int k = 0; k < kDaysPerYear; ++k) {
            p = formatValue(p, row[k]);
            *p++ = '\t';
        }
        p[-1] = '\n';
    }
    if (ok) {
        const auto n = static_cast<std::size_t>(p - begin);
        ok = std::fwrite(begin, 1, n, f) == n;
    }
    int savedErrno = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        reason = std::strerror(savedErrno);
        std::remove(tmp.c_str());
    }
    return ok;
}

bool parseSeriesText(std::string_view text, std::vector<float>& values, std::string& problem) {
    values.clear();
    std::size_t pos = 0;
    long line = 0;
    while (pos < text.size()) {
        ++line;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(pos, end - pos);
        pos = end + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        const std::string where = "line " + std::to_string(line);
        if (l.empty()) {
            problem = where + ": empty line";
            return false;
        }
        std::size_t count = 0;
        std::size_t p = 0;
        while (true) {
            const std::size_t tab = std::min(l.find('\t', p), l.size());
            const std::string_view field = l.substr(p, tab - p);
            ++count;
            if (count > static_cast<std::size_t>(kDaysPerYear)) {
                problem = where + ": more than " + std::to_string(kDaysPerYear) + " values";
                return false;
            }
            float v = 0.0f;
            const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
            if (field.empty() || ec != std::errc() || ptr != field.data() + field.size() ||
                !std::isfinite(v)) {
                problem = where + ", value " + std::to_string(count) + ": '" +
                          std::string(field.substr(0, 24)) + "' is not a finite number";
                return false;
            }
            values.push_back(v);
            if (tab == l.size()) break;
            p = tab + 1;
        }
        if (count != static_cast<std::size_t>(kDaysPerYear)) {
            problem = where + ": " + std::to_string(count) + " values, expected " +
                      std::to_string(kDaysPerYear);
            return false;
        }
    }
    if (line == 0) {
        problem = "no years in the file";
        return false;
    }
    return true;
}

bool readSeriesFile(const std::filesystem::path& path, std::vector<float>& values,
                    std::string& problem) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        problem = path.string() + ": " + std::strerror(errno);
        return false;
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool readError = std::ferror(f) != 0;
    const int savedErrno = errno;
    std::fclose(f);
    if (readError) {
        problem = path.string() + ": " + std::strerror(savedErrno);
        return false;
    }
    if (!parseSeriesText(text, values, problem)) {
        problem = path.string() + ": " + problem;
        return false;
    }
    return true;
}

namespace {

std::string openClasses(const float* table) {
    std::string list;
    for (int c = 0; c < 10; ++c) {
        if (static_cast<double>(table[c]) >
            static_cast<double>(*classCounters[c]) / static_cast<double>(years)) {
            if (!list.empty()) list += ", ";
            list += std::to_string(100 * c) + "-" + std::to_string(100 * (c + 1)) + " mm";
        }
    }
    return list.empty() ? "none" : list;
}

}  // namespace

SeriesOutcome generateRain(const char* code, int nYears, int index, float* dailyRain,
                           const std::filesystem::path& dir) {
    MonthParams months[12];
    if (readMonthParams(code, months, dir) != ParamStatus::ok) return SeriesOutcome::noParams;

    const std::string name = seriesFileName(code, index);
    std::cout << "--------------------\nOutput is in file'" << name << "'.\n";
    std::cout << "--------------------\nannual precipitation summary\n\n";

    for (int* counter : classCounters) *counter = 0;

    // The stream state is worked on in a local copy so that it stays in registers.
    RandomStream st = stream;
    const float scale = ra;
    const float* const table = pDStation;
    std::uint64_t candidates = 0;
    std::uint64_t sinceAccepted = 0;
    int accepted = 0;
    // Candidates whose total passes the cutoff are rejected whatever their last
    // months bring; the generator then only consumes their stream integers.
    float cutoff = classCutoff(highestOpenClass(table));
    do {
        float* row = dailyRain + static_cast<std::size_t>(accepted) * kDaysPerYear;
        const float total = generateYear(months, scale, row, st, cutoff);
        ++candidates;
        if (check_distribution(total, table)) {
            MAP += total;
            ++accepted;
            sinceAccepted = 0;
            cutoff = classCutoff(highestOpenClass(table));
        } else if (++sinceAccepted >= kStallCandidates) {
            stream = st;
            reportError("station " + std::string(code) + ": series " + std::to_string(index) +
                        " given up after " + std::to_string(candidates) +
                        " candidate years, the last " + std::to_string(sinceAccepted) +
                        " all rejected: the parameters do not reach the classes still open (" +
                        openClasses(table) + "); no series file written");
            return SeriesOutcome::stalled;
        }
        if (seriesProgress != nullptr && (candidates & 0xffff) == 0)
            seriesProgress(accepted, candidates);
    } while (accepted != nYears);

    shuffleYears(seriesYears, st);
    stream = st;

    const std::filesystem::path path = dir.empty() ? std::filesystem::path(name) : dir / name;
    std::string reason;
    if (!writeSeriesFile(path, dailyRain, seriesYears, reason)) {
        reportError("series file '" + path.string() + "' not written: " + reason);
        return SeriesOutcome::writeFailed;
    }
    return SeriesOutcome::written;
}
