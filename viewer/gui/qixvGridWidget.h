#pragma once
// The grid widget and its settings pane. While the grid overlay is on
// (setting 3), the widget shows the name of the cell under the pointer; a
// click slides in a pane that changes, for this document only, the cell
// size, the colour and the x and y offset of the grid, or switches the
// grid off. The stored defaults (settings 4 and 5) reach every built pane
// when they change.
//
// Units: the pane's size and offsets are micrometres; the grid's offsets
// are image pixels. Safe form: a size of 0 (stored or typed) is applied as
// 1, so the offsets' proportion never divides by zero. Main thread only.
#include "foundation/qixSettingsManager.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvWidget.h"

class qixvImageDocument;

// An "input" of type "range" with the class and id, appended to the
// parent, "min", "max", "step", "value" and "default" set as integers.
Rocket::Core::Element* CreateRangeElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& className, std::int32_t min, std::int32_t max,
                                          std::int32_t step, std::int32_t value);

class qixvGridWidgetSettings final : public Rocket::Core::EventListener, public qixSettingsChangeListener {
 public:
  static constexpr int kShowGrid = 3, kSpacing = 4, kColour = 5;
  static constexpr std::int32_t kMaxSize = 5000;

  explicit qixvGridWidgetSettings(qixSettingsManager* settings);
  ~qixvGridWidgetSettings() override;

  // Builds the pane under the parent for the document, then applies the
  // stored size and colour.
  void Build(Rocket::Core::Element* parent, qixvImageDocument& document);
  bool IsBuilt() const { return m_pane != nullptr; }
  void Show(bool on);
  bool IsShown() const { return m_shown; }
  // The pane has not reached its place (in or out) yet.
  bool IsSliding() const { return m_pane != nullptr && (m_shown ? m_step < 8 : m_step > 0); }
  // One slide frame; y: the widget's bottom in pixels of the parent.
  void Animate(std::int32_t y);
  void SetSize(const qixString& text);
  void SetOffsets(const qixString& x, const qixString& y, bool fromTextBox);
  void SetColour(const qixString& text);
  // Every input is given the value it holds ("change" applies it).
  void CommitInputs();

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  std::int32_t GetStep() const { return m_step; }
  std::int32_t GetCurrentSize() const { return m_size; }
  Rocket::Core::Element* GetPane() const { return m_pane; }
  Rocket::Core::Element* GetSizeSlider() const { return m_sizeSlider; }
  Rocket::Core::Element* GetSizeBox() const { return m_sizeBox; }
  Rocket::Core::Element* GetXSlider() const { return m_xSlider; }
  Rocket::Core::Element* GetXBox() const { return m_xBox; }
  Rocket::Core::Element* GetYSlider() const { return m_ySlider; }
  Rocket::Core::Element* GetYBox() const { return m_yBox; }
  Rocket::Core::Element* GetColourButtons() const { return m_colours; }

 private:
  void Bind(Rocket::Core::Element* element, const char* event);

  qixvImageDocument* m_document = nullptr;
  Rocket::Core::Element* m_pane = nullptr;
  Rocket::Core::Element* m_xSlider = nullptr;
  Rocket::Core::Element* m_xBox = nullptr;
  Rocket::Core::Element* m_xLabel = nullptr;
  Rocket::Core::Element* m_ySlider = nullptr;
  Rocket::Core::Element* m_yBox = nullptr;
  Rocket::Core::Element* m_yLabel = nullptr;
  Rocket::Core::Element* m_sizeSlider = nullptr;
  Rocket::Core::Element* m_sizeBox = nullptr;
  Rocket::Core::Element* m_sizeIcon = nullptr;
  Rocket::Core::Element* m_hideButton = nullptr;
  Rocket::Core::Element* m_colours = nullptr;
  bool m_shown = false;
  std::int32_t m_step = 0;
  bool m_guard = false;
  std::int32_t m_size = 1;
  qixSettingsManager* m_settings;
  qixvEventBindingList m_bindings;
};

class qixvGridWidget final : public qixvWidget {
 public:
  static constexpr int kSetting = 59;

  qixvGridWidget(qixSettingsManager* settings, qixvImageDocument& document);
  ~qixvGridWidget() override;

  void ProcessEvent(Rocket::Core::Event& event) override;
  qixSize GetSize() const override { return {70, 34}; }
  void Update() override;
  qixString GetName() const override { return "Grid"; }
  bool IsAvailable() override;
  int GetSettingId() const override { return kSetting; }
  void SetVisible(bool visible) override;
  void Build() override;
  std::vector<qixvMenuItem> GetMenuItems() override;
  void Hide(const qixString& itemId) override;

  qixvGridWidgetSettings& GetPane() { return m_pane; }
  Rocket::Core::Element* GetText() const { return m_text; }

 private:
  Rocket::Core::Element* m_text = nullptr;
  qixString m_cellName;
  qixvImageDocument& m_document;
  qixvGridWidgetSettings m_pane;
};
