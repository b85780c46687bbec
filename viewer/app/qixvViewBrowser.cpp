// The view and its browser window: folders given on the command line or
// dropped, the folder followed after a slide opened elsewhere, the
// neighbour slides of Tab and Shift+Tab, and the tip about them.
#include "foundation/qixUrlScheme.h"
#include "image/qixImageFormatRegistry.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/windows/qixvProfileMenu.h"

qixvBrowser* qixvView::GetBrowser() const { return dynamic_cast<qixvBrowser*>(m_windows.Find("browse")); }

qixvBrowser* qixvView::GetMadeBrowser() const { return dynamic_cast<qixvBrowser*>(m_windows.FindMade("browse")); }

qixServeConnectionManager* qixvView::GetServeConnections() { return m_services.GetServeConnectionManager(); }

void qixvView::WireBrowserNeighbours()
{
  auto* pointer = m_tools ? dynamic_cast<qixvToolPointer*>(m_tools->GetTool(qixvToolPointerId)) : nullptr;
  if (pointer == nullptr) return;
  pointer->openNeighbourFile = [this](bool previous) {
    auto* image = dynamic_cast<qixvImageDocument*>(GetActiveDocument());
    qixvBrowser* browser = GetBrowser();
    if (image != nullptr && browser != nullptr) browser->OpenAdjacentSlide(image->GetImageFilename(), !previous);
  };
}

void qixvView::OfferNeighbourTip(qixvDocument* old, const qixString& opened)
{
  auto* image = dynamic_cast<qixvImageDocument*>(old);
  qixvBrowser* browser = GetBrowser();
  bool isNext = false;
  if (image == nullptr || browser == nullptr || !browser->IsAdjacentSlide(image->GetImageFilename(), opened, isNext))
    return;
  if (qixvTip* tips = m_windows.GetTipWindow()) tips->ShowTip(0);
}

std::vector<qixString> qixvView::GetTickedPaths()
{
  qixvBrowser* browser = GetBrowser();
  return browser != nullptr ? browser->GetCheckedPaths() : std::vector<qixString>();
}

void qixvView::ShowGoToUrl(const qixString& location)
{
  if (auto* window = dynamic_cast<qixvGoToUrl*>(m_windows.Find("gotourl"))) window->Show(location);
}

qixString qixvView::ChooseSlideFile(const qixString& titleKey)
{
  if (m_window == nullptr) return {};
  return m_window->OpenFileDialog(titleKey, ListImageFormats(ImageFormatSlide, 0));
}

bool qixvView::OpenInActivePane(const qixString& path)
{
  return m_opening->Open({qixvOpenWay::Browser, {path}, -2});
}

void qixvView::ShowAccountMenu(std::unique_ptr<qixvMenu>& menu, qixvMenuListener* listener,
                               Rocket::Core::Context* context, std::int32_t x, std::int32_t y, const qixString& location)
{
  qixServeConnectionManager* connections = GetServeConnections();
  if (connections == nullptr || context == nullptr) return;
  if (!menu) {
    auto made = std::make_unique<qixvProfileMenu>(listener);
    made->CreateAsRoot(context);
    menu = std::move(made);
  }
  if (auto* accounts = dynamic_cast<qixvProfileMenu*>(menu.get())) accounts->Open(x, y, *connections, qixUrl(location));
}
