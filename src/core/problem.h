// Where and why an input cannot be used: the one problem type of the readers.
#pragma once

#include <string>

namespace rainseries {

struct Problem {
    std::string file;    // as the user named it; empty where the reader saw text only
    long line = 0;       // 1-based; 0 when the input as a whole is at fault
    int value = 0;       // 1-based position of the value on the line; 0 for the line
    std::string key;     // the key of a keyed file (a station file); empty otherwise
    std::string reason;  // what is wrong, for people

    // The place and the reason without the file: "line N, value V, key 'K':
    // reason" with the parts that are set, or the reason alone. Never fails.
    std::string text() const;

    // As text(), led by the file when it is set: "FILE: line N: reason".
    std::string textWithFile() const;
};

}  // namespace rainseries
