#pragma once
// qixvImageControls: the window "imagecontrols" that adjusts how the active
// image document is shown. Its categories are the whole image ("lutCommon":
// gamma, brightness, contrast, red, green and blue, sharpening, the colour
// profile) and, for images of several channels, one per channel ("lut" +
// the channel's name: its gamma, intensity and display wavelength, an
// on/off switch). Every edit goes straight into the document's render
// state under its lock; the renderer reads it on the next frame.
//
// The look-up-table pane (qixvImageControlsLut.cpp) shows the whole-image
// or channel histogram from the view's graph loader, two handles and two
// boxes for the table's input limits, and the control line drawn by the
// window's own generator thread ("custom://lutcontrolline").
//
// Remembering (qixvImageControlsMemory.cpp): values are kept in the
// window's section "windows\imagecontrols" and restored into every image
// document that opens, as setting 40 ("noreset", "onrestart",
// "onfileclose") says. Channel keys are the channel's name after a prefix;
// names with a path separator, or keys longer than 200 bytes, are not
// remembered. The look-up-table limits are kept as ratios of the largest
// level per bit depth ("lutminratio(8)", "lutmaxratio(16)-DAPI"), so that a
// window set on a 16-bit slide reaches only 16-bit slides. A fluorescence
// slide (one whose render state has channels: several, or one described by
// a wavelength or a dark background) keeps its common values and limits
// under the same keys followed by "(fluorescence)"
// ("brightness(fluorescence)", "lutmaxratio(8)(fluorescence)"), so
// that its adjustments never reach a bright-field slide, nor the other way
// round; bright-field slides keep the plain keys. A colour picture whose
// one channel has no wavelength (an RGB slide on a dark background, as a
// slide server's may seem) is a bright-field slide.
//
// While a conference presenter drives the view (the navigator is locked),
// the sliders snap back to the render state: the local user cannot change
// what the presenter shows. A conference pane that follows nobody takes
// the user's input like any other.
//
// Main thread only; one per view, made by the view's window set.
#include "viewer/gui/qixvDocumentWindow.h"
#include "viewer/gui/qixvCategorisedGuiWindow.h"
#include "viewer/windows/qixvSettingSwitch.h"

#include <cstdint>
#include <map>
#include <memory>

class qixImage;
class qixvDocument;
class qixvGraphLoader;
class qixvHistogram;
class qixvImageControlsState;
class qixvImageDocument;
class qixvLutControlLineGenerator;
class qixvLutControlLineTexture;
class qixvRocketRenderInterface;
class qixvTileRenderState;

// What the window needs of its view: the view's graph loader (null: no
// histograms).
class qixvImageControlsHost {
 public:
  virtual ~qixvImageControlsHost() = default;
  virtual qixvGraphLoader* GetGraphLoader() = 0;
};

