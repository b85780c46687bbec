#pragma once
// The history widget: back and forward buttons over the positions the
// navigator recorded. A click steps to the nearest stop, holding the button
// past 20 frames steps through every recorded position, Ctrl with a click
// jumps; the stepping itself is the navigator's per-frame work. Each button
// has an enabled and a disabled form, one of which is shown. Its menu
// saves the history as a recording file ("savehistory") or writes its
// positions as a sequence of pictures ("exportvideo"). Main thread only.
#include "viewer/gui/qixvWidget.h"

class qixvImageDocument;

class qixvHistoryWidget final : public qixvWidget {
 public:
  static constexpr int kSetting = 56;

  qixvHistoryWidget(qixSettingsManager* settings, qixvImageDocument& document);

  void ProcessEvent(Rocket::Core::Event& event) override;
  qixSize GetSize() const override { return {70, 36}; }
  void Update() override;
  qixString GetName() const override { return "History"; }
  bool IsAvailable() override { return ReadBool(kSetting, true); }
  int GetSettingId() const override { return kSetting; }
  void Build() override;
  std::vector<qixvMenuItem> GetMenuItems() override;
  void Hide(const qixString& itemId) override;

  // Buttons: 0 back, 1 back disabled, 2 forward, 3 forward disabled.
  Rocket::Core::Element* GetButton(int index) const { return m_buttons[index]; }

 private:
  Rocket::Core::Element* m_buttons[4] = {nullptr, nullptr, nullptr, nullptr};
  qixvImageDocument& m_document;
};
