/*
 * Answers what a tab asks of its view by passing each call to the sibling that owns the matter:
 * the tab set, tools, windows, opening service, capture controller or application. The host has no
 * state besides these borrowed links, and it checks toolbar, strip, browser and panels for null at
 * each use, since they may not exist. The main piece of logic is DocumentRemoved, which makes the
 * holders of a departing document let go before the application hears of it. While the tab set is
 * closing, changes and notices of documents no longer reach the application through
 * SetApplicationDocument and NotifyDocument.
 */
#include "viewer/app/qixvTabHost.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCaptureController.h"
#include "viewer/app/qixvOpeningService.h"
#include "viewer/app/qixvTabSet.h"
#include "viewer/app/qixvToolSet.h"
#include "viewer/app/qixvViewSurface.h"
#include "viewer/app/qixvViewWindowSet.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMapDocument.h"
#include "viewer/export/qixvExport.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/gui/qixvReviewSettings.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvToolbar.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/tools/qixvViewGraphs.h"
#include "viewer/windows/qixvSlideImage.h"

void qixvTabHost::ShowMessage(const qixString& kind, const qixString& text) { m_in.messages.ShowMessage(kind, text); }

void qixvTabHost::ShowError(const qixString& kind, const qixException& e) { m_in.messages.ShowError(kind, e); }

qixvDocumentReferences* qixvTabHost::GetToolManager() { return m_in.tools.GetTools(); }

// The toolbar's width on the left, the tab strip's height at the top.
qixvPaneBars qixvTabHost::GetBars()
{
  qixvPaneBars bars;
  qixvToolbar* toolbar = m_in.tools.GetToolbar();
  bars.toolbarVisible = toolbar != nullptr && toolbar->IsDocumentVisible();
  if (bars.toolbarVisible && m_in.surface.context != nullptr) {
    const float dp = static_cast<float>(toolbar->GetCoveredWidth());
    Rocket::Core::RenderInterface* render = m_in.surface.context->GetRenderInterface();
    // The toolbar gives its width in dp while the panes need pixels; without a render interface
    // one dp counts as one pixel.
    bars.toolbarWidth = render != nullptr ? render->DpToPixels(dp) : static_cast<std::int32_t>(dp);
  }
  if (m_in.tabs.GetTabStrip() != nullptr && m_in.tabs.GetTabStrip()->IsShown()) {
    bars.tabStripVisible = true;
    bars.tabStripHeight = m_in.tabs.GetTabStrip()->GetHeightInPixels();
  }
  return bars;
}

// dp, as the documents take them.
qixvInsets qixvTabHost::GetInsets()
{
  qixvToolbar* toolbar = m_in.tools.GetToolbar();
  // Unlike GetBars, this asks for the covered width whether or not the toolbar's document is
  // visible.
  qixvInsets insets{toolbar != nullptr ? toolbar->GetCoveredWidth() : 0, 0};
  // The strip's offset counts too, so the inset follows a strip that is partly off the top: offset
  // -10 and height 40 give 30.
  if (m_in.tabs.GetTabStrip() != nullptr && m_in.tabs.GetTabStrip()->IsShown())
    insets.top = static_cast<std::int32_t>(m_in.tabs.GetTabStrip()->GetTopOffset()) + m_in.tabs.GetTabStrip()->GetHeight();
  return insets;
}

bool qixvTabHost::ExportScreen(const qixString& file, const qixvRect& rect)
{
  // The lambda only supplies a file name when the controller asks for one; an empty answer means
  // that the dialog gave none. It captures `this`, so the host must live as long as the request.
  m_in.capture.Request(file, rect, [this] {
    qixString answer;
    return ShowFileDialog(answer, 0, "[ExportImage]", "", "") ? answer : qixString();
  });
  // True says that the request was handed over, not that a picture has been written.
  return true;
}

bool qixvTabHost::ShowFileDialog(qixString& result, std::int32_t kind, const qixString& titleKey,
                                const qixString& initialName, const qixString& defaultExtension)
{
  qixvWindow* window = m_in.surface.window;
  if (window == nullptr) return false;
  // `result` is overwritten even when the dialog is cancelled; the empty string is what turns into
  // false.
  result = window->SaveFileDialog(kind, titleKey, initialName, defaultExtension);
  return !result.empty();
}

void qixvTabHost::ScheduleUrl(const qixString& url) { m_in.opening.Open({qixvOpenWay::ServedParent, {url}, 0}); }

qixvOpening* qixvTabHost::GetOpening() { return &m_in.opening; }

void qixvTabHost::OfferNeighbourTip(qixvDocument* old, const qixString& opened)
{
  // The cast of a null or non-image document gives null, so `old` may be either. IsAdjacentSlide
  // also fills in the direction, which makes no difference to the tip.
  auto* image = dynamic_cast<qixvImageDocument*>(old);
  qixvBrowser* browser = m_in.windows.GetBrowser();
  bool isNext = false;
  if (image == nullptr || browser == nullptr || !browser->IsAdjacentSlide(image->Exports().GetImageFilename(), opened, isNext))
    return;
  if (qixvTip* tips = m_in.windows.GetTipWindow()) tips->ShowTip(0);
}

std::vector<qixString> qixvTabHost::GetTickedPaths()
{
  qixvBrowser* browser = m_in.windows.GetBrowser();
  return browser != nullptr ? browser->GetCheckedPaths() : std::vector<qixString>();
}

