/*
 * Decides which entries of an annotation's context menu show, in two steps. SetAnnotation reduces
 * the annotation state and the conference rights to the public flags, and BuildItems turns those
 * flags into entry visibility. BuildItems looks at nothing but the flags, so they have to be set
 * before the menu shows; ShowForAnnotation keeps that order.
 */
#include "viewer/annotationtools/qixvAnnotationMenu.h"

#include "annotations/qixAnnotationState.h"
#include "annotations/qixBitmapAnnotation.h"

namespace {

constexpr int kAreaMeasurement = 2;

}  // namespace

void qixvAnnotationMenu::SetAnnotation(std::int32_t source, const qixAnnotationState& state,
                                       const qixvAnnotationMenuConference* conference)
{
  m_source = source;
  state.GetGraphAvailability(histogram, lineProfile);
  const qixAnnotation* annotation = state.GetAnnotation();
  counter = dynamic_cast<const qixCountAnnotation*>(annotation) != nullptr;
  // Outside a conference the user has full rights. A participant without control cannot edit, and
  // can go to the annotation only while following is not forced.
  if (conference == nullptr || conference->canControl) {
    mayEdit = true;
    mayGoTo = true;
  } else {
    mayEdit = false;
    mayGoTo = !conference->forcedSync;
  }
  // Reads mayEdit, so it has to stay below the branch above. With control and an identifier
  // already in the shared set, count is 1 and the entry stays hidden.
  shareable = conference != nullptr && mayEdit && conference->sharedIdentifiers.count(state.GetIdentifier()) == 0;
  hasArea = annotation != nullptr && !annotation->FormatMeasurement(kAreaMeasurement).empty();
}

void qixvAnnotationMenu::ShowForAnnotation(std::int32_t x, std::int32_t y, std::int32_t source,
                                           const qixAnnotationState& state,
                                           const qixvAnnotationMenuConference* conference)
{
  SetAnnotation(source, state, conference);
  // The flags are up to date even when the menu has no element yet and nothing is shown.
  if (GetMenuElement() != nullptr)
    Show(x, y, kModal);
}

void qixvAnnotationMenu::BuildItems()
{
  // The ids given here are the keys for the visibility calls below, so a renamed entry needs both
  // places changed.
  if (!m_built) {
    SetItems({MakeItem("gotoannotation", "goToAnno", "[AnnotationGoto]", "", ""),
              MakeItem("editannotation", "editAnno", "[AnnotationEdit]", "", ""),
              MakeItem("moveannotation", "move", "[AnnotationMove]", "", ""),
              MakeDivider("godiv"),
              MakeItem("shareannotation", "conference", "[AnnotationAddToConference]", "", ""),
              MakeDivider("shareannotationdivider"),
              MakeItem("saveannotation", "favouriteAnno", "[AnnotationSave]", "", ""),
              MakeDivider("sdiv"),
              MakeItem("cutannotation", "cut", "[AnnotationCut]", "", ""),
              MakeItem("copyannotation", "copy", "[AnnotationCopy]", "", ""),
              MakeItem("exporthistogram", "export", "[ExportHistogram]", "", ""),
              MakeItem("exportline", "export", "[ExportLineProfile]", "", ""),
              MakeDivider("reviewdiv"),
              MakeItem("review", "review", "[Review]", "", ""),
              MakeDivider("deldiv"),
              MakeItem("deleteannotation", "delete", "[AnnotationDelete]", "", "")},
             false, false);
    m_built = true;
  }
  SetItemVisible("gotoannotation", mayEdit || mayGoTo);
  SetItemVisible("godiv", mayEdit || mayGoTo);
  // Each divider follows the entries it separates, so that hidden entries leave no stray line
  // behind.
  for (const char* id : {"editannotation", "moveannotation", "cutannotation", "deleteannotation", "deldiv"})
    SetItemVisible(id, mayEdit);
  SetItemVisible("copyannotation", true);
  SetItemVisible("shareannotation", shareable && mayEdit);
  SetItemVisible("shareannotationdivider", shareable && mayEdit);
  SetItemVisible("saveannotation", !counter);
  SetItemVisible("sdiv", !counter);
  SetItemVisible("exporthistogram", histogram);
  SetItemVisible("exportline", lineProfile);
  SetItemVisible("review", hasArea);
  SetItemVisible("reviewdiv", hasArea);
}
