// The main toolbar's host in a view: the buttons of the view's tools, the
// image document's focal planes and review, the lens button and the
// favourites' buttons and shortcut menu.
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Element.h"
#include "viewer/annotationtools/qixvAnnotationFavourites.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/app/qixvViewToolbarHost.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvToolbar.h"

#include <cmath>

// ---------------------------------------------------------------------------
// The main toolbar's buttons of tools, focus and review

namespace {

// Finds the image document behind any document, or null. A qixvViewSlideDocument also gives null:
// it names itself as the image document but is not a qixvImageDocument. The focus, review and lens
// methods then do nothing or return a default.
qixvImageDocument* AsImageDocument(qixvDocument* document)
{
  return document != nullptr ? dynamic_cast<qixvImageDocument*>(document->GetImageDocument()) : nullptr;
}

}  // namespace

// Without a tool manager the request is dropped before any parameters are allocated, as nobody
// would be there to delete them.
void qixvViewToolbarHost::SetTool(const qixvToolbarToolRequest& request)
{
  qixvToolManager* tools = m_tools.GetTools();
  if (tools == nullptr) return;
  switch (request.tool) {
    // The pointer is set as locked whatever the request says; the other tools take the lock from
    // the request.
    case qixvToolbarToolPointer: tools->SetTool(qixvToolPointerId, nullptr, true); break;
    case qixvToolbarToolAnnotation:
      // The manager deletes the parameters after the switch.
      tools->SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams(request.kind), request.locked);
      break;
    case qixvToolbarToolFavourite:
      tools->SetTool(qixvToolFavouriteId,
                     new qixvToolAnnoationFavouriteConstructParams(nullptr, request.buttonId, request.favourite),
                     request.locked);
      break;
    default: break;
  }
}

// Expects a manager to have a current tool whenever there is one. No tools count as not locked.
bool qixvViewToolbarHost::IsCurrentToolLocked()
{
  qixvToolManager* tools = m_tools.GetTools();
  return tools != nullptr && tools->GetCurrentTool()->sticky;
}

// 0 is also the answer without an image document, so it does not prove that there is one.
std::int32_t qixvViewToolbarHost::GetFocusPlane(qixvDocument* imageDocument)
{
  qixvImageDocument* image = AsImageDocument(imageDocument);
  return image != nullptr ? image->GetRenderSettings().GetZIndex() : 0;
}

void qixvViewToolbarHost::StepFocus(qixvDocument* imageDocument, std::int32_t delta)
{
  if (qixvImageDocument* image = AsImageDocument(imageDocument)) image->Input().StepFocus(delta);
}

void qixvViewToolbarHost::FocusAtPoint(qixvDocument* imageDocument)
{
  qixvImageDocument* image = AsImageDocument(imageDocument);
  if (image == nullptr) return;
  // The position is fractional and the focus search takes whole pixels. Rounding goes to the
  // nearest, halves away from zero: 120.5 becomes 121 and -120.5 becomes -121, where a plain cast
  // would cut towards zero.
  const qixPosition& position = image->GetViewPosition();
  image->Input().FocusAtPoint({static_cast<std::int32_t>(std::lround(position.x)),
                       static_cast<std::int32_t>(std::lround(position.y))});
}

// The plane is ignored because the focus widget is given the document itself. The document is
// passed on even when it is null, unlike in the neighbouring methods.
void qixvViewToolbarHost::UpdateFocusText(qixvDocument* imageDocument, std::int32_t /*plane*/,
                                          Rocket::Core::Element* text)
{
  if (text != nullptr) m_focusText.UpdateFocusText(text, AsImageDocument(imageDocument));
}

void qixvViewToolbarHost::OpenReviewSettings(qixvDocument* imageDocument, bool startAtOnce)
{
  if (qixvImageDocument* image = AsImageDocument(imageDocument)) image->Review().OpenReviewSettings(nullptr, startAtOnce);
}

// ---------------------------------------------------------------------------
// The lens button

