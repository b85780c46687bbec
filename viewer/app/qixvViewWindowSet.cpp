#include "viewer/app/qixvViewWindowSet.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/export/qixvExport.h"
#include "viewer/export/qixvExportAnnotations.h"
#include "viewer/export/qixvExportReport.h"
#include "viewer/gui/qixvAbout.h"
#include "viewer/gui/qixvGoToUrl.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvInputBox.h"
#include "viewer/gui/qixvMessageBox.h"
#include "viewer/gui/qixvProgress.h"
#include "viewer/gui/qixvReviewSettings.h"
#include "viewer/gui/qixvTips.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvAnnotationDetails.h"
#include "viewer/windows/qixvAnnotationList.h"
#include "viewer/windows/qixvAnnotationSizeWindow.h"
#include "viewer/windows/qixvConferenceWindow.h"
#include "viewer/windows/qixvImageControls.h"
#include "viewer/windows/qixvHelp.h"
#include "viewer/windows/qixvInfo.h"
#include "viewer/windows/qixvSlideImage.h"
#include "viewer/windows/qixvSettings.h"
#include "viewer/windows/qixvSignIn.h"
#include "viewer/windows/qixvTma.h"
#include "viewer/annotationtools/qixvToolCounter.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvSettingsBatch.h"
#include "viewer/app/qixvWindowSetHost.h"
#include "viewer/tools/qixvCountTracker.h"

#include <algorithm>
#include <limits>

namespace {

// A row whose window is made from the view and the two managers.
template <class Window>
qixvWindowRow Row()
{
  return {qixvWindowName<Window>::kName,
          [](qixvWindowSet&, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages) {
            return std::unique_ptr<qixvGuiDocument>(std::make_unique<Window>(view, settings, languages));
          }};
}

// The count tracker, linked to the view's tools, message box and column
// editor, and the counter tool's end of counting linked to the tracker.
std::unique_ptr<qixvGuiDocument> MakeCountTracker(qixvWindowSet& set, qixvUiView* view, qixSettingsManager& settings,
                                                  qixLanguageManager& languages)
{
  auto tracker = std::make_unique<qixvCountTracker>(view, settings, languages);
  qixvWindowSetHost* owner = set.GetHost();
  qixvCountTracker::Links links;
  links.tools = [owner]() -> qixvToolManager* { return owner != nullptr ? owner->GetTools() : nullptr; };
  links.messageBox = [&set] { return set.Get<qixvMessageBox>(); };
  links.columnEditor = [&set]() -> qixvCountTrackerColumnEditor* {
    try {
      return dynamic_cast<qixvCountTrackerColumnEditor*>(set.GetOnFirstUse(
          "counttrackercolumneditor",
          [](qixvWindowSet&, qixvUiView* v, qixSettingsManager& s, qixLanguageManager& l) {
            return std::unique_ptr<qixvGuiDocument>(std::make_unique<qixvCountTrackerColumnEditor>(v, s, l));
          }));
    } catch (const qixException& error) {
      LogMessage(qixString("The column editor could not be loaded: ") + error.what());
      return nullptr;
    }
  };
  tracker->SetLinks(std::move(links));
  qixvToolManager* tools = owner != nullptr ? owner->GetTools() : nullptr;
  if (auto* counter = tools != nullptr ? dynamic_cast<qixvToolCounter*>(tools->GetTool(qixvToolCounterId)) : nullptr) {
    std::weak_ptr<int> alive = tracker->GetLifeToken();
    qixvCountTracker* raw = tracker.get();
    counter->endCounting = [alive, raw] {
      if (!alive.expired()) raw->OnCounterLeft();
    };
  }
  return tracker;
}

// The browser, opening through the view, renaming favourites in the set's
// input box and listing the extensions of the settings window's file types.
std::unique_ptr<qixvGuiDocument> MakeBrowser(qixvWindowSet& set, qixvUiView* view, qixSettingsManager& settings,
                                             qixLanguageManager& languages)
{
  auto browser =
      std::make_unique<qixvBrowser>(view, settings, languages, set.GetHost(), set.GetOpening());
  browser->SetInputBoxSource([&set] { return set.Get<qixvInputBox>(); });
  browser->SetFileTypeExpander([&set](const std::vector<qixString>& names) {
    if (auto* window = set.Get<qixvSettings>()) return window->ExpandFileTypeExtensions(names);
    return names;
  });
  return browser;
}

}  // namespace

