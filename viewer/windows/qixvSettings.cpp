/*
 * Carries values both ways between the settings store and the controls of the settings window. A
 * user's change arrives in ProcessCategoryEvent or OnSettingCheckboxChanged, which write a mapped
 * switch through m_idByOptionName; other controls go to the current page handler. A changed
 * setting comes back through OnSettingVariantChanged to OnSettingValue, which updates the controls
 * that show it. Changes from other threads wait in m_pending, guarded by m_pendingLock, until
 * Update applies them. BuildContent must run before values can be shown, since OnSettingValue does
 * nothing without a document.
 */
#include "viewer/windows/qixvSettings.h"

#include "foundation/qixSettingsManagerWin32.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cmath>
#include <cstdlib>

namespace {

// The switches named by their option name (the input's id) and the setting
// each writes as a bool.
const std::pair<const char*, std::int32_t> kOptionNames[] = {
    {"showscalebar", 0},
    {"showgrid", 3},
    {"autohidetabstrip", 11},
    {"covertaskbar", 12},
    {"invertarrowkeys", 15},
    {"invertrotation", 16},
    {"invertjoystick", 17},
    {"invertmousewheel", 18},
    {"stepmousewheel", 19},
    {"fixedarrowkeys", 20},
    {"countratio", 24},
    {"autotrack", 25},
    {"showtrackmap", 26},
    {"default180angle", 27},
    {"showannodetails", 29},
    {"annoindexes", 30},
    {"annohiding", 31},
    {"exclusivefullscreen", 37},
    {"shownetwork", 44},
    {"autoclosebrowser", 45},
    {"loadparentinbrowser", 50},
    {"reloadlastlocation", 51},
    {"cachemetadata", 52},
    {"showwidgets", 53},
    {"lenswidget", 54},
    {"focuswidget", 55},
    {"historywidget", 56},
    {"viewwidget", 57},
    {"joystickwidget", 58},
    {"gridwidget", 59},
    {"showtoolbar", 61},
    {"autohidetoolbar", 62},
    {"toolbarannotations", 63},
    {"toolbarcustomannotations", 64},
    {"toolbarwindows", 65},
    {"toolbarshowhide", 66},
    {"toolbaractions", 67},
    {"toolbarwidgetlens", 68},
    {"toolbarwidgetfocus", 69},
    {"showcaselabels", 89},
    {"showseparatecaseviewlabel", 90},
    {"showseparatecaseviewtitle", 91},
    {"barcodereaderenabled", 94},
    {"mdtimer", 97},
    {"showdiagnosticavailability", 99},
};

// The settings shown by controls other than the mapped switches.
const std::vector<int> kWatchedIds = {1,  2,  3,  4,  5,  6,  7,  38, 39, 40, 22, 21, 1000,
                                      8,  60, 49, 23, 77, 88, 14, 94, 95, 96, 97, 98};

constexpr int kSettingThumbnailType = 1000;

}  // namespace

// The constructing thread is recorded as the main thread, so the window must be made on the thread
// that runs the GUI. A view that is no qixvSettingsHost leaves m_host null, which is why its users
// test it. The base listener starts with kWatchedIds alone; the switches' ids join in
// BuildContent.
qixvSettings::qixvSettings(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
                           std::unique_ptr<qixSettingsManager> shellExStore)
    : qixvCategorisedGuiWindow(view, settings, languages),
      qixSettingsChangeListener(&settings, kWatchedIds),
      m_manager(settings),
      m_host(dynamic_cast<qixvSettingsHost*>(view)),
      m_shellExStore(shellExStore ? std::move(shellExStore) : std::make_unique<qixShellExSettingsManager>()),
      m_switches(this),
      m_mainThread(std::this_thread::get_id())
{
  MapOptionNames();
}

// Members are destroyed before the base classes, so waiting for the listener base's own destructor
// would let a notification reach a destroyed m_pendingLock or m_pending.
qixvSettings::~qixvSettings()
{
  // No notification may arrive while the parts go.
  qixSettingsChangeListener::Detach();
}

void qixvSettings::MapOptionNames()
{
  // Both maps come from the one table, so ids and names must each be unique there: a repeated one
  // would overwrite its entry in one map and leave the two maps disagreeing.
  for (const auto& [name, id] : kOptionNames) {
    m_optionNameById[id] = name;
    m_idByOptionName[name] = id;
  }
}

void qixvSettings::BuildContent()
{
  qixvCategorisedGuiWindow::BuildContent();
  SetIcon("settings");
  // Refresh comes last, when the document exists, the switches' ids are watched and the file types
  // are collected, because it leads to the displays that use them.
  for (const auto& [id, name] : m_optionNameById) qixSettingsChangeListener::ListenTo(id);
  CollectFileTypes();
  qixSettingsChangeListener::Refresh();
}