class qixvImageControls final : public qixvCategorisedGuiWindow,
                                public qixvSettingCheckboxListener,
                                public qixvDocumentWindow {
 public:
  qixvImageControls(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvImageControls() override;
  qixString GetName() const override { return "imagecontrols"; }

  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Shown without a control line yet: one is requested.
  void Show(int mode, bool store, bool modal) override;
  using qixvGuiWindow::Show;
  // Switch animation, focal-plane changes, changes made by others, the
  // control line and finished histograms.
  void Update(qixvRenderDevice& device) override;
  // A histogram or the control line is being made on a thread, or came in
  // the last two frames: taking it and laying out the grown window need
  // frames drawn. Never while the window is hidden.
  bool NeedsFrames();
  void OnCategorySelected(const qixString& name, Rocket::Core::Element* pane, bool paneWasEmpty) override;
  void SetCategories(const std::vector<Entry>& entries) override;
  // The list is its widest entry (at least 100dp) plus 58dp, "Reset all"
  // 48dp narrower; the controls beside it get the document's "min-width"
  // plus 15dp, plus 297dp while the look-up-table pane is open (neither in
  // a conference pane), and the window is exactly as wide as both. The
  // current category stays.
  void LayoutCategories() override;

  // qixvDocumentWindow
  void SetDocument(qixvDocument* document) override;
  // qixvSettingCheckboxListener
  void OnSettingCheckboxChanged(const qixString& optionName, bool state) override;

  // Restores the remembered values into a new document's render state.
  void LoadFromSettings(qixvTileRenderState* renderState, qixvImageDocument* document);
  // Stores one common value ("gamma", "brightness", ...) of the state.
  void SaveCommonValue(const qixString& name, qixvTileRenderState& state);
  // Stores every common and channel value of the state.
  void SaveAllValues(qixvTileRenderState& state);

  // Sets the current category's limits (in its bit depth) and, with
  // writeTexts, the two boxes.
  void SetLut(std::int32_t low, std::int32_t high, std::int32_t bits, bool writeTexts);

  // For tests and the view.
  qixvTileRenderState* GetRenderState() const { return m_renderState; }
  std::int32_t GetCurrentIndex() const { return m_currentCategory; }
  std::int32_t GetLutLow() const { return m_lutLow; }
  std::int32_t GetLutHigh() const { return m_lutHigh; }
  qixvSettingCheckboxUpdater& GetSwitchUpdater() { return *m_switches; }
  qixvHistogram* GetHistogram(std::int32_t index) const;
  qixvLutControlLineTexture* GetControlLine() const { return m_controlLine; }
  // The control line is being drawn on its thread.
  bool IsDrawingControlLine() const;
  const std::map<qixString, std::int32_t>& GetCategoryIndices() const { return m_categoryIndices; }

  // The next window to build its content is the first of a program run
  // (the reset setting's clean-up happens then). For tests.
  static void StartNewRun();

  // Cuts a channel title to at most maxBytes bytes without splitting a
  // UTF-8 character.
  static qixString CutUtf8(const qixString& text, std::size_t maxBytes);

  // Whether a slide's common values are remembered under the fluorescence
  // keys: several channels, or one channel described by a wavelength, or
  // one channel of a grey image (colourChannels 1; 0 when not known).
  static bool RemembersAsFluorescence(const qixvImageControlsState& state, std::int32_t colourChannels);

 private:
  struct Graph {
    qixString name;
    qixvHistogram* histogram = nullptr;  // the render interface's
  };

  // ---- Controls (qixvImageControls.cpp) ----
  bool IsConference() const;
  // A conference host drives the view (its navigator follows the host):
  // user input is ignored and the controls snap back to the render state.
  bool HostDrivesView() const;
  bool ChannelLutsAllowed() const;
  float EffectiveDefaultGamma() const;
  void ShowCommonControls();
  void ShowChannelControls(const qixString& id);
  void ShowOptionalGroups();
  static void ShowLutPaneChild(Rocket::Core::Element* child, bool shown);
  void RefreshSliders();
  void OnSliderChanged(const qixString& name, std::int32_t position);
  void OnLabelDoubleClick(const qixString& id);
  bool OnButton(const qixString& id);
  void SetSwitch(const qixString& name, bool checked);
  void SyncChannelSwitches();
  void SetDisplay(const char* id, bool shown);
  Rocket::Core::Element* Find(const char* id) const;
  qixvRocketRenderInterface* RenderInterface() const;
  qixvGraphLoader* GraphLoader() const;

  // ---- Look-up table (qixvImageControlsLut.cpp) ----
  void RequestLutGraphs();
  void CollectLutGraphs();
  void ShowLutGraph();
  void DragLutHandle(Rocket::Core::Event& event);
  void OnLutValueChanged();
  void OnLutValueBlur();
  void ResetLutLimits(bool low, bool high);
  void StretchLut();
  void ToggleLutPane();
  void SetLutPaneExpanded(bool expanded);
  void RequestControlLine();
  void TakeControlLine();
  void ForgetGraphs();
  std::int32_t CategoryBits() const;
  // The render state's (or current channel's) limits in the category's
  // bit depth.
  void StoredLimits(std::int32_t& low, std::int32_t& high) const;
  void LevelRange(std::int32_t& lowest, std::int32_t& highest) const;

  // ---- Remembering (qixvImageControlsMemory.cpp) ----
  qixString ResetOption() const;
  void SaveChannelValue(const qixString& slider, std::int32_t index);
  void ClearChannelValue(const qixString& slider, std::int32_t index);
  // Stores the current limits as ratios of the largest level; runs at
  // every limit change (and when a histogram arrives), so an unchanged
  // ratio is not written again.
  void SaveRatios();
  void FirstBuildCleanup();
  void ResetAll();
  float RememberedGamma(float defaultGamma) const;
  // "prefix" + the channel's name, or empty when it cannot be a key.
  static qixString ChannelKey(const qixString& prefix, const qixString& channel);
  // The key of a remembered limit ratio ("lutminratio", "lutmaxratio") at
  // the bit depth: "lutminratio(16)"; of a channel's, "lutminratio(16)-" +
  // its name (empty when that cannot be a key).
  static qixString LimitKey(const char* ratio, std::int32_t bits);
  static qixString ChannelLimitKey(const char* ratio, std::int32_t bits, const qixString& channel);
  // The key of a common value (or of the whole image's limits) for the
  // kind of slide: the key itself for a bright-field slide, key +
  // "(fluorescence)" for a fluorescence one.
  static qixString KindKey(const qixString& key, bool fluorescence);
  // RemembersAsFluorescence of the window's document.
  bool CurrentIsFluorescence() const;

  qixvDocument* m_document = nullptr;
  qixvImageDocument* m_imageDocument = nullptr;
  qixvTileRenderState* m_renderState = nullptr;
  std::unique_ptr<qixvImageControlsState> m_shadow;
  Rocket::Core::Element* m_lutPane = nullptr;
  bool m_hasProfileSource = false;
  std::int32_t m_colourChannels = 0;  // of the document's image; 0: none
  qixString m_signature;
  std::map<std::int32_t, Graph> m_graphs;
  std::int32_t m_lastFocusPlane = 0;
  std::int32_t m_lutLow = 0;
  std::int32_t m_lutHigh = 255;
  std::int32_t m_lastMouseX = 0;
  std::unique_ptr<qixvLutControlLineGenerator> m_generator;
  std::int32_t m_arrivalFrames = 0;  // frames still wanted after the work ended
  bool m_graphsDeferred = false;     // histograms asked for while hidden: made at the show
  qixvLutControlLineTexture* m_controlLine = nullptr;
  std::int32_t m_currentCategory = -1;
  bool m_switchNotifications = true;
  bool m_refreshingSliders = false;
  std::map<qixString, std::int32_t> m_categoryIndices;
  std::map<const qixvImageDocument*, std::pair<std::weak_ptr<int>, qixString>> m_lastCategory;
  std::unique_ptr<qixvSettingCheckboxUpdater> m_switches;
  bool m_userInteraction = false;
  bool m_lutExpanded = false;
};