std::vector<qixvWindowRow> FixedWindowRows()
{
  // Rows in creation order; each window's subsystem adds its own row here
  // when its class becomes part of the program.
  return {
      Row<qixvSettings>(),
      Row<qixvSignIn>(),
      {qixvWindowName<qixvBrowser>::kName, MakeBrowser},
      Row<qixvAnnotationList>(),
      Row<qixvAnnotationDetails>(),
      Row<qixvInfo>(),
      Row<qixvSlideImage>(),
      Row<qixvHelp>(),
      Row<qixvAbout>(),
      Row<qixvImageControls>(),
      // The go-to-URL window opens through the view's URL opener.
      {qixvWindowName<qixvGoToUrl>::kName,
       [](qixvWindowSet& set, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages) {
         return std::unique_ptr<qixvGuiDocument>(
             std::make_unique<qixvGoToUrl>(view, set.GetOpenTarget(), settings, languages));
       }},
      Row<qixvInputBox>(),
      Row<qixvProgress>(),
      Row<qixvExportAnnotations>(),
      Row<qixvMessageBox>(),
      {qixvWindowName<qixvCountTracker>::kName, MakeCountTracker},
      // The review settings report their errors in the view's message line.
      {qixvWindowName<qixvReviewSettings>::kName,
       [](qixvWindowSet& set, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages) {
         auto review = std::make_unique<qixvReviewSettings>(view, settings, languages);
         if (qixvWindowSetHost* owner = set.GetHost())
           review->SetErrorReporter([owner](const qixString& text) { owner->ShowMessage("error", text); });
         return std::unique_ptr<qixvGuiDocument>(std::move(review));
       }},
      // The report dialog reads the count tracker's rows.
      {qixvWindowName<qixvExportReport>::kName,
       [](qixvWindowSet& set, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages) {
         auto report = std::make_unique<qixvExportReport>(view, settings, languages);
         report->SetCountTracker(
             [&set]() -> const qixvCountModel* { return set.Get<qixvCountTracker>(); });
         return std::unique_ptr<qixvGuiDocument>(std::move(report));
       }},
      Row<qixvConferenceWindow>(),
      Row<qixvTma>(),
      Row<qixvExport>(),
  };
}

qixvWindowSet::qixvWindowSet(qixSettingsManager& settings, qixLanguageManager* languages)
    : m_settings(settings), m_languages(languages)
{
}

qixvWindowSet::~qixvWindowSet() { Clear(); }

qixvUiView* qixvWindowSet::WindowView() { return m_host != nullptr ? static_cast<qixvUiView*>(m_host) : m_view; }

void qixvWindowSet::CreateAll(qixvUiView* view, Rocket::Core::Context* context, const std::vector<qixvWindowRow>& rows)
{
  m_view = view;
  m_context = context;
  if (m_languages == nullptr) return;
  for (const qixvWindowRow& row : rows)
    if (row.make) Add(row.make(*this, WindowView(), m_settings, *m_languages));
  if (qixvGuiDocument* signIn = FindMade("signin"))
    if (signIn->GetDocument() != nullptr && m_context != nullptr) m_context->PullDocumentToFront(signIn->GetDocument());
}

void qixvWindowSet::CreateAtStart(qixvUiView* view, Rocket::Core::Context* context)
{
  CreateAtStart(view, context, FixedWindowRows(), {"signin", "imagecontrols", "counttracker", "conference"});
}

void qixvWindowSet::CreateAtStart(qixvUiView* view, Rocket::Core::Context* context,
                                  const std::vector<qixvWindowRow>& rows, const std::vector<qixString>& now)
{
  m_view = view;
  m_context = context;
  if (m_languages == nullptr) return;
  const auto storedVisible = [this](const qixString& name) {
    try {
      return m_settings.GetSettingByName("windows\\" + name, "visible", qixVariant(false)).GetBool();
    } catch (const qixException&) {
      return false;
    }
  };
  for (std::size_t rank = 0; rank < rows.size(); ++rank) {
    const qixvWindowRow& row = rows[rank];
    if (!row.make) continue;
    const bool wanted =
        std::any_of(now.begin(), now.end(), [&row](const qixString& n) { return EqualsNoCase(n, row.name); });
    if (wanted || storedVisible(row.name))
      Insert(row.make(*this, WindowView(), m_settings, *m_languages), rank);
    else
      m_deferred.push_back({rank, row});
  }
  if (qixvGuiDocument* signIn = FindMade("signin"))
    if (signIn->GetDocument() != nullptr && m_context != nullptr) m_context->PullDocumentToFront(signIn->GetDocument());
}