void qixvSettings::Update(qixvRenderDevice& device)
{
  qixvCategorisedGuiWindow::Update(device);
  ApplyPending();
  // The count is the number of frames left: an entry with 2 is laid out in this frame and the
  // next, then erased. The elements are borrowed, so an entry must not outlast its element.
  for (auto it = m_newSelections.begin(); it != m_newSelections.end();) {
    it->first->DirtyLayout();
    it = --it->second > 0 ? std::next(it) : m_newSelections.erase(it);
  }
  m_switches.Animate();
  // This waits for Update because the video memory is read from the device passed here. The flag
  // is cleared before the tests, so each request gets one try, even when the slider is missing or
  // the memory reads 0. A reading of 4096 gives a default of 32.
  if (m_textureCacheDefaultPending) {
    Rocket::Core::Element* slider = FindElement("texturecacheslider");
    m_textureCacheDefaultPending = false;
    const std::uint32_t memory = device.GetVideoMemory();
    if (slider != nullptr && memory != 0)
      slider->SetAttribute("default", static_cast<int>(memory / 128));
  }
}

// paneWasEmpty becomes the page's build argument, telling it whether the pane still needs its
// controls. The scroll position is reset for any name, as the area keeps it from the page shown
// before.
void qixvSettings::OnCategorySelected(const qixString& name, Rocket::Core::Element* pane, bool paneWasEmpty)
{
  if (name == "settingsGeneral")
    BuildGeneralPage(pane, paneWasEmpty);
  else if (name == "settingsBrowser")
    BuildBrowserPage(pane, paneWasEmpty);
  else if (name == "settingsScaleBar")
    BuildScaleBarPage(pane, paneWasEmpty);
  else if (name == "settingsGrid")
    BuildGridPage(pane, paneWasEmpty);
  else if (name == "settingsNavigation")
    BuildNavigationPage(pane, paneWasEmpty);
  else if (name == "settingsWidgets")
    BuildWidgetsPage(pane, paneWasEmpty);
  else if (name == "settingsToolbar")
    BuildToolbarPage(pane, paneWasEmpty);
  else if (name == "settingsPerformance")
    BuildPerformancePage(pane, paneWasEmpty);
  else if (name == "settingsScreens")
    BuildScreensPage(pane, paneWasEmpty);
  else if (name == "settingsLanguage")
    BuildLanguagePage(pane, paneWasEmpty);
  if (Rocket::Core::Element* area = GetCategoryArea()) area->SetScrollTop(0);
}

bool qixvSettings::ProcessCategoryEvent(const qixString&, Rocket::Core::Event& event)
{
  Rocket::Core::Element* element = event.GetTargetElement();
  if (element == nullptr) return false;
  const qixString id(element->GetId());
  if (event == "change") {
    // A mapped switch is written here and its "change" never reaches the page handler. Its other
    // events do, as do all events of unmapped controls.
    const auto mapped = m_idByOptionName.find(id);
    if (mapped != m_idByOptionName.end()) {
      m_manager.SetSetting(mapped->second, qixVariant(element->HasAttribute("checked")));
      return false;
    }
  }
  return m_handler != nullptr && (this->*m_handler)(id, event);
}

void qixvSettings::OnSettingCheckboxChanged(const qixString& optionName, bool state)
{
  const auto mapped = m_idByOptionName.find(optionName);
  if (mapped != m_idByOptionName.end()) {
    m_manager.SetSetting(mapped->second, qixVariant(state));
    // The setting is written first, so that the host finds the new value when it refreshes full
    // screen.
    if (EqualsNoCase(optionName.substr(0, 12), "covertaskbar") && m_host != nullptr) m_host->RefreshFullScreen();
    return;
  }
  if (EqualsNoCase(optionName.substr(0, 9), "gridscale")) {
    int id = -1;
    if (optionName == "gridscaleexport") id = 6;
    if (optionName == "gridscaleclipboard") id = 7;
    if (id < 0 || m_gridGuard) return;
    // The sign holds the switch and the magnitude holds the scale, so turning the switch off keeps
    // the number: 50 becomes -50, and on again 50. A stored 0 stays 0 either way.
    const std::int64_t magnitude = std::llabs(m_manager.GetSetting(id).GetInt64());
    m_manager.SetSetting(id, qixVariant(static_cast<int>(state ? magnitude : -magnitude)));
    return;
  }
  // The two layout switches are kept by the layout manager, not in the settings, so without a host
  // or a manager they change nothing.
  qixvWindowLayoutManager* layouts = m_host != nullptr ? m_host->GetSettingsLayoutManager() : nullptr;
  if (layouts == nullptr) return;
  if (optionName == "loadlayoutstartup") layouts->SetLoadsOnStartup(state);
  if (optionName == "switchlayoutchange") layouts->SetSwitchesOnScreenChange(state);
}

