#pragma once
// qixvSceneRendererAssets: the device resources every scene renderer of
// one document needs on one render device:
//   - the vertex buffer with one quad per distinct tile rectangle of the
//     document's tile loader (entry i of the loader's rectangle tables is
//     vertices 4i to 4i + 3);
//   - sixteen soft line profiles (32 x 4 textures, every row alike) that
//     annotation outlines are drawn with: eight white ones and eight black
//     ones for drop shadows, widest first;
//   - the annotation icon atlas (pins, count marks, sync points, handles),
//     "annotations-lo.tga" below UI scale 1.48, else "annotations-hi.tga",
//     in the "gui" folder beside the program;
//   - the annotations' line shapes gathered into a few buffers
//     (qixvAnnotationBatches), kept from frame to frame, and their picture
//     (qixvAnnotationLayer).
// The image document keeps one per device. The line profiles and the atlas
// are alike for every document on a device: documents on one device (and
// UI scale) share them, so a second slide opened on a device neither reads
// the atlas file nor uploads textures again. The shared set lives while a
// document's assets hold it; device numbers are never reused, so a device
// made anew after a loss gets its own. Main thread.
#include "foundation/qixString.h"
#include "viewer/render/qixvAnnotationBatches.h"
#include "viewer/render/qixvAnnotationLayer.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qixvSceneAnnotation;
class qixvTileLoader;

class qixvSceneRendererAssets final {
 public:
  static constexpr int kProfileCount = 8;
  static constexpr int kProfileWidth = 32;
  static constexpr int kProfileHeight = 4;

  qixvSceneRendererAssets() = default;
  ~qixvSceneRendererAssets();
  qixvSceneRendererAssets(const qixvSceneRendererAssets&) = delete;
  qixvSceneRendererAssets& operator=(const qixvSceneRendererAssets&) = delete;

  // Releases what the assets held and makes them anew for the device from
  // the loader's rectangle tables (call after BuildTree). Device failures
  // pass on. An atlas file that is missing or unreadable leaves the atlas
  // empty (icons are then not drawn) and is logged once each time the
  // shared set is made: a view without its icons is better than no view.
  void Build(qixvRenderDevice& device, const qixvTileLoader& loader, float uiScale);

  qixvVertexBuffer* GetTileQuads() const { return m_tileQuads.get(); }
  // Quads in the tile buffer.
  std::int32_t GetTileQuadCount() const { return m_tileQuadCount; }
  // Profile index 0 (widest) to 7; null before Build or out of range.
  qixvTexture* GetWhiteLine(std::int32_t index) const;
  qixvTexture* GetBlackLine(std::int32_t index) const;
  qixvTexture* GetAtlas() const { return m_shared ? m_shared->atlas.get() : nullptr; }
  qixvAnnotationBatches& GetAnnotationBatches() { return m_annotationBatches; }
  qixvAnnotationLayer& GetAnnotationLayer() { return m_annotationLayer; }

  // What the last frame that read every shape found (the renderer's
  // DrawAnnotations), reused by a frame of the same shapes, change count,
  // selection, edit and level while nothing fades.
  struct AnnotationWalk {
    std::uint64_t changeCount = 0;  // 0: nothing kept
    std::vector<qixvSceneAnnotation*> annotations;
    const qixvSceneAnnotation* selected = nullptr;
    const qixvSceneAnnotation* edited = nullptr;
    const void* tagElement = nullptr;
    float levelScale = 0.0f;
    bool keep = false;
    // The gathered line shapes and their versions, those drawn one by one
    // and the icons, the gathered shapes with a tag.
    std::vector<qixvSceneAnnotation*> gathered;
    std::vector<std::uint64_t> versions;
    std::vector<qixvSceneAnnotation*> live;
    std::vector<qixvSceneAnnotation*> icons;
    std::vector<qixvSceneAnnotation*> tagged;
    // The gathered shapes drawn: range index, 0xRRGGBB and alpha.
    struct Draw {
      std::int32_t range = 0;
      std::uint32_t colour = 0;
      std::uint32_t alpha = 0;
    };
    std::vector<Draw> draws;
    std::vector<qixvAnnotationLayer::Entry> content;
  };
  // Slot 0 is the document view's, 1 the magnifier's (each keeps its own).
  static constexpr std::size_t kAnnotationWalkSlots = 2;
  AnnotationWalk& GetAnnotationWalk(std::size_t slot = 0) { return m_annotationWalks[slot % kAnnotationWalkSlots]; }

  // The pixels of line profile j (grey in all three colour bytes, alpha
  // rising from 0 at the profile's edges to peak at its centre).
  static qixvTextureData MakeLineProfile(std::int32_t j, std::uint8_t grey, std::uint8_t peak);
  // The atlas file's name for a UI scale (no folder).
  static const char* AtlasFileName(float uiScale);

 private:
  // The textures the documents of one device and atlas file share.
  struct SharedTextures {
    std::array<std::unique_ptr<qixvTexture>, kProfileCount> whiteLines;
    std::array<std::unique_ptr<qixvTexture>, kProfileCount> blackLines;
    std::unique_ptr<qixvTexture> atlas;
  };
  // The set of the device and atlas file, made when no document holds one.
  static std::shared_ptr<SharedTextures> AcquireShared(qixvRenderDevice& device, float uiScale);

  std::unique_ptr<qixvVertexBuffer> m_tileQuads;
  std::int32_t m_tileQuadCount = 0;
  std::shared_ptr<SharedTextures> m_shared;
  qixvAnnotationBatches m_annotationBatches;
  qixvAnnotationLayer m_annotationLayer;
  std::array<AnnotationWalk, kAnnotationWalkSlots> m_annotationWalks;
};
