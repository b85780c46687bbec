/*
 * Gives the map tests one object that is both the slide document and the control of its track map,
 * with no real rendering behind it. The constructor loads the image, render state and navigator
 * with matching numbers, and the getters hand out pointers to those same members. A test can
 * therefore change a public field and have the next call answer with it, then read back the flags
 * and counters that the control calls leave behind.
 */
#pragma once
// What the overview-map tests share: a slide document as the map sees it.
#include "image/qixMandelbrotImage.h"
#include "image/qixMetadataKeys.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvTrackMap.h"
#include "viewer/documents/qixvTrackMapControl.h"
#include "viewer/render/qixvTileRenderState.h"

#include <memory>

namespace maptest {

// A slide document as the map sees it: an image, a navigator over a
// 400 x 300 view, a render state and the track-map switches.
class SlideDocument final : public qixvDocument, public qixvTrackMapControl {
 public:
  SlideDocument(qixvDocumentContainer* owner, const qixString& title)
      : qixvDocument(owner, nullptr), image(4096, 2048)
  {
    image.SetMetadata(qixImageKeys::Title, qixVariant(title));
    image.SetMetadata(qixImageKeys::Lens, qixVariant(20.0f));
    state.SetBitDepth(8);
    // Nothing here ties the navigator to the image: extent and lens power repeat the image size
    // and metadata above, so change them together.
    navigator.SetImageExtent({4096, 2048});
    navigator.SetLensMagnification(20.0f);
    navigator.SetElevationMinimum(-60.0f);
    navigator.SetViewRect({0, 0, 400, 300});
    navigator.SetPosition({0.0f, 0.0f}, 0.5f, 0.0f, 0.0f, false);
  }

  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer&) override { return nullptr; }
  std::int32_t Render(qixvRenderDevice&, Rocket::Core::Element*) override { return 0; }
  void RequestTiles(qixvRenderDevice&) override {}
  qixvDocument* GetImageDocument() override { return this; }
  qixString GetTitle() override { return "slide"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  bool IsPlaceholder() override { return false; }
  qixvNavigator* GetPosition() override { return &navigator; }
  qixvTileRenderState* GetRenderState() override { return &state; }
  // The argument is ignored. Tests swap the picture by pointing shownImage at other.
  qixImage* GetImage(bool) override { return shownImage; }
  qixvTrackMapControl* GetTrackMapControl() override { return this; }

  bool IsTracking() override { return tracking; }
  void SetTracking(bool on) override { tracking = on; }
  bool IsTrackMapShown() override { return shown; }
  void SetTrackMapShown(bool on) override { shown = on; }
  void ResetTrackMap() override { ++resets; }
  void ExportTrackMap() override { ++exports; }
  // Null until a test fills trackMap.
  qixvTrackMap* GetTrackMap() override { return trackMap.get(); }
  // Keeps the last number passed in; Frames() does not count it down.
  void SuppressSmallMap(std::int32_t frames) override { suppressed = frames; }

  // Runs the view's animation on for some frames.
  void Frames(std::int32_t n)
  {
    for (std::int32_t i = 0; i < n; ++i) navigator.Tick(false);
  }

  qixMandelbrotImage image;
  qixMandelbrotImage other{1024, 1024};
  qixImage* shownImage = &image;
  qixvTileRenderState state;
  qixvNavigator navigator;
  bool tracking = false;
  bool shown = false;
  int resets = 0;
  int exports = 0;
  std::int32_t suppressed = 0;
  // Declared last, so it is destroyed first, while the image, state and navigator still exist.
  std::unique_ptr<qixvTrackMap> trackMap;
};

}  // namespace maptest
