#pragma once
// The settings window (document "settings"): a categorised window with ten
// pages (General, Browser, Scale bar, Grid, Navigation, Widgets, Toolbar,
// Performance, Screens, Language) whose controls write the viewer's
// settings (qixvSettingsManager.h) and follow their changes.
//
// Sources: qixvSettings.cpp (frame, option maps, routing, switches, the
// settings listener), qixvSettingsPages.cpp (page builders),
// qixvSettingsHandlers.cpp (what a control's change writes),
// qixvSettingsControls.cpp (radio, selection and slider builders, value
// mappings, displays, file types).
//
// Writers: switches named in the option maps write their setting as a
// bool; the grid-scale switches turn the sign of ids 6 and 7; the page
// handlers write the rest. Readers: every change of a watched setting, made
// anywhere, reaches OnSettingValue; a change made on another thread is
// queued and shown by the next Update on the main thread, the only thread
// that touches the document.
//
// Main thread only, except OnSettingVariantChanged.
#include "foundation/qixSettingsManager.h"
#include "viewer/gui/qixvCategorisedGuiWindow.h"
#include "viewer/windows/qixvSettingSwitch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class qixvBrowser;
class qixvWindowLayoutManager;

// What the settings window needs of the view that shows it, beyond the
// GUI. The window finds it by casting its view; without one the layout
// actions, the task-bar refresh and the messages do nothing.
class qixvSettingsHost {
 public:
  virtual ~qixvSettingsHost() = default;
  // The application's window-layout manager; null without one.
  virtual qixvWindowLayoutManager* GetSettingsLayoutManager() = 0;
  // Stores the current window layout under the name "Layout".
  virtual void SaveSettingsLayout() = 0;
  // Full screen again after the task-bar choice changed (nothing when the
  // window is not in full screen).
  virtual void RefreshFullScreen() = 0;
  // A message in the view's message line; kind "info", "warning", "error".
  virtual void ShowSettingsMessage(const qixString& kind, const qixString& text) = 0;
  // The view's browser window; null while the view has made none.
  virtual qixvBrowser* GetSettingsBrowser() = 0;
};

