// The view's side of the tab strip and the tab overview: what they ask of
// the view, their creation with the UI context, the strip's share of the
// window (bars and insets) and its per-frame auto-hide decision.
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvTabOverview.h"
#include "viewer/gui/qixvTabStrip.h"
#include "viewer/gui/qixvToolbar.h"

namespace {

constexpr int kSettingExclusiveFullScreen = 37;

// What the tab strip and the overview ask of the view.
class ViewStripOwner final : public qixvTabStripOwner {
 public:
  explicit ViewStripOwner(qixvView& view) : m_view(view) {}
  qixvTab* GetCurrentTab() override { return m_view.GetCurrentTab(); }
  std::vector<qixvTab*> GetTabs() override { return m_view.GetTabs(); }
  void SwitchToTab(qixvTab* tab) override { m_view.SetCurrentTab(tab); }
  void OpenNewTab() override { m_view.NewTab(nullptr); }
  void CloseTab(qixvTab* tab) override { m_view.CloseTab(tab); }
  void OnTabClicked(qixvTab* tab, int button, const qixPoint& point) override
  {
    m_view.OnTabClicked(tab, button, point);
  }
  void ShowTabOverview() override { m_view.ShowTabOverview(); }
  void ShowWindowMenu(const qixPoint& point) override { m_view.ShowWindowMenu(point); }
  std::int32_t GetToolbarRight() override { return m_view.GetToolbar() ? m_view.GetToolbar()->GetCoveredWidth() : 0; }
  void OnStripDrop(Rocket::Core::Element* dragged, const qixPoint& point) override
  {
    m_view.OnBrowserDrop(dragged, point, -1, 0);
  }
  void MinimiseWindow() override
  {
    if (qixvWindow* window = m_view.GetWindow()) window->Minimize();
  }
  void ToggleMaximised() override
  {
    if (qixvWindow* window = m_view.GetWindow()) window->ToggleMaximize();
  }
  void CloseWindow() override
  {
    if (qixvWindow* window = m_view.GetWindow()) window->Close(false);
  }

 private:
  qixvView& m_view;
};

bool ReadFlag(qixSettingsManager* settings, int id)
{
  if (settings == nullptr) return false;
  try {
    const qixVariant value = settings->GetSetting(id);
    return !value.IsNull() && value.GetBool();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void qixvView::CreateTabStrip()
{
  m_stripOwner = std::make_unique<ViewStripOwner>(*this);
  m_tabStrip = std::make_unique<qixvTabStrip>(*m_stripOwner, m_services.settings);
  m_tabStrip->Create(m_context, ReadFlag(m_services.settings, kSettingExclusiveFullScreen));
  m_tabOverview = std::make_unique<qixvTabOverview>();
  // Each image pane's miniature is its slide's tile overview.
  m_tabOverview->SetMiniatureDrawer([](qixvDocument& document, qixvRenderDevice& device) {
    if (auto* image = dynamic_cast<qixvImageDocument*>(&document)) image->DrawOverviewThumbnail(device);
  });
}

void qixvView::SetMaximized(bool maximized)
{
  if (m_tabStrip) m_tabStrip->SetMaximised(maximized);
}

void qixvView::ShowTabOverview()
{
  if (m_tabOverview && m_stripOwner) m_tabOverview->Show(m_context, GetTabs(), m_currentTab, *m_stripOwner);
}

qixvView::AutoHideInputs qixvView::GetAutoHideInputs() const
{
  // The mouse over a modal document, an active overlay and the panes that
  // show an image decide whether the strip slides in.
  AutoHideInputs inputs;
  if (m_context != nullptr)
    if (Rocket::Core::Element* hover = m_context->GetHoverElement())
      if (Rocket::Core::ElementDocument* owner = hover->GetOwnerDocument()) inputs.modal = owner->IsModal();
  if (m_currentTab == nullptr) return inputs;
  inputs.overlay = m_currentTab->IsOverlayActive();
  for (std::int32_t i = 0; i < m_currentTab->GetVisiblePaneCount(); ++i)
    if (qixvDocument* d = m_currentTab->GetDocument(i); d != nullptr && d->GetImageDocument() != nullptr)
      ++inputs.images;
  return inputs;
}

void qixvView::UpdateTabStrip()
{
  const AutoHideInputs inputs = GetAutoHideInputs();
  m_tabStrip->UpdateAutoHide(m_mouse, inputs.modal, inputs.overlay, inputs.images);
}

bool qixvView::IsTabStripMoving() const
{
  if (!m_tabStrip) return false;
  if (m_tabStrip->IsMoving()) return true;
  if (m_currentTab == nullptr) return false;
  const AutoHideInputs inputs = GetAutoHideInputs();
  return m_tabStrip->WantsShownFor(m_mouse, inputs.modal, inputs.overlay, inputs.images) !=
         m_tabStrip->IsWantedShown();
}