qixvDocument* qixvTabHost::GetApplicationDocument() { return m_in.app.GetCurrentDocument(); }

void qixvTabHost::SetApplicationDocument(qixvDocument* document)
{
  // During closing the application keeps the document it has, so tabs that go one after another do
  // not change it.
  if (!m_in.tabs.IsClosing()) m_in.app.SetCurrentDocument(document);
}

// Must run while the document is still alive: its image and its inner image document are read
// here, and the application gets the pointer at the end.
void qixvTabHost::DocumentRemoved(qixvDocument* document)
{
  if (document == nullptr) return;
  qixvWindowSet& windows = m_in.windows;
  // Only a matching document is cleared; closing a tab in the background leaves the windows on the
  // slide they show.
  if (windows.GetCurrentDocument() == document) windows.SetCurrentDocument(nullptr);
  // The toolbar takes the active document in each frame with a tab: the
  // last tab's goes before any such frame comes.
  qixvToolbar* toolbar = m_in.tools.GetToolbar();
  if (toolbar != nullptr && toolbar->GetCurrentDocument() == document) toolbar->SetCurrentDocument(nullptr);
  if (document->GetImageDocument() != nullptr) m_in.graphs.ImageGoing(document->GetImage(false));
  // GetMade gives null for a window that was never made, so a closing document does not bring one
  // into being. Either the document itself or its image document can be the review host, hence the
  // two calls; a cast that fails passes null.
  if (auto* review = windows.GetMade<qixvReviewSettings>()) {
    review->DocumentGoing(dynamic_cast<const qixvReviewHost*>(document));
    review->DocumentGoing(dynamic_cast<const qixvReviewHost*>(document->GetImageDocument()));
  }
  // The export and report dialogs borrow their image document while they
  // stand, and Ctrl+W closes a tab even under them. The image document goes
  // with the document itself, or inside a conference document (a map
  // document's image document stays).
  const qixvConferenceDocument* conference = qixvConferenceDocument::From(document);
  const auto* image = dynamic_cast<const qixvImageDocument*>(conference != nullptr ? conference->GetWrappedDocument()
                                                                                   : document);
  if (image != nullptr) {
    if (auto* exporting = windows.GetMade<qixvExport>()) exporting->DocumentGoing(image);
    if (auto* report = windows.GetMade<qixvExportReport>()) report->DocumentGoing(image);
  }
  qixvMapDocument::DocumentGoing(document);
  // The application comes last, when the view's own windows and tools have already dropped the
  // document.
  m_in.app.OnDocumentClosed(document);
}

void qixvTabHost::InnerSlideGoing(qixvDocument* holder)
{
  // As on a tab switch: the tools drop what they hold of the active slide
  // (its cores, the pan tool) and take the holder again in the next frame.
  qixvToolManager* tools = m_in.tools.GetTools();
  // Tools working on another document keep what they hold.
  if (tools != nullptr && tools->GetActiveDocument() == holder) tools->OnActiveDocumentRemoved();
  qixvWindowSet& windows = m_in.windows;
  // The holder stays the current document and only its shown slide is released, whereas
  // DocumentRemoved clears the document itself.
  if (windows.GetCurrentDocument() == holder) windows.ReleaseShownSlide();
}

void qixvTabHost::NotifyDocument(std::int32_t kind, qixvDocument* document)
{
  if (!m_in.tabs.IsClosing()) m_in.app.NotifyListeners(kind, document);
}

void qixvTabHost::SetWindowsDocument(qixvDocument* document) { m_in.windows.SetCurrentDocument(document); }

qixvDocument* qixvTabHost::GetWindowsDocument() { return m_in.windows.GetCurrentDocument(); }

void qixvTabHost::UpdateSlideImage(qixImage* image, float angle, bool mirror)
{
  // Asked every frame; a panel not yet made is hidden, and a hidden panel
  // takes the angle when it is next shown.
  if (auto* panel = m_in.windows.GetMade<qixvSlideImage>())
    panel->SetViewAngle(image, angle, mirror);
}

void qixvTabHost::UpdateSyncButton()
{
  if (qixvToolbar* toolbar = m_in.tools.GetToolbar()) toolbar->UpdateSyncButton();
}

void qixvTabHost::DropOnPane(Rocket::Core::Element* dragged, std::int32_t x, std::int32_t y, std::int32_t pane)
{
  // Position -2 marks a drop on a pane: OnBrowserDrop then makes that pane active before it opens
  // the file. The strip passes -1 instead.
  m_in.tabs.OnBrowserDrop(dragged, {x, y}, -2, pane);
}

void qixvTabHost::DesynchroniseWindows() { m_in.tabs.DesyncAll(); }

bool qixvTabHost::IsBeingDestroyed() { return m_in.tabs.IsClosing(); }

void qixvTabHost::OfferMultiOpen(const std::vector<qixString>& paths, std::int32_t position, std::int32_t pane,
                                 std::int32_t x, std::int32_t y)
{
  m_in.tabs.OfferMultiOpen(paths, position, pane, x, y);
}

void qixvTabHost::PlaceInNewTab(const std::vector<qixString>& paths)
{
  // The same kind of request as the split choice of the multi-open menu, but sent directly,
  // without asking the user.
  m_in.opening.Open({qixvOpenWay::DropSeveral, paths, -1, true});
}