qixvGuiDocument* qixvWindowSet::Add(std::unique_ptr<qixvGuiDocument> window)
{
  return Insert(std::move(window), std::numeric_limits<std::size_t>::max());
}

qixvGuiDocument* qixvWindowSet::Insert(std::unique_ptr<qixvGuiDocument> window, std::size_t rank) const
{
  if (!window) return nullptr;
  // A window that fails to load goes with the exception, owned by no one.
  window->Load(m_context);
  const auto at = std::upper_bound(m_ranks.begin(), m_ranks.end(), rank);
  const auto offset = at - m_ranks.begin();
  m_ranks.insert(at, rank);
  qixvGuiDocument* made = m_windows.insert(m_windows.begin() + offset, std::move(window))->get();
  // A window made after the active document was handed out takes it now.
  if (m_currentDocument != nullptr)
    if (auto* shows = dynamic_cast<qixvDocumentWindow*>(made)) {
      const qixvSettingsBatch settings;
      shows->SetDocument(m_currentDocument);
    }
  return made;
}

qixvGuiDocument* qixvWindowSet::MakeDeferredAt(std::size_t index) const
{
  // Out of the waiting list first: its factory may look for other windows.
  Deferred waiting = std::move(m_deferred[index]);
  m_deferred.erase(m_deferred.begin() + static_cast<std::ptrdiff_t>(index));
  if (m_languages == nullptr) return nullptr;
  try {
    auto& self = const_cast<qixvWindowSet&>(*this);
    return Insert(waiting.row.make(self, self.WindowView(), m_settings, *m_languages), waiting.rank);
  } catch (const qixException& error) {
    LogMessage("The window '" + waiting.row.name + "' could not be loaded: " + error.what());
  } catch (const std::exception& error) {
    LogMessage("The window '" + waiting.row.name + "' could not be loaded: " + error.what());
  }
  return nullptr;
}

void qixvWindowSet::MakeDeferred() const
{
  while (!m_deferred.empty()) MakeDeferredAt(0);
}

void qixvWindowSet::MakeNextDeferred() const
{
  if (!m_deferred.empty()) MakeDeferredAt(0);
}

qixvGuiDocument* qixvWindowSet::FindMade(const qixString& name) const
{
  for (const auto& w : m_windows)
    if (EqualsNoCase(w->GetName(), name)) return w.get();
  return nullptr;
}

qixvGuiDocument* qixvWindowSet::Find(const qixString& name) const
{
  if (qixvGuiDocument* made = FindMade(name)) return made;
  for (std::size_t i = 0; i < m_deferred.size(); ++i)
    if (EqualsNoCase(m_deferred[i].row.name, name)) {
      MakeDeferredAt(i);
      return FindMade(name);
    }
  return nullptr;
}

bool qixvWindowSet::IsVisible(const qixString& name) const
{
  // A waiting window is hidden.
  const qixvGuiDocument* w = FindMade(name);
  return w != nullptr && w->IsVisible();
}

bool qixvWindowSet::ShowByName(const qixString& name, int mode)
{
  // Waiting rows the name could address are made first (the list decides
  // by its order, which they keep).
  for (std::size_t i = 0; i < m_deferred.size();) {
    const qixString& own = m_deferred[i].row.name;
    if (EqualsNoCase(own, name) || (own.size() <= name.size() && EqualsNoCase(name.substr(0, own.size()), own)))
      MakeDeferredAt(i);
    else
      ++i;
  }
  qixvGuiWindow* match = nullptr;
  // An exact name first, then the first window whose name begins the text.
  for (int pass = 0; pass < 2 && match == nullptr; ++pass) {
    for (const auto& document : m_windows) {
      auto* window = dynamic_cast<qixvGuiWindow*>(document.get());
      if (window == nullptr || !window->IsAddressable()) continue;
      const qixString own = window->GetName();
      const bool hit = pass == 0 ? EqualsNoCase(own, name)
                                 : own.size() <= name.size() && EqualsNoCase(name.substr(0, own.size()), own);
      if (hit) {
        match = window;
        break;
      }
    }
  }
  if (match == nullptr) return false;
  match->Show(mode, true, false);
  return match->IsVisible();
}

