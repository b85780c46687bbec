// The pointer tool's context menus and the command words they report.
//
// Which menu opens: the annotation under the point (its title tag or its
// outline, as the image document answers) gets the annotation menu; an
// empty spot the annotate menu, prepared from the clipboard, the slide's
// rights, its server connection, the annotation list and the grid; a
// hovered synchronisation point the sync-point menu. The menus appear at
// the pane point moved by the pane's place in the window.
//
// Command words are compared exactly, except the favourites' prefixes
// "annosubmenu" and "setfaveshortcut", which are compared without case.
// Every command acts on the active image document and does nothing without
// one; the context state is cleared after each. In a conference (the
// document's navigator follows a conference client) the menus offer
// resynchronising, forcing the others to follow (the host) and sharing an
// annotation, and those words reach the client.
#include "annotations/qixBitmapAnnotation.h"
#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixStringHelpers.h"
#include "image/qixMetadataKeys.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvAnnotateMenu.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/annotationtools/qixvAnnotationMenu.h"
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvDocumentReview.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageGrid.h"
#include "viewer/documents/qixvLocalSynchroniser.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvViewMenus.h"
#include "viewer/documents/qixvConferenceClient.h"

namespace {

// The conference client the document's view follows, or null.
qixvConferenceClient* ConferenceOf(qixvImageDocument& document)
{
  return dynamic_cast<qixvConferenceClient*>(NavigatorOf(document).GetSynchroniser());
}

}  // namespace
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeImage.h"

#include "rocket/Core/Element.h"

namespace {

constexpr const char* kClipboardTarget = "|clipboard|";

qixSettingsManager* SettingsOf(qixvImageDocument& document)
{
  qixvDocumentServices* services = AsDocument(document).GetServices();
  return services != nullptr ? services->GetSettingsManager() : nullptr;
}

// Writes a setting; an id the program does not know changes nothing.
void WriteSetting(qixvImageDocument& document, int id, const qixVariant& value)
{
  qixSettingsManager* settings = SettingsOf(document);
  if (settings == nullptr)
    return;
  try {
    settings->SetSetting(id, value);
  } catch (const qixException&) {
  }
}

bool SignInNeeded(qixImage* image)
{
  const auto* served = dynamic_cast<const qixServeImage*>(image);
  return served != nullptr && served->GetConnection() != nullptr && served->GetConnection()->IsSignInNeeded();
}

bool HasMetaImage(qixImage* image, const qixMetadataKey& key)
{
  if (image == nullptr)
    return false;
  try {
    return image->GetMetaImage(key) != nullptr;
  } catch (const qixException&) {
    return false;
  }
}

}  // namespace

// The three menus, their listener (forwarding to the tool) and the state
// the annotation menu acts on, which it watches so that a state destroyed
// while the menu is open is not used.
struct qixvToolPointer::ContextMenus final : public qixvMenuListener, public qixvStateWatcher {
  ContextMenus(qixvToolPointer& owner, qixvAnnotationFavouritesManager* favourites)
      : tool(owner), annotate(this, favourites), annotation(this), syncPoint(this)
  {
  }
  ~ContextMenus() override { SetState(nullptr); }
  ContextMenus(const ContextMenus&) = delete;
  ContextMenus& operator=(const ContextMenus&) = delete;

  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override
  {
    tool.OnMenuItem(menu, id, button, target, current);
  }
  void OnMenuClosed() override { tool.OnMenuClosed(); }
  void OnStateDestroyed(qixvState* destroyed) override
  {
    if (destroyed == state)
      state = nullptr;
  }

  void SetState(qixvState* next)
  {
    if (state == next)
      return;
    if (state != nullptr)
      state->RemoveWatcher(this);
    state = next;
    if (state != nullptr)
      state->AddWatcher(this);
  }

  // Creates the three root menus once the context exists.
  bool Attach(Rocket::Core::Context* context)
  {
    if (!attached && context != nullptr) {
      annotate.CreateAsRoot(context);
      annotation.CreateAsRoot(context);
      syncPoint.CreateAsRoot(context);
      attached = true;
    }
    return attached;
  }

  qixvToolPointer& tool;
  qixvState* state = nullptr;
  bool attached = false;
  qixvAnnotateMenu annotate;
  qixvAnnotationMenu annotation;
  qixvSyncPointMenu syncPoint;
};

