#pragma once
// qixvExport: the export-image window ("export"). It shows a resizable
// region over the image pane (the element "exportresize" with eight drag
// handles, the pane outside it darkened by four shading strips), lets the
// user choose the output size as an objective lens, a scale percentage, a
// typed pixel size ("1920x1080" and Return) or a print size in mm, cm or in
// at 72 to 4800 dpi, and on OK asks for a file name and queues the export
// at the image document (qixvImageDocument::QueueExport).
//
// Coordinates: the pane rectangle and the region's stored rectangle are in
// pixels of the view (the UI context); the export region handed to the
// queue is relative to the pane's top-left corner. The overlay elements are
// children of the window's document, so they are placed relative to it.
//
// Output sizes are padded as the export job pads them (tiles of at most
// 1920 x 1200, sides rounded up to multiples of 8); a padded side above
// 65535 turns the size red and disables OK.
//
// Stored in "windows\export": "resizemaximized", "printunit" ("mm", "cm",
// "in"), "dpi" (72..4800), "resizex", "resizey", "resizew", "resizeh";
// the save dialog starts in the folder of "exportpath" of "md", where
// "$(SlideDir)" is the slide's own folder (file images only).
//
// A slide that denies copying and exporting is refused at SetRegion and at
// OK ("[CopyExportDisabled]" through the document). The document is
// borrowed while the window is open (modal), or until it goes
// (DocumentGoing: Ctrl+W closes a tab even under this window). Main thread
// only.
#include "foundation/qixGeometry.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <cstdint>
#include <functional>
#include <vector>

class qixvImageDocument;

// One entry of the lens list: the magnification shown, whether its row is
// shown, the factor that reaches it and whether it is the current one.
struct qixvExportLens {
  float lens = 0;
  bool shown = false;
  float factor = 0;
  bool current = false;
};

// The nine lens entries for the view's current magnification and the
// largest factor the view can still be enlarged by: the objective steps
// 1.25, 2.5 ... 320 with the current magnification taking its place among
// them; entries above magnification x largest factor are hidden.
std::vector<qixvExportLens> ExportLensList(float magnification, float largestFactor);
// The output size the export job writes for a region of w x h output
// pixels (tiles of at most 1920 x 1200, sides multiples of 8).
qixSize PaddedExportSize(std::int32_t width, std::int32_t height);
// Millimetres per unit ("mm" 1, "cm" 10, "in" 25.4; anything else 1).
double PrintUnitMillimetres(const qixString& unit);

class qixvExport final : public qixvGuiWindow {
 public:
  // The save dialog: (file out, title key, proposed name); false when
  // cancelled. Without one, OK queues nothing.
  using SaveDialog = std::function<bool(qixString& file, const qixString& titleKey, const qixString& proposed)>;
  // Called with true when the window is shown for a document, false when
  // it is hidden (the window set hides and restores its other windows).
  using ShownListener = std::function<void(bool shown)>;

  static constexpr std::int32_t kBorder = 2;
  static constexpr std::int32_t kMinimumSide = 60;
  static constexpr std::int32_t kLargestSide = 65535;

  // Not addressable by name.
  qixvExport(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvExport() override;

  qixString GetName() const override { return "export"; }
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  void Show(int mode, bool store, bool modal) override;
  void Update(qixvRenderDevice& device) override;

  void SetSaveDialog(SaveDialog dialog) { m_dialog = std::move(dialog); }
  void SetShownListener(ShownListener listener) { m_shownListener = std::move(listener); }
  // Opens the window for the document: the pane rectangle (view pixels),
  // the initial region relative to the pane, the view's current
  // magnification and the largest factor. Centred, modal.
  // The document is going (its pane emptied or its tab closed): when it is
  // the window's, the window closes (as Cancel does) and forgets it.
  void DocumentGoing(const qixvImageDocument* document);
  qixvImageDocument* GetExportDocument() const { return m_document; }
  void SetRegion(qixvImageDocument* document, const qixRect& pane, const qixRect& region, float magnification,
                 float largestFactor);

  // The factor as a lens or scale input would set it; leaves print-size
  // mode.
  void SetFactor(float factor);
  // The typed size text as the keys build it, applied with Return.
  void TypeKey(std::int32_t keyIdentifier);
  // The region placed with its top-left corner at the point (view pixels)
  // and the size of the region element; shrink makes it narrower instead
  // of moving it when it sticks out right or below; store keeps it as the
  // stored rectangle.
  void SetRegionRect(qixPoint topLeft, qixSize size, bool shrink, bool store);
  // Whole-pane region (animated) and back.
  void Maximize();
  void Restore();
  // A drag of the element of the id by the pointer's move: a handle's id
  // gives its edges (ends with "leftbound" or "rightbound", holds "top" or
  // "bottom"), any other id moves the whole region. Inner sides stay at
  // least 60 px; a right or bottom edge shrinks at the pane's edge, a
  // moved region stops there. Stored; no longer maximized.
  void DragRegion(const qixString& handleId, qixPoint from, qixPoint to);
  // The print size typed into "printWidth" (width) or "printHeight"; the
  // resolution; the unit.
  void SetPrintSize(float length, bool isWidth);
  void SetDpi(std::int32_t dpi);
  void SetPrintUnit(const qixString& unit);
  // OK: asks for the file and queues the export; then hides.
  void Accept();

  float GetFactor() const { return m_factor; }
  std::int32_t GetDpi() const { return m_dpi; }
  const qixString& GetPrintUnit() const { return m_printUnit; }
  bool IsMaximized() const { return m_maximized; }
  // Whether the window needs further frames: the region glides, or a
  // text changed by the last frame's update is still to be drawn.
  bool IsAnimating() const { return IsVisible() && (m_animation < 8 || m_redrawFrames > 0); }
  // The export region relative to the pane's top-left corner.
  const qixRect& GetExportRegion() const { return m_exportRegion; }
  const qixRect& GetStoredRect() const { return m_storedRect; }
  // The padded output size of the export region at the factor.
  qixSize GetOutputSize() const;
  // The proposed file name for the save dialog.
  qixString ProposedFileName() const;
  const qixString& GetTypedSize() const { return m_typed; }

 private:
  Rocket::Core::Element* Find(const qixString& id) const;
  void UpdateChecks();
  void UpdateSizeText();
  void UpdatePrintFields(const qixSize& output);
  void StartAnimation(const qixRect& target);
  void StepAnimation();
  void PlaceOverlay(const qixRect& region);
  void WriteStoredRect();
  float PrintFieldNumber(const char* id) const;
  void SetPrintField(const char* id, double value);

  qixvImageDocument* m_document = nullptr;
  SaveDialog m_dialog;
  ShownListener m_shownListener;
  bool m_maximized = true;
  qixRect m_storedRect;
  qixRect m_pane;
  // The region element's rectangle in view pixels (border included).
  qixRect m_regionRect;
  qixRect m_exportRegion;
  qixString m_printUnit = "mm";
  float m_aspect = 1;
  qixString m_focusValue;
  std::int32_t m_dpi = 300;
  bool m_printMode = false;
  float m_printLength = 0;
  bool m_printIsWidth = true;
  float m_factor = 1;
  std::int32_t m_animation = 8;
  std::int32_t m_redrawFrames = 0;
  qixRect m_animationStart;
  qixRect m_animationTarget;
  qixPoint m_lastMouse;
  bool m_dragging = false;
  // The element the drag started on: its id gives the dragged edges.
  qixString m_dragElement;
  qixString m_typed;
};
