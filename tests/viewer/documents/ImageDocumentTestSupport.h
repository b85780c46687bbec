#pragma once
// What the image document tests share: settings in memory with the rows
// the document reads, a container over them, the CPU device and a small
// built-in slide.
#include "foundation/qixMetadataKey.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixThread.h"
#include "image/qixMandelbrotImage.h"
#include "tests/common/MemorySettings.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvTextureCache.h"

#include "PaneTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace imagedoctest {

class DocumentSettings final : public qixtest::MemorySettings {
 public:
  DocumentSettings() : MemorySettings(ViewerTable{}) {}
};

class DocumentServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return &settings; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
  DocumentSettings settings;
};

inline void SetMeta(qixImage& image, const char* key, const qixVariant& value)
{
  image.SetMetadata(qixMetadataKey("qixImage", key), value);
}

// A built-in slide small enough to draw at once: 2048 x 1536, six planes.
inline std::unique_ptr<qixImage> SmallSlide() { return std::make_unique<qixMandelbrotImage>(2048, 1536); }

class ImageDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    resources.textureCache = &cache;
    container = std::make_unique<panetest::RecordingContainer>(nullptr, services, resources, logos);
  }
  void TearDown() override { container.reset(); }

  std::unique_ptr<qixvImageDocument> Make(std::unique_ptr<qixImage> image)
  {
    return std::make_unique<qixvImageDocument>(std::move(image), services, &cache, *container,
                                               device.GetPixelFormat(), parts);
  }
  // Frames of the document as the container draws them: Render, then the
  // tile request pass.
  std::int32_t Frames(qixvImageDocument& document, int n = 1)
  {
    std::int32_t result = 0;
    for (int i = 0; i < n; ++i) {
      result = document.Render(device, nullptr);
      if (result != 0) return result;
      document.RequestTiles(device);
    }
    return result;
  }
  // Frames until every visible tile showed and the view stands still (at
  // most ten seconds of frames).
  bool Settle(qixvImageDocument& document)
  {
    for (int i = 0; i < 2000; ++i) {
      Frames(document);
      if (document.IsSettled()) return true;
      SleepMs(5);
    }
    return false;
  }

  DocumentServices services;
  qixvTextureCache cache{256};
  qixvRenderingResources resources;
  qixvLogos logos;
  panetest::RecordingDevice device{{400, 300}};
  std::shared_ptr<qixvImageDocumentParts> parts = std::make_shared<qixvImageDocumentParts>();
  std::unique_ptr<panetest::RecordingContainer> container;
};

}  // namespace imagedoctest
