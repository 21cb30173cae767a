// What the machine offers a run: its cores, its memory and its disk space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace rainseries {

// The number of cores this process may run on: its CPU affinity where the
// system tells it, else the hardware's count; at least 1, never fails.
int availableCores();

// Bytes of physical memory, or 0 when the system does not tell.
std::uint64_t physicalMemoryBytes();

// Asks the system to back the whole pages of [`begin`, `begin` + `bytes`) with
// huge pages where it can, so that a large buffer written once costs fewer
// page faults. A hint only: does nothing where the system has no such pages
// or declines; never fails.
void adviseHugePages(const void* begin, std::size_t bytes);

// Asks the system to back the whole pages of [`begin`, `begin` + `bytes`) with
// memory now, as their first writes would, so that a thread writing there
// later does not stop for page faults. The contents do not change. A hint
// only: does nothing where the system cannot; never fails.
void populatePages(const void* begin, std::size_t bytes);

// Bytes free for this process on the file system of `folder` (the working
// folder when empty), or nothing when the system does not tell. Never fails.
std::optional<std::uint64_t> freeBytes(const std::filesystem::path& folder);

}  // namespace rainseries
