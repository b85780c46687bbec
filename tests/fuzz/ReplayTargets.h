#pragma once
// The fuzz targets linked into the replay program (fuzz_replay), found by
// name; the table is written by the build from the list of targets.
#include <cstddef>
#include <cstdint>

namespace qixfuzz {

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

// The entry point of the target of that name, or null when there is none.
FuzzEntry FindReplayTarget(const char* name);

}  // namespace qixfuzz
