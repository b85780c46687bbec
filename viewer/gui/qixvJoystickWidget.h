#pragma once
// The joystick widget: a circle with a knob. Pulling the knob with the left
// button pans the view continuously in the knob's direction (1.5 view
// pixels per frame for each pixel of pull, at most 26 pixels of pull);
// releasing it lets the view coast and the knob spring back. A wheel turn
// over the widget goes to the view's current tool as over the image.
// Setting 17 inverts the direction. Main thread only.
#include "viewer/gui/qixvWidget.h"

class qixvImageDocument;

class qixvJoystickWidget final : public qixvWidget {
 public:
  static constexpr int kSetting = 58, kInvert = 17;
  // The knob's reach in pixels (not scaled with the UI).
  static constexpr std::int32_t kReach = 26;

  qixvJoystickWidget(qixSettingsManager* settings, qixvImageDocument& document);

  void ProcessEvent(Rocket::Core::Event& event) override;
  qixSize GetSize() const override { return {70, 70}; }
  void Update() override {}
  qixString GetName() const override { return "JoyStick"; }
  bool IsAvailable() override { return ReadBool(kSetting, true); }
  int GetSettingId() const override { return kSetting; }
  void Build() override;

  // The knob offset (pixels from the circle's centre) for a pull, and the
  // pan velocity it gives for the view's angle and mirror.
  static qixPoint KnobOffset(std::int32_t dx, std::int32_t dy);
  static qixPointF PanVelocity(const qixPoint& knob, bool inverted, float angle, bool mirrored);

  Rocket::Core::Element* GetCircle() const { return m_circle; }
  Rocket::Core::Element* GetKnob() const { return m_knob; }

 private:
  void PlaceKnob(const qixPoint& offset);

  Rocket::Core::Element* m_circle = nullptr;
  Rocket::Core::Element* m_knob = nullptr;
  qixvImageDocument& m_document;
};