void qixvToolPointer::ContextMenusDeleter::operator()(ContextMenus* menus) const
{
  delete menus;
}

qixvToolPointer::ContextMenus& qixvToolPointer::Menus()
{
  if (!m_menus)
    m_menus.reset(new ContextMenus(*this, Favourites()));
  // Made in the view's UI context as soon as there is one.
  m_menus->Attach(GetManager().uiContext);
  return *m_menus;
}

qixvAnnotateMenu& qixvToolPointer::GetAnnotateMenu()
{
  return Menus().annotate;
}

qixvAnnotationMenu& qixvToolPointer::GetAnnotationMenu()
{
  return Menus().annotation;
}

qixvSyncPointMenu& qixvToolPointer::GetSyncPointMenu()
{
  return Menus().syncPoint;
}

void qixvToolPointer::SetContextState(qixvState* state)
{
  Menus().SetState(state);
}

qixvState* qixvToolPointer::GetContextState() const
{
  return m_menus ? m_menus->state : nullptr;
}

void qixvToolPointer::OnMenuClosed()
{
  SetContextState(nullptr);
}

// ---------------------------------------------------------------- opening

void qixvToolPointer::PrepareAnnotateMenu(qixvImageDocument& document, const qixPointF& imagePoint)
{
  qixvAnnotateMenu& menu = GetAnnotateMenu();
  qixImage* image = AsDocument(document).GetImage(false);
  menu.pasteOffered = IsAnnotationClipboardText(GetClipboardText());
  menu.signInOffered = SignInNeeded(image);
  qixvConferenceClient* conference = ConferenceOf(document);
  const bool host = conference != nullptr && conference->IsHost();
  const bool forced = conference != nullptr && conference->IsForcedSync();
  menu.resyncOffered = conference != nullptr && conference->CanResync();
  menu.forceSyncOffered = host && !forced;
  menu.unforceSyncOffered = host && forced;
  bool any = false;
  bool nonCount = false;
  for (const std::unique_ptr<qixvState>& state : AnnotationsOf(document).GetAnnotations()) {
    const qixvAnnotation* annotation = state ? state->GetViewerAnnotation() : nullptr;
    if (annotation == nullptr)
      continue;
    any = true;
    if (dynamic_cast<const qixCountAnnotation*>(annotation) == nullptr)
      nonCount = true;
  }
  menu.hasAnnotations = any;
  menu.copyAllowed = !DeniesCopyAndExport(image);
  if (qixSettingsManager* settings = SettingsOf(document)) {
    try {
      menu.GetShowHideMenu().SetState(&AsDocument(document), *settings);
    } catch (const qixException&) {
      // a setting the program does not know: the sub-menu keeps its state
    }
  }
  qixvExportSubMenu& exports = menu.GetExportMenu();
  exports.hasAnnotations = any;
  exports.hasNonCountAnnotations = nonCount;
  exports.exportAllowed = menu.copyAllowed;
  exports.hasLabelImage = HasMetaImage(image, qixImageKeys::LabelImage);
  exports.hasSlideImage = HasMetaImage(image, qixImageKeys::SlideImage);
  qixvImageGrid& grid = GridOf(document);
  menu.imageGrid = &grid;
  menu.gridCellName = grid.GetCellName(imagePoint.x, imagePoint.y);
}

