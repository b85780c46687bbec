// The browser window itself: construction, content, the per-frame update,
// settings, filter, clicks and the favourites' rename box. Navigation is in
// qixvBrowserNavigation.cpp, opening in qixvBrowserOpening.cpp.
#include "viewer/browser/qixvBrowser.h"

#include "foundation/qixLogger.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/qixvThumbnailLoader.h"

#include <algorithm>

using Rocket::Core::Element;

namespace {

// Two clicks on the same entry within this time open it.
constexpr std::int64_t kDoubleClickMs = 500;

}  // namespace

qixString qixvBrowser::SortColumn = "default";

qixvBrowser::qixvBrowser(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
                         qixvBrowserHost* host)
    : qixvGuiWindow(view, settings, languages, true), qixSettingsChangeListener(&settings, std::vector<int>{49, 1000, 46, 51}),
      m_host(host), m_favourites(&settings), m_filterBox(this)
{
  m_favourites.Load();
  m_thumbnailType = Setting(1000, qixVariant("default")).GetString();
  SortColumn = Setting(47, qixVariant("default")).GetString();
}

qixvBrowser::~qixvBrowser()
{
  Detach();
  RemoveAllEventBindings(m_entryBindings);
}

qixVariant qixvBrowser::Setting(int id, const qixVariant& fallback)
{
  try {
    const qixVariant value = GetSettingsManager().GetSetting(id);
    return value.IsNull() ? fallback : value;
  } catch (const qixException&) {
    return fallback;
  }
}

std::vector<qixString> qixvBrowser::ExpandFileTypes(const qixString& list) const
{
  std::vector<qixString> names;
  for (qixString part : qixString::Split(list, ",", false)) {
    TrimLeft(TrimRight(part));
    if (!part.empty()) names.push_back(part);
  }
  if (m_expandFileTypes) return m_expandFileTypes(names);
  for (qixString& name : names) MakeLower(name);
  return names;
}

qixvThumbnailLoader* qixvBrowser::GetThumbnailLoader() const
{
  if (m_loaderOverride != nullptr) return m_loaderOverride;
  Rocket::Core::Context* context = GetContext();
  auto* render = context != nullptr ? dynamic_cast<qixvRocketRenderInterface*>(context->GetRenderInterface()) : nullptr;
  return render != nullptr ? dynamic_cast<qixvThumbnailLoader*>(render->GetThumbnailSource()) : nullptr;
}

void qixvBrowser::ReplaceDesign()
{
  m_design = qixvBrowserDesign::Create(this, &GetSettingsManager());
}

void qixvBrowser::BuildContent()
{
  SetIcon("browse");
  Rocket::Core::ElementDocument* document = GetDocument();
  m_entryContainer = document->GetElementById("browserlist");
  if (m_entryContainer == nullptr) m_entryContainer = CreateChildElement(GetContent(), "browserlist", "", "div");
  m_fileTypes = ExpandFileTypes(Setting(49, qixVariant("qixi,vmu,vms,dcm,qixis,svs,scn,czi,mrxs")).GetString());
  ReplaceDesign();
  m_filterBox.Create(document, m_entryContainer, {"bdtext"});
  qixSettingsChangeListener::Refresh();
  try {
    if (static_cast<bool>(Setting(51, qixVariant(true)))) {
      m_title = GetSetting("title", qixVariant("")).GetString();
      BrowseTo(GetSetting("path", qixVariant("")).GetString(), true);
    } else {
      BrowseTo("", true);
    }
  } catch (const qixException& error) {
    LogMessage(qixString("The browser's first location could not be listed: ") + error.what());
  }
  m_startupPending = false;
  m_firstBrowse = false;
  // The window keeps its size and scrolls its list: a long listing would
  // otherwise grow it past the screen.
  AddEventListener(document, "resize", false);
  AddEventListener(m_entryContainer, "click", false);
  m_clickTimer.Start();
}

void qixvBrowser::Show(int mode, bool store, bool modal)
{
  qixvGuiWindow::Show(mode, store, modal);
  if (IsVisible() && m_entryContainer != nullptr) m_entryContainer->Focus();
  if (IsVisible() && m_design) m_design->Layout(m_entryContainer, GetDocument()->GetClientWidth());
}

void qixvBrowser::Update(qixvRenderDevice&)
{
  if (GetDocument() == nullptr) return;
  const qixString type = Setting(1000, qixVariant("default")).GetString();
  bool refresh = false;
  if ((!m_design || m_design->GetThumbnailType() != type) && m_thumbnailType != type) refresh = true;
  if (!refresh) {
    qixvThumbnailLoader* loader = GetThumbnailLoader();
    if (loader != nullptr && loader->IsMetadataPending() && m_design) {
      qixvMetadataFieldMap results;
      loader->TakeNewMetadata(results);
      m_design->OnMetadata(results);
    }
  }
  if (m_design) m_design->AddPendingEntries();
  if (IsVisible()) {
    const qixString pending = GetPendingPath();
    if (!pending.empty()) BrowseTo(pending, true);
  }
  if (refresh) Refresh(true);
  if (m_jobs.GetFinishedCurrentJob() != nullptr) ShowResults();
  FinishCaseView();
}