namespace {

// Null when the document has no services, so the lens widget may be made without languages.
const qixLanguageManager* LanguagesOf(qixvImageDocument& document)
{
  return document.GetServices() != nullptr ? document.GetServices()->GetLanguageManager() : nullptr;
}

// The lens list as a menu of its own (the widget's without the hide
// entries).
class LensMenu final : public qixvMenu {
 public:
  LensMenu(qixvMenuListener* listener, std::vector<qixvMenuItem> items) : qixvMenu(listener), m_items(std::move(items))
  {
  }
  void BuildItems() override
  {
    // ShowLensMenu calls this on every opening, and the entries must be set only once.
    if (m_built) return;
    SetItems(m_items, false, false);
    m_built = true;
  }

 private:
  std::vector<qixvMenuItem> m_items;
  bool m_built = false;
};

}  // namespace

void qixvViewToolbarHost::UpdateLensText(qixvDocument* imageDocument, Rocket::Core::Element* text,
                                         Rocket::Core::Element*)
{
  qixvImageDocument* image = AsImageDocument(imageDocument);
  if (image == nullptr) return;
  // Made on first use, here or in ShowLensMenu, and then kept for later documents. It therefore
  // stays with the language manager of the first one; only the navigator changes from call to
  // call.
  if (!m_lens) m_lens = std::make_unique<qixvLensWidgetBase>(LanguagesOf(*image));
  m_lens->UpdateLensText(text, nullptr, &image->GetNavigator());
}

// Opens one menu shared by all image documents. It is created at the first opening, which needs a
// UI context, and is then brought up to date from the given document's navigator before it is
// shown.
void qixvViewToolbarHost::ShowLensMenu(qixvDocument* imageDocument, std::int32_t x, std::int32_t y)
{
  qixvImageDocument* image = AsImageDocument(imageDocument);
  if (image == nullptr || m_surface.context == nullptr) return;
  if (!m_lens) m_lens = std::make_unique<qixvLensWidgetBase>(LanguagesOf(*image));
  if (!m_lensMenu) {
    // Held locally until CreateAsRoot succeeds. After a failure m_lensMenu is still empty, so the
    // next opening tries again instead of showing a half-made menu. The toolbar is the listener
    // and hears the choice.
    auto menu = std::make_unique<LensMenu>(m_tools.GetToolbar(), m_lens->GetLensMenuItems());
    try {
      menu->CreateAsRoot(m_surface.context);
    } catch (const qixException& e) {
      LogFormat("Lens menu not made: %s", e.what());
      return;
    }
    m_lensMenu = std::move(menu);
  }
  m_lensMenu->BuildItems();
  m_lens->UpdateLensText(nullptr, nullptr, &image->GetNavigator());
  // The menu outlives a change of document, so its state must be renewed on each opening, after
  // the entries exist.
  m_lens->UpdateLensMenu(*m_lensMenu, &image->GetNavigator());
  m_lensMenu->Show(x, y, qixvMenuHandle::kModal);
}

// Needs no lens widget, since the zoom is a static function working on the navigator alone.
void qixvViewToolbarHost::ApplyLensItem(qixvDocument* imageDocument, const qixString& itemId)
{
  if (qixvImageDocument* image = AsImageDocument(imageDocument))
    qixvLensWidgetBase::ZoomToLensItem(itemId, &image->GetNavigator());
}

// ---------------------------------------------------------------------------
// The favourites

std::vector<qixvToolbarFavourite> qixvViewToolbarHost::GetFavourites()
{
  std::vector<qixvToolbarFavourite> list;
  const qixvAnnotationFavouritesManager* favourites = m_tools.GetFavourites();
  // Without a favourites manager the toolbar gets an empty list.
  if (favourites == nullptr) return list;
  for (std::size_t p = 0; p < favourites->GetCount(); ++p) {
    const qixvAnnotationFavourite* favourite = favourites->GetFavourite(p);
    // Pairs the id with the favourite's element printed as XML, in the manager's order.
    list.push_back({favourite->id, PrintXmlNode(favourite->GetElement())});
  }
  return list;
}

void qixvViewToolbarHost::ShowFavouriteShortcutMenu(std::int32_t x, std::int32_t y)
{
  m_tools.ShowFavouriteShortcutMenu(x, y);
}

void qixvViewToolbarHost::OnFavouriteShortcutItem(const qixString& itemId) { m_tools.OnFavouriteShortcutItem(itemId); }
