// A test double of the random stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A stream that replays a fixed list of integers, for tests. Once the list is
// used up it returns 0 and sets `overrun`, so a test can tell that the code drew
// more integers than scripted.
struct ScriptedStream {
    std::vector<std::uint32_t> values;
    std::size_t pos = 0;
    bool overrun = false;

    std::uint32_t next15() {
        if (pos < values.size()) return values[pos++];
        overrun = true;
        return 0;
    }
    // Number of integers drawn so far.
    std::size_t drawn() const { return pos; }
};