void qixvToolPointer::OpenContextMenu(const qixPoint& panePoint, const qixPointF& imagePoint)
{
  if (openContextMenu) {
    openContextMenu(panePoint, imagePoint);
    return;
  }
  qixvToolManager& manager = GetManager();
  if (manager.GetCurrentState() != nullptr)
    EndAnnotationEdit();
  auto* document = ToImageDocument(manager.GetImageDocument(false));
  if (document == nullptr)
    return;
  ContextMenus& menus = Menus();
  const bool shown = menus.attached;
  qixPoint screen = panePoint;
  if (const qixvNavigator* navigator = AsDocument(*document).GetPosition()) {
    screen.x += navigator->GetViewRect().left;
    screen.y += navigator->GetViewRect().top;
  }
  menus.SetState(AnnotationsOf(*document).GetAnnotationAt(imagePoint, panePoint));
  if (menus.state != nullptr) {
    qixvAnnotationMenuConference rights;
    qixvConferenceClient* conference = ConferenceOf(*document);
    if (conference != nullptr) {
      const std::lock_guard<std::recursive_mutex> guard(conference->streamLock);
      rights.canControl = conference->canControl;
      rights.forcedSync = conference->forcedSync;
      for (const auto& [id, owner] : conference->annotationOwners) rights.sharedIdentifiers.insert(id);
    }
    menus.annotation.ShowForAnnotation(screen.x, screen.y, 0, *menus.state, conference != nullptr ? &rights : nullptr);
    return;
  }
  if (GetHoveredSyncPoint() < 0) {
    PrepareAnnotateMenu(*document, imagePoint);
    if (shown)
      menus.annotate.Show(screen.x, screen.y, qixvMenuHandle::kModal);
    return;
  }
  if (shown)
    menus.syncPoint.Show(screen.x, screen.y, qixvMenuHandle::kModal);
}

// ---------------------------------------------------------------- commands

void qixvToolPointer::OnMenuItem(qixvMenu* menu, const qixString& word, std::int32_t button,
                                 Rocket::Core::Element* target, Rocket::Core::Element*)
{
  if (auto* document = ToImageDocument(GetManager().GetImageDocument(false)))
    RunMenuCommand(*document, menu, word, button, target);
  SetContextState(nullptr);
}

