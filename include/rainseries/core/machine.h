// What the machine offers a run: its cores and its memory.
#pragma once

#include <cstdint>

namespace rainseries {

// The number of cores this process may run on: its CPU affinity where the
// system tells it, else the hardware's count; at least 1, never fails.
int availableCores();

// Bytes of physical memory, or 0 when the system does not tell.
std::uint64_t physicalMemoryBytes();

}  // namespace rainseries