qixvGuiDocument* qixvWindowSet::GetOnFirstUse(const qixString& name, const qixvWindowFactory& make)
{
  if (qixvGuiDocument* existing = Find(name)) return existing;
  if (m_languages == nullptr || !make) return nullptr;
  return Add(make(*this, WindowView(), m_settings, *m_languages));
}

qixvTip* qixvWindowSet::GetTipWindow()
{
  try {
    auto* tip = dynamic_cast<qixvTip*>(
        GetOnFirstUse(qixvWindowName<qixvTip>::kName,
                      [](qixvWindowSet&, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages) {
                        return std::unique_ptr<qixvGuiDocument>(std::make_unique<qixvTip>(view, settings, languages));
                      }));
    if (tip != nullptr && m_tipFocusReturn) tip->SetFocusReturn(m_tipFocusReturn);
    return tip;
  } catch (const qixException& error) {
    LogMessage(qixString("The tips could not be loaded: ") + error.what());
    return nullptr;
  }
}

qixvAnnotationSizeWindow* qixvWindowSet::GetAnnotationSizeWindow()
{
  try {
    return dynamic_cast<qixvAnnotationSizeWindow*>(GetOnFirstUse(
        "annosize", [](qixvWindowSet&, qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages) {
          return std::unique_ptr<qixvGuiDocument>(std::make_unique<qixvAnnotationSizeWindow>(view, settings, languages));
        }));
  } catch (const qixException& error) {
    LogMessage(qixString("The annotation size window could not be loaded: ") + error.what());
    return nullptr;
  }
}

void qixvWindowSet::SetCurrentDocument(qixvDocument* document)
{
  // Windows store what they show of the new document (the image controls'
  // ranges of each channel): one transaction for all of them.
  // A window made on the way (one window asking for another) takes the
  // new document as it is made.
  const qixvSettingsBatch settings;
  m_currentDocument = document;
  for (qixvGuiDocument* w : Made())
    if (auto* shows = dynamic_cast<qixvDocumentWindow*>(w)) shows->SetDocument(document);
}

void qixvWindowSet::ReleaseShownSlide()
{
  const qixvSettingsBatch settings;
  for (qixvGuiDocument* w : Made())
    if (auto* shows = dynamic_cast<qixvDocumentWindow*>(w); shows != nullptr && dynamic_cast<qixvConferenceWindow*>(w) == nullptr)
      shows->SetDocument(nullptr);
}

std::vector<qixvGuiDocument*> qixvWindowSet::Made() const
{
  std::vector<qixvGuiDocument*> made;
  made.reserve(m_windows.size());
  for (const auto& w : m_windows) made.push_back(w.get());
  return made;
}

void qixvWindowSet::Update(qixvRenderDevice& device)
{
  for (qixvGuiDocument* w : Made()) w->Update(device);
}

void qixvWindowSet::Layout()
{
  for (qixvGuiDocument* w : Made())
    if (auto* window = dynamic_cast<qixvGuiWindow*>(w); window != nullptr && window->GetDocument() != nullptr)
      window->FitContent();
}

void qixvWindowSet::HideForCapture()
{
  for (const auto& w : m_windows)
    if (Rocket::Core::ElementDocument* d = w->GetDocument()) d->Hide();
}

void qixvWindowSet::RestoreAfterCapture()
{
  for (const auto& w : m_windows) {
    Rocket::Core::ElementDocument* d = w->GetDocument();
    if (d == nullptr) continue;
    if (w->IsVisible())
      d->Show(Rocket::Core::ElementDocument::NONE);
    else
      d->Hide();
  }
}

void qixvWindowSet::Clear()
{
  m_deferred.clear();
  std::vector<std::unique_ptr<qixvGuiDocument>> windows = std::move(m_windows);
  m_windows.clear();
  m_ranks.clear();
  for (auto& w : windows) w.reset();
  m_currentDocument = nullptr;
}