void qixvToolPointer::RunMenuCommand(qixvImageDocument& document, qixvMenu* menu, const qixString& word,
                                     std::int32_t button, Rocket::Core::Element* target)
{
  qixvToolManager& manager = GetManager();
  qixvState* state = GetContextState();

  // Show and hide: "annotation", "map", "scalebar", "magnifier",
  // "syncpoints", "widgets", "grid" as true/false, "imagetitle" and
  // "label" as 1/2.
  const qixvShowHideChoice choice = ShowHideChoice(word);
  if (choice.setting >= 0) {
    WriteSetting(document, choice.setting, choice.value);
    if (word == "hideannotation" && manager.GetCurrentState() != nullptr)
      EndAnnotationEdit();
    return;
  }
  if (word == "resetsyncpoints") {
    qixvNavigator* navigator = AsDocument(document).GetPosition();
    auto* synchroniser =
        navigator != nullptr ? dynamic_cast<qixvLocalSynchroniser*>(navigator->GetSynchroniser()) : nullptr;
    if (synchroniser == nullptr)
      return;
    synchroniser->ResetSyncPoints();
    navigator->MoveTo({0.0f, 0.0f}, navigator->ImageFitScale(), 0.0f, 30);
    if (!navigator->IsLocked())
      navigator->RotateTo(0.0f, 1, 0);
    return;
  }
  for (const char* kind : {"pointer", "freehand", "freehandline", "circle", "rectangle", "ruler", "pin"}) {
    if (word == kind) {
      manager.SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams(word), false);
      return;
    }
  }
  if (word == "deleteall") {
    AnnotationsOf(document).ConfirmDeleteAllAnnotations();
  } else if (word == "exportannotations") {
    ExportsOf(document).ExportAnnotations();
  } else if (word == "exportreport") {
    if (menuWindows.exportReport)
      menuWindows.exportReport(document);
  } else if (word == "exportlabel") {
    ExportsOf(document).ExportLabel(nullptr);
  } else if (word == "exportslideimage") {
    ExportsOf(document).ExportSlideImage(nullptr);
  } else if (word == "paste") {
    AnnotationsOf(document).PasteAnnotation("");
  } else if (word == "menusignin") {
    if (dynamic_cast<qixServeImage*>(AsDocument(document).GetImage(false)) != nullptr && menuWindows.signIn)
      menuWindows.signIn(document);
  } else if (word == "annobydim") {
    if (menuWindows.annotationSize)
      menuWindows.annotationSize();
  } else if (word == "gotoannotation") {
    if (state != nullptr)
      AnnotationsOf(document).GoToAnnotation(state);
  } else if (word == "editannotation") {
    if (state == nullptr)
      return;
    if (menuWindows.annotationDetails)
      menuWindows.annotationDetails(document, *state);
    const qixAnnotation* annotation = state->GetAnnotation();
    if (annotation != nullptr && annotation->IsEditable())
      manager.SetTool(qixvToolAnnotationEditId, new qixvToolAnnotationEditConstructParams(&AsDocument(document), state), false);
  } else if (word == "moveannotation") {
    if (state != nullptr)
      AnnotationsOf(document).MoveAnnotation(state, GetAnnotationMenu().GetSource() == 1);
  } else if (word == "copyannotation" || word == "cutannotation") {
    if (state == nullptr)
      return;
    const qixvNavigator* navigator = AsDocument(document).GetPosition();
    SetClipboardText(state->ToXml(navigator != nullptr ? navigator->GetPosition().angle : 0.0f));
    if (word == "cutannotation")
      AnnotationsOf(document).DeleteAnnotation(state, false);
  } else if (word == "shareannotation") {
    if (qixvConferenceClient* conference = ConferenceOf(document); conference != nullptr && state != nullptr)
      conference->ShareAnnotation(*state);
  } else if (word == "exporthistogram" || word == "exportline") {
    if (state != nullptr)
      ExportsOf(document).ExportGraphCsv(state);
  } else if (word == "deleteannotation") {
    if (state != nullptr)
      AnnotationsOf(document).DeleteAnnotation(state, false);
  } else if (word == "saveannotation") {
    if (state != nullptr)
      SaveFavourite(*state);
  } else if (word == "review") {
    ReviewOf(document).OpenReviewSettings(state != nullptr ? state->GetAnnotation() : nullptr, button == 1);
  } else if (word.size() >= 11 && StartsWithNoCase(word, "annosubmenu")) {
    if (target != nullptr && target->IsClassSet("menuremove")) {
      RemoveFavourite(word);
      GetAnnotateMenu().Close();
    } else {
      WriteSetting(document, qixvViewSetting::kAnnotations, qixVariant(true));
      ActivateFavourite(word);
    }
  } else if (word.size() >= 15 && StartsWithNoCase(word, "setfaveshortcut")) {
    SetFavouriteShortcut(menu, word);
  } else if (word == "copy") {
    ExportsOf(document).ExportImage(kClipboardTarget, false);
  } else if (word == "exportimage") {
    ExportsOf(document).ExportImage("", false);
  } else if (word == "copycell" || word == "exportcell") {
    // The cell under the pointer when the menu opened.
    GridOf(document).currentCellName = GetAnnotateMenu().gridCellName;
    ExportsOf(document).ExportImage(word == "copycell" ? kClipboardTarget : "", true);
  } else if (word == "scan") {
    ReviewOf(document).StartReviewPlayback();
  } else if (word == "resync" || word == "forcesync" || word == "disableforcesync") {
    qixvConferenceClient* conference = ConferenceOf(document);
    if (conference == nullptr) return;
    if (word == "resync")
      conference->Resync();
    else if (conference->IsHost())
      // Only the host forces the others to follow or lets them go; a
      // participant's own switch would lock or free its own view.
      conference->SetForcedSync(word == "forcesync");
  }
}

// ---------------------------------------------------------------- favourites
// The view's favourites (set by the view, else found through the tool
// manager). Saving goes through the view's hook, since the name box is the
// view's.

qixvAnnotationFavouritesManager* qixvToolPointer::Favourites()
{
  return favourites != nullptr ? favourites : qixvAnnotationFavouritesManager::Of(&GetManager());
}

void qixvToolPointer::SaveFavourite(qixvState& state)
{
  if (menuWindows.saveFavourite)
    menuWindows.saveFavourite(state);
}

void qixvToolPointer::RemoveFavourite(const qixString& word)
{
  if (qixvAnnotationFavouritesManager* f = Favourites()) f->Remove(word);
}

void qixvToolPointer::ActivateFavourite(const qixString& word)
{
  if (qixvAnnotationFavouritesManager* f = Favourites()) f->Activate(word);
}

void qixvToolPointer::SetFavouriteShortcut(qixvMenu* menu, const qixString& word)
{
  qixvAnnotationFavouritesManager* f = Favourites();
  if (f == nullptr) return;
  if (auto* slots = dynamic_cast<qixvFaveAnnoSubMenu*>(menu)) f->SetShortcut(slots->GetSlotId(), f->GetFavouriteId(word));
}
