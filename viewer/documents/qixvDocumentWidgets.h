#pragma once
// What an image document hangs over its pane: the overview map (qixvMap,
// made with the first overlay pass and drawn in each one), the label and
// title tags (a GUI object the parts make, updated every frame), the scale
// bar (made, restyled or dropped by settings 0 and 1 every frame), and the
// widget column, magnifier and regulation banner (made from the view's
// parts at the first frame with a pane element, updated with every frame,
// drawn over the view, and asked whether the pointer is on them). The
// document owns one. Main thread only.
#include "foundation/qixString.h"

#include <memory>
#include <vector>

namespace Rocket::Core {
class Element;
}
class qixvDocumentMagnifier;
class qixvDocumentRegulationBanner;
class qixvDocumentTags;
class qixvDocumentWidgetColumn;
class qixvImageDocument;
class qixvMap;
class qixvRenderDevice;
class qixvScaleBar;
struct qixvRect;

class qixvDocumentWidgets {
 public:
  explicit qixvDocumentWidgets(qixvImageDocument& document);
  ~qixvDocumentWidgets();
  qixvDocumentWidgets(const qixvDocumentWidgets&) = delete;
  qixvDocumentWidgets& operator=(const qixvDocumentWidgets&) = delete;

  // The bar drawn over the view; null while setting 0 is off or the image
  // has no physical size.
  qixvScaleBar* GetScaleBar() const { return m_scaleBar.get(); }
  // The overview map in the pane's corner; null before the first overlay
  // pass.
  qixvMap* GetMap() const { return m_map.get(); }
  // Null until the first frame, and without the view's parts.
  qixvDocumentWidgetColumn* GetWidgetColumn() const { return m_widgetColumn.get(); }
  qixvDocumentMagnifier* GetMagnifier() const { return m_magnifier.get(); }
  // The document is the tool manager's current image document (true
  // without tools).
  bool IsToolsDocument() const;
  // The scale bar's style when one is shown (setting 0 on, the image with a
  // physical size): setting 1 without a "ticked" ending; else empty.
  qixString GetSceneScaleBarStyle() const;
  // The style of the bar drawn now, else the one the settings ask for.
  qixString GetScaleBarStyle() const;

 private:
  friend class qixvImageDocument;
  friend class qixvDocumentFrame;

  void RenderMapOverlay(qixvRenderDevice& device, Rocket::Core::Element* element);
  // The device rectangles of the pane that the magnifier's and the map's
  // opaque pictures will cover in this frame's overlay pass.
  void CollectCoveredRects(qixvRenderDevice& device, std::vector<qixvRect>& rects);
  void UpdateTags(Rocket::Core::Element* element);
  void UpdateScaleBar(Rocket::Core::Element* element);
  void UpdateWidgetColumn(Rocket::Core::Element* element);
  void RenderMagnifier(qixvRenderDevice& device, Rocket::Core::Element* element);
  // The pointer is over the tags, a widget, the magnifier or the banner.
  bool IsHovered() const;
  // A widget or the magnifier slides, or the magnifier waits for tiles.
  bool AreMoving() const;
  // The map, the tags and the scale bar go (the document closes).
  void Release();

  qixvImageDocument& m_document;
  std::unique_ptr<qixvScaleBar> m_scaleBar;
  std::unique_ptr<qixvMap> m_map;
  std::unique_ptr<qixvDocumentTags> m_tags;
  bool m_tagsTried = false;
  std::unique_ptr<qixvDocumentWidgetColumn> m_widgetColumn;
  std::unique_ptr<qixvDocumentMagnifier> m_magnifier;
  bool m_widgetsActive = false;
  std::unique_ptr<qixvDocumentRegulationBanner> m_regulationBanner;
};
