// The random stream of every run: xoshiro256** seeded through splitmix64. It is
// a uniform random bit generator, so it drives <random>'s distributions too:
//
//   rainseries::RandomStream stream(42);
//   std::normal_distribution<double> normal;
//   double x = normal(stream);
//
// The generators draw from it in 15-bit integers (next15), the top 15 bits of
// one output.
#pragma once

#include <cstdint>
#include <limits>

namespace rainseries {

// splitmix64: the generator that expands a seed into xoshiro256** state (and
// a good mixing function of its own).
struct SplitMix64 {
    std::uint64_t x{};
    // Returns the next 64-bit output; never fails.
    std::uint64_t next() {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

// The seed of a stream of its own for series `index` of a run seeded `seed`,
// one per purpose `tag`: splitmix64 of (splitmix64 of (seed XOR tag)) +
// index), taking each splitmix64's first output. Never fails.
inline std::uint64_t derivedStreamSeed(std::uint64_t seed, std::uint64_t tag, int index) {
    SplitMix64 first{seed ^ tag};
    SplitMix64 second{first.next() + static_cast<std::uint64_t>(static_cast<std::int64_t>(index))};
    return second.next();
}

// The seed of series `index`'s own stream in a run of independent streams
// (SeriesStreams::independent): derivedStreamSeed(seed, 0x73657269657300
// ("series"), index). Never fails.
inline std::uint64_t seriesStreamSeed(std::uint64_t seed, int index) {
    return derivedStreamSeed(seed, 0x7365726965730000ULL, index);
}

// xoshiro256**, whose four state words are the first four outputs of
// splitmix64 started at the seed.
struct RandomStream {
    using result_type = std::uint64_t;  // NOLINT(readability-identifier-naming): <random>'s name

    std::uint64_t s[4] = {0, 0, 0, 0};

    RandomStream() = default;
    explicit RandomStream(std::uint64_t seedValue) { seed(seedValue); }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    // The next 64-bit output, as <random>'s distributions take it.
    result_type operator()() { return next64(); }

    static std::uint64_t rotl(std::uint64_t v, int k) { return (v << k) | (v >> (64 - k)); }

    // Fills the state from splitmix64 started at `seedValue`.
    void seed(std::uint64_t seedValue) {
        SplitMix64 sm{seedValue};
        for (auto& w : s) w = sm.next();
    }
    // Returns the next 64-bit output of xoshiro256**.
    std::uint64_t next64() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    // Returns one stream integer, 0 ... 32767: the top 15 bits of one output.
    std::uint32_t next15() { return static_cast<std::uint32_t>(next64() >> 49); }
};

}  // namespace rainseries
