#pragma once
// Ids of the viewer settings that the rendering reads. The viewer's table
// (qixvSettingsTable.h) registers their definitions (section, key, type,
// default) from these; they are also the defaults the readers fall back on.
#include <cstdint>

namespace qixvRenderSettings {
// "concurrentthreads" in section "advanced", integer, default 4: worker
// threads per tile loader (clamped to 1..32 by the loader).
inline constexpr int kConcurrentThreads = 38;
inline constexpr std::int32_t kConcurrentThreadsDefault = 4;
// "texturecachesize" in section "advanced", integer, default 512: the limit
// of the shared tile texture pool (the application caps it at 16384).
inline constexpr int kTextureCacheSize = 39;
inline constexpr std::int32_t kTextureCacheSizeDefault = 512;
inline constexpr std::int32_t kTextureCacheSizeMax = 16384;
inline constexpr const char* kSection = "advanced";
inline constexpr const char* kConcurrentThreadsKey = "concurrentthreads";
inline constexpr const char* kTextureCacheSizeKey = "texturecachesize";
}  // namespace qixvRenderSettings
