#pragma once
// qixvAnnotationListToolbar: the strip in the annotation list's "head":
// show or hide every annotation of the view ("showannotation", its icon
// following setting 72 wherever that changes), delete every annotation of
// the active slide ("deleteall", asked first), export the annotations
// ("export") and open the report dialog ("report"). The last three are
// enabled while the list shows a slide and the active slide holds at
// least one annotation.
//
// Main thread only; a member of its list, which must outlive it.
#include "foundation/qixSettingsManager.h"
#include "viewer/gui/qixvWindowToolbar.h"

class qixvAnnotationList;

class qixvAnnotationListToolbar final : public qixvWindowToolbar, public qixSettingsChangeListener {
 public:
  // Setting 72 is heard through the settings manager (may be null).
  qixvAnnotationListToolbar(qixvUiView* view, qixSettingsManager* settings, qixvAnnotationList& list);

  // The strip in the parent with its four buttons.
  void Create(Rocket::Core::Element* parent) override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  void UpdateButtons() override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

 private:
  qixvAnnotationList& m_list;
};
