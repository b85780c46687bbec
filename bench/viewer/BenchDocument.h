#pragma once
// What the benchmarks of an image document share: services without
// settings, language or server connections, and a container with nothing
// to show but its documents.
#include "tests/viewer/support/NullDocumentContainer.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/render/qixvTextureCache.h"

namespace qixvbench {

class BenchServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return nullptr; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
};

// A container with nothing to show but the one document.
using BenchContainer = qixvtest::NullDocumentContainer;

// What an image document of a benchmark needs around it: the services, a
// texture cache of 1024 textures and a container.
struct BenchDocumentHost {
  struct Resources : qixvRenderingResources {
    explicit Resources(qixvTextureCache* textures) { textureCache = textures; }
  };
  BenchServices services;
  qixvTextureCache cache{1024};
  Resources resources{&cache};
  qixvLogos logos;
  BenchContainer container{services, resources, logos};
};

}  // namespace qixvbench