class qixvSettings final : public qixvCategorisedGuiWindow,
                           public qixSettingsChangeListener,
                           public qixvSettingCheckboxListener {
 public:
  // A file type of the Browser page: its description and extensions (the
  // first is its key).
  struct FileType {
    qixString description;
    std::vector<qixString> extensions;
  };
  using SelectionOptions = std::vector<std::pair<qixString, qixString>>;  // caption, value

  // The settings are the per-user viewer settings; all three are borrowed.
  // `shellExStore` (the thumbnailer's store) is owned; null makes the
  // thumbnailer's own (qixShellExSettingsManager).
  qixvSettings(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages,
               std::unique_ptr<qixSettingsManager> shellExStore = nullptr);
  ~qixvSettings() override;

  qixString GetName() const override { return "settings"; }
  // The categories and the first page, the switches' ids watched, the file
  // types, then every watched setting shown once.
  void BuildContent() override;
  // Knob slides, queued setting changes and the texture-cache default.
  void Update(qixvRenderDevice& device) override;
  void OnCategorySelected(const qixString& name, Rocket::Core::Element* pane, bool paneWasEmpty) override;
  bool ProcessCategoryEvent(const qixString& name, Rocket::Core::Event& event) override;
  void OnSettingCheckboxChanged(const qixString& optionName, bool state) override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  // Brings the controls in line with a setting's value (main thread).
  void OnSettingValue(int id, const qixVariant& value);
  // Whether a knob still slides or a change or a new selection waits to be
  // shown: the view then keeps drawing frames.
  bool IsAnimating();
  // Rebuilds the Screens page when it is the page shown.
  void RefreshScreensPage();

  // The option maps (45 switches).
  const std::map<std::int32_t, qixString>& GetOptionNameById() const { return m_optionNameById; }
  const std::map<qixString, std::int32_t>& GetIdByOptionName() const { return m_idByOptionName; }
  qixvSettingCheckboxUpdater& GetSwitchUpdater() { return m_switches; }
  const std::vector<FileType>& GetFileTypes() const { return m_fileTypes; }
  bool GetGridGuard() const { return m_gridGuard; }
  void SetGridGuard(bool on) { m_gridGuard = on; }

  // ---- Builders (qixvSettingsControls.cpp) -------------------------------
  void AddSettingSwitch(Rocket::Core::Element* parent, const qixString& optionName, const qixString& extraClasses,
                        const qixString& description, bool on, const qixString& offText, const qixString& onText);
  void BuildSettingImageRadios(Rocket::Core::Element* parent, const std::vector<qixvSettingRadioOption>& items,
                               const qixString& group, const qixString& descriptionKey,
                               const qixString& containerClass, const qixString& entryId);
  void BuildSettingSelection(Rocket::Core::Element* parent, const SelectionOptions& options, const qixString& name,
                             const qixString& descriptionKey, const qixString& current);
  Rocket::Core::Element* BuildSettingSlider(Rocket::Core::Element* parent, const qixString& name,
                                            const qixString& descriptionKey, std::int32_t minimum,
                                            std::int32_t maximum, std::int32_t position, std::int32_t step,
                                            bool withTextBox);

  // ---- Displays ------------------------------------------------------------
  void ShowUiScale(float value);
  void ShowDigitalZoom(float minimumScale);
  void ShowInertia(std::int32_t value);
  void ShowArrowKeyStep(float value);
  void ShowScaleBarLength(std::int32_t value);
  void ShowGridSize(std::int32_t value);
  void ShowGridColour(const qixString& colour);
  void ShowGridScale(std::int32_t value, bool exportScale);
  void ShowLoadingThreads(std::int32_t value);
  void ShowTextureCacheSize(std::int32_t mebibytes);
  void ShowThumbnailType(const qixString& type);
  void ShowActiveLayout(std::int32_t number);
  void ShowActiveLanguage(const qixString& elementId);
  void ShowFileTypes(const qixString& keys);
  void SetCheckedById(const qixString& id, bool checked);

  // ---- File types ----------------------------------------------------------
  void CollectFileTypes();
  void BuildFileTypeSwitches(Rocket::Core::Element* container);
  // Every extension of the file types whose key equals one of the keys
  // without case, in key order then list order (duplicates kept).
  std::vector<qixString> ExpandFileTypeExtensions(const std::vector<qixString>& keys) const;

  // ---- Pages (qixvSettingsPages.cpp) ---------------------------------------
  void BuildGeneralPage(Rocket::Core::Element* pane, bool build);
  void BuildBrowserPage(Rocket::Core::Element* pane, bool build);
  void BuildScaleBarPage(Rocket::Core::Element* pane, bool build);
  void BuildGridPage(Rocket::Core::Element* pane, bool build);
  void BuildNavigationPage(Rocket::Core::Element* pane, bool build);
  void BuildWidgetsPage(Rocket::Core::Element* pane, bool build);
  void BuildToolbarPage(Rocket::Core::Element* pane, bool build);
  void BuildPerformancePage(Rocket::Core::Element* pane, bool build);
  void BuildScreensPage(Rocket::Core::Element* pane, bool build);
  void BuildLanguagePage(Rocket::Core::Element* pane, bool build);

  // ---- Handlers (qixvSettingsHandlers.cpp) ---------------------------------
  using PageHandler = bool (qixvSettings::*)(const qixString& id, Rocket::Core::Event& event);
  bool OnGeneralEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnBrowserEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnScaleBarEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnGridEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnNavigationEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnWidgetsEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnToolbarEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnPerformanceEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnScreensEvent(const qixString& id, Rocket::Core::Event& event);
  bool OnLanguageEvent(const qixString& id, Rocket::Core::Event& event);

 private:
  void MapOptionNames();
  Rocket::Core::Element* FindElement(const qixString& id) const;
  // Puts the position into "<name>slider" and the label into "<name>value";
  // the slider, or null when the page is not built.
  Rocket::Core::Element* ShowSlider(const qixString& name, std::int32_t position, const qixString& label);
  // The pane's "form" when the page wraps its entries in one.
  static Rocket::Core::Element* PageForm(Rocket::Core::Element* pane);
  bool GetBool(int id);
  std::int32_t GetInt(int id);
  float GetFloat(int id);
  qixString GetText(int id);
  void ApplyPending();

  qixSettingsManager& m_manager;
  qixvSettingsHost* m_host;
  std::unique_ptr<qixSettingsManager> m_shellExStore;
  PageHandler m_handler = nullptr;
  std::vector<FileType> m_fileTypes;
  bool m_fileTypeGuard = false;
  bool m_gridGuard = false;
  bool m_textureCacheDefaultPending = false;
  qixvSettingCheckboxUpdater m_switches;
  std::map<std::int32_t, qixString> m_optionNameById;
  std::map<qixString, std::int32_t> m_idByOptionName;

  // Selections built lately, with the frames left: laid out again on the
  // next frames, so that the value they copy from their option (text that
  // exists only after a layout) is itself styled and drawn.
  std::vector<std::pair<Rocket::Core::Element*, int>> m_newSelections;

  std::thread::id m_mainThread;
  std::mutex m_pendingLock;
  std::vector<std::pair<int, qixVariant>> m_pending;
};

// The slider position of a digital zoom factor: 1 → 0, 2 → 1, 4 → 2,
// 8 → 3, any other → 1.
std::int32_t ZoomToSliderPosition(std::int32_t zoom);

// The value mappings of the sliders: setting value to position and to the
// value label's text (keys in brackets are translated by the GUI).
namespace qixvSettingsSliders {
std::int32_t UiScalePosition(float value);
qixString UiScaleText(float value);
float UiScaleFromPosition(std::int32_t position);
std::int32_t DigitalZoomPosition(float minimumScale);
qixString DigitalZoomText(float minimumScale);
float MinimumScaleFromPosition(std::int32_t position);
std::int32_t InertiaPosition(std::int32_t value);
qixString InertiaText(std::int32_t value);
std::int32_t ArrowKeyPosition(float value);
qixString ArrowKeyText(float value);
std::int32_t ScaleBarLengthPosition(std::int32_t value);
std::int32_t LoadingThreadsPosition(std::int32_t value);
std::int32_t TextureCachePosition(std::int32_t mebibytes);
qixString TextureCacheText(std::int32_t mebibytes);
qixString GridScaleText(std::int32_t value);
}  // namespace qixvSettingsSliders
