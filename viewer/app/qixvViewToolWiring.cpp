// Where the view's tools meet the rest of the view: the main toolbar hears
// of every tool switch (its button of the tool marked, "itemLocked" while
// the tool stays after use), the tools hear which document is active, and
// the window shows the current tool's cursor while the tool has one of its
// own and the pointer is over a document. The image documents reach the
// tools themselves, through the tool manager as their tool host.
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixUnits.h"
#include "image/qixZStackImage.h"
#include "rocket/Core/Element.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/app/qixvView.h"
#include "viewer/app/qixvViewToolbarHost.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/windows/qixvAnnotationDetails.h"
#include "viewer/windows/qixvAnnotationSizeWindow.h"

#include <cmath>

namespace {

// Marks the toolbar's button of the tool now current.
class ToolbarToolListener final : public qixvToolChangeListener {
 public:
  explicit ToolbarToolListener(qixvView& view) : m_view(view) {}
  void OnToolChanged(qixvTool* current, qixvTool* /*previous*/) override
  {
    if (current == nullptr) return;
    if (qixvToolbar* toolbar = m_view.GetToolbar()) toolbar->OnToolChanged(current->name, current->sticky);
  }

 private:
  qixvView& m_view;
};

}  // namespace

void qixvView::WireTools()
{
  if (!m_tools) return;
  if (!m_toolListener) m_toolListener = std::make_unique<ToolbarToolListener>(*this);
  m_tools->AddListener(m_toolListener.get());
  if (auto* pointer = dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId))) {
    pointer->menuWindows.annotationDetails = [this](qixvImageDocument& document, qixvState& state) {
      if (auto* details = dynamic_cast<qixvAnnotationDetails*>(m_windows.Find("annotationdetails")))
        details->Open(document, &state, false, true);
    };
    pointer->menuWindows.exportReport = [this](qixvImageDocument& document) {
      if (auto* report = dynamic_cast<qixvExportReport*>(m_windows.Find("exportreport"))) report->Open(document);
    };
    pointer->menuWindows.annotationSize = [this] {
      if (qixvAnnotationSizeWindow* size = m_windows.GetAnnotationSizeWindow()) size->Open();
    };
  }
  WireSignIn();
  WireBrowserNeighbours();
  if (auto* drawing = dynamic_cast<qixvToolAnnotation*>(m_tools->GetTool(qixvToolAnnotationId))) {
    drawing->showTip = [this](int tip) {
      if (qixvTip* tips = m_windows.GetTipWindow()) tips->ShowTip(tip);
      // Return and Ctrl+Z finish or undo the freehand drawn click by click.
      if (tip >= 2) FocusActivePane();
    };
    drawing->selectedColour = [this] {
      auto* details = dynamic_cast<qixvAnnotationDetails*>(m_windows.Find("annotationdetails"));
      return details != nullptr ? details->GetSelectedColour() : qixColor("black");
    };
    drawing->cancelDetailsEdit = [this] {
      if (auto* details = dynamic_cast<qixvAnnotationDetails*>(m_windows.Find("annotationdetails")))
        details->CancelEdit(true);
    };
    drawing->isTipEnabled = [this](int tip) {
      const qixvTip* tips = m_windows.GetTipWindow();
      if (tips == nullptr) return false;
      const auto hint = tips->GetHints().find(tip);
      return hint != tips->GetHints().end() && hint->second.enabled;
    };
  }
}

void qixvView::UpdateTools()
{
  if (!m_tools) return;
  qixvDocument* active = GetActiveDocument();
  if (m_tools->GetActiveDocument() != active) m_tools->SetActiveDocument(active);
  const std::int32_t cursor = GetEffectiveCursor();
  if (cursor != m_shownCursor && m_window != nullptr) {
    m_window->SetCursor(cursor);
    m_shownCursor = cursor;
  }
}

std::int32_t qixvView::GetEffectiveCursor() const
{
  if (m_tools && m_tools->GetPointerDocument() != nullptr) {
    const qixvTool* tool = m_tools->GetCurrentTool();
    if (tool != nullptr && tool->OverridesCursor()) return tool->GetCursor();
  }
  return m_cursorId;
}

void qixvView::OnGestureZoom(const qixPoint& point, std::int32_t distance, bool begin)
{
  if (m_tools && distance > 0) m_tools->GetCurrentTool()->OnGestureZoom(point, static_cast<std::uint32_t>(distance), begin);
}

void qixvView::OnGestureRotate(const qixPoint& point, double degrees)
{
  if (m_tools) m_tools->GetCurrentTool()->OnGestureRotate(point, static_cast<float>(degrees));
}

// ---------------------------------------------------------------------------
// The main toolbar's buttons of tools, focus and review

namespace {

qixvImageDocument* AsImageDocument(qixvDocument* document)
{
  return document != nullptr ? dynamic_cast<qixvImageDocument*>(document->GetImageDocument()) : nullptr;
}

}  // namespace

void qixvViewToolbarHost::SetTool(const qixvToolbarToolRequest& request)
{
  qixvToolManager* tools = m_view.GetTools();
  if (tools == nullptr) return;
  switch (request.tool) {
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

bool qixvViewToolbarHost::IsCurrentToolLocked()
{
  qixvToolManager* tools = m_view.GetTools();
  return tools != nullptr && tools->GetCurrentTool()->sticky;
}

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
  const qixPosition& position = image->GetViewPosition();
  image->Input().FocusAtPoint({static_cast<std::int32_t>(std::lround(position.x)),
                       static_cast<std::int32_t>(std::lround(position.y))});
}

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
  if (!m_lens) m_lens = std::make_unique<qixvLensWidgetBase>(LanguagesOf(*image));
  m_lens->UpdateLensText(text, nullptr, &image->GetNavigator());
}

void qixvViewToolbarHost::ShowLensMenu(qixvDocument* imageDocument, std::int32_t x, std::int32_t y)
{
  qixvImageDocument* image = AsImageDocument(imageDocument);
  if (image == nullptr || m_view.GetContext() == nullptr) return;
  if (!m_lens) m_lens = std::make_unique<qixvLensWidgetBase>(LanguagesOf(*image));
  if (!m_lensMenu) {
    auto menu = std::make_unique<LensMenu>(m_view.GetToolbar(), m_lens->GetLensMenuItems());
    try {
      menu->CreateAsRoot(m_view.GetContext());
    } catch (const qixException& e) {
      LogFormat("Lens menu not made: %s", e.what());
      return;
    }
    m_lensMenu = std::move(menu);
  }
  m_lensMenu->BuildItems();
  m_lens->UpdateLensText(nullptr, nullptr, &image->GetNavigator());
  m_lens->UpdateLensMenu(*m_lensMenu, &image->GetNavigator());
  m_lensMenu->Show(x, y, qixvMenuHandle::kModal);
}

void qixvViewToolbarHost::ApplyLensItem(qixvDocument* imageDocument, const qixString& itemId)
{
  if (qixvImageDocument* image = AsImageDocument(imageDocument))
    qixvLensWidgetBase::ZoomToLensItem(itemId, &image->GetNavigator());
}
