#pragma once
// What the image document holds of the GUI parts drawn over its view: the
// widget column at the right edge of the pane, the magnifier and the
// regulation banner. They are GUI objects (viewer/gui); the document
// reaches them through these small interfaces and gets them from its parts (qixvImageDocumentParts),
// so a document without them (tests of the documents alone) works as before.
//
// Main thread only, like the documents.
#include "foundation/qixGeometry.h"
#include "viewer/render/qixvRenderDevice.h"

class qixImage;

namespace Rocket::Core {
class Element;
}

// The column of on-view widgets of one image document.
class qixvDocumentWidgetColumn {
 public:
  virtual ~qixvDocumentWidgetColumn() = default;
  // Once per frame: the element the widgets hang in (the pane's image area)
  // and whether the document is the view's active image document. True
  // while at least one widget is shown.
  virtual bool Update(Rocket::Core::Element* view, bool active) = 0;
  // An available widget has the mouse over it (false before the widgets
  // exist).
  virtual bool IsHovered() const = 0;
  // Applies a value still being typed into the grid widget's pane.
  virtual void CommitGridInputs() = 0;
  // Width and height in dp of the column of widgets that are to be shown.
  virtual qixSize GetTotalSize() = 0;
  // Something slid in the last Update: more frames are needed.
  virtual bool IsAnimating() const = 0;
};

// The magnifier of one image document.
class qixvDocumentMagnifier {
 public:
  virtual ~qixvDocumentMagnifier() = default;
  // Once, when the pane's elements exist.
  virtual void Create(Rocket::Core::Element* parent) = 0;
  // Once per frame over the drawn view; pane: the device's viewport.
  virtual void Render(qixvRenderDevice& device, const qixvRect& pane) = 0;
  // Before the view's slide is drawn in a frame whose Render follows:
  // settles the frame's box and gives the device rectangle its opaque
  // picture will cover (false: it draws none this frame).
  virtual bool GetCoveredRect(const qixvRect& /*pane*/, qixvRect& /*rect*/) { return false; }
  // The mouse is over the magnifier.
  virtual bool IsHovered() const = 0;
  // It opens or closes, or its picture still waits for tiles: more frames
  // are needed.
  virtual bool IsAnimating() const = 0;
  // Its own picture is being copied: the captured frame must hold it.
  virtual bool IsCopyPending() const { return false; }
};

// The banner in a corner of the pane that tells under which regulation the
// slide may be used.
class qixvDocumentRegulationBanner {
 public:
  virtual ~qixvDocumentRegulationBanner() = default;
  // Once, when the pane's elements exist; the image is borrowed and
  // outlives the banner.
  virtual void Build(Rocket::Core::Element* parent, qixImage* image) = 0;
  // Widgets occupy the pane's right edge: the banner keeps clear of them.
  virtual void SetRightOffset(bool offset) = 0;
  // The banner is shown and the mouse is over it.
  virtual bool IsUnderPointer() const = 0;
};
