#pragma once
// The focus widget: the z offset of the focal plane shown ("1.5 µm",
// "0 µm", "-500 nm") between an up and a down arrow that step the plane,
// for slides with several focal planes. qixvFocusWidgetBase holds the text
// logic, which the main toolbar's focus button shares. Main thread only.
#include "viewer/gui/qixvWidget.h"

class qixvImageDocument;

class qixvFocusWidgetBase {
 public:
  // The three flattened views and their menu ids.
  static constexpr std::int32_t kSobel3x3 = -2147483647, kSobel5x5 = -2147483646, kMaxProjection = -2147483645;

  // Rewrites the text when the plane's z (or the flattened view) changed.
  void UpdateFocusText(Rocket::Core::Element* text, qixvImageDocument* document);
  // The text of a plane's z offset in nanometres.
  static qixString PlaneText(std::int32_t zNm);

 private:
  std::int32_t m_shown = 2147483647;
};

class qixvFocusWidget final : public qixvWidget, public qixvFocusWidgetBase {
 public:
  static constexpr int kSetting = 55;

  qixvFocusWidget(qixSettingsManager* settings, qixvImageDocument& document);

  void ProcessEvent(Rocket::Core::Event& event) override;
  qixSize GetSize() const override { return {70, 35}; }
  void Update() override { UpdateFocusText(m_text, &m_document); }
  qixString GetName() const override { return "Focus"; }
  bool IsAvailable() override { return ReadBool(kSetting, true); }
  int GetSettingId() const override { return kSetting; }
  void Build() override;
  std::vector<qixvMenuItem> GetMenuItems() override;
  void PrepareMenu(qixvWidgetMenu& menu) override;
  void Hide(const qixString& itemId) override;

  Rocket::Core::Element* GetText() const { return m_text; }
  Rocket::Core::Element* GetUpArrow() const { return m_up; }
  Rocket::Core::Element* GetDownArrow() const { return m_down; }

 private:
  Rocket::Core::Element* m_text = nullptr;
  Rocket::Core::Element* m_up = nullptr;
  Rocket::Core::Element* m_down = nullptr;
  qixvImageDocument& m_document;
};
