#pragma once
// qixvWidgetSet: the column of on-view widgets of one image document. It
// creates the six widgets once, in this order: lens, history, focus,
// joystick, view, grid, stacks the shown ones from 4 dp below the top of
// the pane, 4 dp from its right edge and 5 dp apart, and slides a widget in
// or out over eight frames as setting 53 (all widgets), its own setting and
// its availability change. The focus widget shows only for slides with at
// least two focal planes.
//
// Update makes the widgets one a frame, in that order; a widget made later
// starts where it would be had it come with the first, so from the sixth
// frame on the column is as if all had been made at once.
//
// The image document owns the set (through qixvDocumentWidgetColumn) and
// calls Update once per frame. Main thread only.
#include "foundation/qixLanguageManager.h"
#include "viewer/documents/qixvDocumentOverlays.h"
#include "viewer/gui/qixvWidget.h"

#include <array>
#include <memory>

class qixvGridWidget;
class qixvImageDocument;

class qixvWidgetSet final : public qixvDocumentWidgetColumn {
 public:
  enum Index { kLens, kHistory, kFocus, kJoystick, kView, kGrid, kCount };

  // Settings and languages are borrowed (either may be null).
  qixvWidgetSet(qixvImageDocument& document, qixSettingsManager* settings, const qixLanguageManager* languages);
  // Deletes the widgets in creation order.
  ~qixvWidgetSet() override;

  // Notes, once and for good, that the document's image has at least two
  // focal planes.
  void SetDocument(qixvImageDocument& document);
  // The widgets not yet made into the view element, at once.
  void CreateWidgets(Rocket::Core::Element* view);

  // qixvDocumentWidgetColumn
  bool Update(Rocket::Core::Element* view, bool active) override;
  bool IsHovered() const override;
  void CommitGridInputs() override;
  qixSize GetTotalSize() override;
  bool IsAnimating() const override { return m_animating; }

  // Null before the widget is made.
  qixvWidget* GetWidget(Index index) const { return m_widgets[index].get(); }
  bool IsMultiPlane() const { return m_multiPlane; }

 private:
  std::unique_ptr<qixvWidget> MakeWidget(Index index);
  // The next widget into the view element; false when all are made.
  bool CreateNextWidget(Rocket::Core::Element* view);
  bool IsToBeShown(qixvWidget& widget);
  bool ShowWidgets() const;

  std::array<std::unique_ptr<qixvWidget>, kCount> m_widgets;
  qixvImageDocument* m_document;
  std::int32_t m_created = 0;
  // Updates since the first widget was made.
  std::int32_t m_framesSinceFirst = 0;
  bool m_multiPlane = false;
  bool m_animating = false;
  qixSettingsManager* m_settings;
  const qixLanguageManager* m_languages;
};