// May run on any thread: off the main thread it touches only the queue, under the lock, and leaves
// the document alone.
void qixvSettings::OnSettingVariantChanged(int id, const qixVariant& value)
{
  if (std::this_thread::get_id() != m_mainThread) {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pending.emplace_back(id, value);
    return;
  }
  OnSettingValue(id, value);
}

void qixvSettings::ApplyPending()
{
  // Swapping the queue out keeps the lock short, so other threads need not wait while controls are
  // updated. Entries are shown in order of arrival, so the last value of a setting wins; those
  // queued meanwhile wait for the next call.
  std::vector<std::pair<int, qixVariant>> pending;
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    pending.swap(m_pending);
  }
  for (const auto& [id, value] : pending) OnSettingValue(id, value);
}

bool qixvSettings::IsAnimating()
{
  if (m_switches.IsAnimating() || !m_newSelections.empty()) return true;
  // A queued change counts as animation because it takes another Update to show it.
  std::lock_guard<std::mutex> lock(m_pendingLock);
  return !m_pending.empty();
}

void qixvSettings::RefreshScreensPage()
{
  if (GetDocument() == nullptr || GetCurrentCategory() != "settingsScreens") return;
  SelectCategory("settingsScreens");
}

void qixvSettings::OnSettingValue(int id, const qixVariant& value)
{
  if (GetDocument() == nullptr) return;
  // A setting can have both a switch and a case below: id 20 checks "fixedarrowkeys" here and then
  // shows or hides the arrow-key container.
  const auto mapped = m_optionNameById.find(id);
  if (mapped != m_optionNameById.end()) SetCheckedById(mapped->second, value.GetBool());
  switch (id) {
    case kSettingThumbnailType: ShowThumbnailType(value.GetString()); break;
    case 1:
      if (Rocket::Core::Element* radio = FindElement("scalebar" + value.GetString()))
        radio->SetAttribute("checked", Rocket::Core::String());
      break;
    case 2: ShowScaleBarLength(value.GetInt()); break;
    case 4: ShowGridSize(value.GetInt()); break;
    case 5: ShowGridColour(value.GetString()); break;
    case 6: ShowGridScale(value.GetInt(), true); break;
    case 7: ShowGridScale(value.GetInt(), false); break;
    case 14: ShowActiveLayout(value.GetInt()); break;
    case 20:
      if (Rocket::Core::Element* container = FindElement("arrowkeyscontainer"))
        container->SetProperty("display", value.GetBool() ? "block" : "none");
      break;
    case 21: ShowArrowKeyStep(static_cast<float>(value.GetDouble())); break;
    case 22: ShowInertia(value.GetInt()); break;
    case 23: ShowDigitalZoom(static_cast<float>(value.GetDouble())); break;
    case 38: ShowLoadingThreads(value.GetInt()); break;
    case 39: ShowTextureCacheSize(value.GetInt()); break;
    case 49: ShowFileTypes(value.GetString()); break;
    case 77: ShowUiScale(static_cast<float>(value.GetDouble())); break;
    case 88: ShowActiveLanguage(value.GetString()); break;
    // The selections of ids 8, 40 and 60 show a change made elsewhere.
    case 8:
    case 40:
    case 60: {
      const char* name = id == 8 ? "showlabeltag" : id == 60 ? "showtitletag" : "imagecontrolsresetoptions";
      if (Rocket::Core::Element* select = FindElement(name)) {
        const qixString text = value.GetString();
        // Equal text is left alone, so a change that began in this selection is not set on it a
        // second time.
        if (GetSelectValue(select) != text)
          if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(select)) control->SetValue(text);
      }
      break;
    }
    default: break;
  }
}

// Gives null without a document, for an empty id, or when no built page has the element, so
// callers must test the result.
Rocket::Core::Element* qixvSettings::FindElement(const qixString& id) const
{
  Rocket::Core::ElementDocument* document = GetDocument();
  return document == nullptr || id.empty() ? nullptr : document->GetElementById(id);
}

// These getters ask the manager on every call; the window keeps no copy of the values that could
// go stale.
bool qixvSettings::GetBool(int id) { return m_manager.GetSetting(id).GetBool(); }
std::int32_t qixvSettings::GetInt(int id) { return m_manager.GetSetting(id).GetInt(); }
float qixvSettings::GetFloat(int id) { return static_cast<float>(m_manager.GetSetting(id).GetDouble()); }
qixString qixvSettings::GetText(int id) { return m_manager.GetSetting(id).GetString(); }