void qixvBrowser::OnSettingVariantChanged(int id, const qixVariant& value)
{
  switch (id) {
    case 46:
      if (m_design && m_design->GetKind() == static_cast<std::int32_t>(value)) return;
      if (GetDocument() == nullptr) return;
      ReplaceDesign();
      Refresh(true);
      return;
    case 49: {
      std::vector<qixString> types = ExpandFileTypes(value.GetString());
      if (types == m_fileTypes) return;
      m_fileTypes = std::move(types);
      if (GetDocument() != nullptr && !m_startupPending) Refresh(true);
      return;
    }
    case 51:
      if (!m_startupPending && static_cast<bool>(value)) StoreLocation();
      return;
    case 1000:
      if (m_design && m_design->GetThumbnailType() == value.GetString()) return;
      if (GetDocument() == nullptr) return;
      ReplaceDesign();
      Refresh(true);
      return;
    default: return;
  }
}

bool qixvBrowser::ApplyFilter(const qixString& text) { return m_design ? m_design->Filter(text) : false; }

void qixvBrowser::AddEntryBinding(Element* element, const qixString& event)
{
  AddEventBinding(m_entryBindings, element, event, this, false);
}

void qixvBrowser::RebuildCheckBoxes()
{
  m_checkBoxes.clear();
  if (m_entryContainer != nullptr) {
    Rocket::Core::ElementList inputs;
    m_entryContainer->GetElementsByTagName(inputs, "input");
    m_checkBoxes.assign(inputs.begin(), inputs.end());
  }
  m_focused = -1;
}

void qixvBrowser::FocusEntry(std::int32_t index)
{
  if (m_focused >= 0 && m_focused < static_cast<std::int32_t>(m_checkBoxes.size()))
    m_checkBoxes[m_focused]->RemoveAttribute("checked");
  m_focused = -1;
  if (index < 0 || index >= static_cast<std::int32_t>(m_checkBoxes.size())) return;
  m_focused = index;
  m_checkBoxes[index]->SetAttribute("checked", Rocket::Core::String(""));
}

void qixvBrowser::ProcessEvent(Rocket::Core::Event& event)
{
  Element* current = event.GetCurrentElement();
  const qixString type = event.GetType();
  if (type == "resize" && current == GetDocument()) {
    if (m_design) m_design->Layout(m_entryContainer, GetDocument()->GetClientWidth());
  } else if (type == "click" && current != nullptr && current != m_entryContainer) {
    const qixString id = current->GetId();
    if (id == "openUrlPrompt") {
      const qixString url = current->GetAttribute("data-url", "");
      BrowseTo(url, true);
      return;
    }
    if (id == "closeUrlPrompt") {
      RemovePrompt();
      event.StopPropagation();
      return;
    }
    if (current->IsClassSet("bdentry")) {
      const auto button = event.GetParameter<int>("button", 0);
      const bool twice =
          id == m_lastClickId && button == m_lastClickButton && m_clickTimer.GetElapsed() < kDoubleClickMs;
      m_lastClickId = twice ? qixString() : id;
      m_lastClickButton = twice ? -5 : button;
      m_clickTimer.Start();
      if (IsFolderPath(id)) {
        BrowseTo(PathLocation(id), true);
      } else {
        for (std::size_t i = 0; i < m_checkBoxes.size(); ++i)
          if (m_checkBoxes[i]->GetParentNode() == current) FocusEntry(static_cast<std::int32_t>(i));
        if (twice) OpenEntry(id);
      }
      return;
    }
  }
  qixvGuiWindow::ProcessEvent(event);
}

void qixvBrowser::OnInputBoxResult(const qixString& text, bool isOk, const qixString&)
{
  if (text.empty() || !isOk || m_renamePath.empty()) return;
  if (m_design)
    if (Element* entry = m_design->FindEntryElement(PathLocation(m_renamePath)))
      for (int i = 0; i < entry->GetNumChildren(); ++i)
        if (entry->GetChild(i)->IsClassSet("bdtext")) entry->GetChild(i)->SetInnerRML(EscapeXmlText(text));
  m_favourites.Items[PathLocation(m_renamePath)] = text;
  m_favourites.Save();
}

bool qixvBrowser::IsBusy() const
{
  if (!IsVisible() || GetDocument() == nullptr) return false;
  if (IsLoading() || m_caseJob || (m_design && !m_design->GetPending().empty())) return true;
  const qixvThumbnailLoader* loader = GetThumbnailLoader();
  return loader != nullptr && (!loader->IsIdle() || loader->HasUploadsPending() || loader->IsMetadataPending());
}

qixString qixvBrowser::GetPendingPath() const
{
  qixScopedLock lock(m_pendingLock);
  return m_pendingPath;
}

void qixvBrowser::SetPendingPath(const qixString& folder)
{
  // Read before the lock: the settings manager has its own.
  const bool follow = static_cast<bool>(Setting(50, qixVariant(true)));
  if (!follow) return;
  qixScopedLock lock(m_pendingLock);
  m_pendingPath = folder;
}
