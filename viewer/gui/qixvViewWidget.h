#pragma once
// The view widget: a rotation ring with a marker circling it and the angle
// in its centre, a mirror button and a bird's-eye button. Pressing on the
// ring turns the view towards the pointer (snapping to a quarter turn
// within 30 degrees of it), dragging keeps turning it; a double click on
// the centre lets the user type an angle (digits and "-", Return applies).
//
// The user angle is the angle as the user reads it: 360 - a for an
// unmirrored view at navigator angle a, a when mirrored, rounded and
// brought into (-180, 180]. Main thread only.
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvWidget.h"

#include <optional>

class qixvViewWidget final : public qixvWidget {
 public:
  static constexpr int kSetting = 57;

  qixvViewWidget(qixSettingsManager* settings, qixvNavigator& navigator);

  void ProcessEvent(Rocket::Core::Event& event) override;
  qixSize GetSize() const override { return {70, 44}; }
  void Update() override;
  qixString GetName() const override { return "View"; }
  bool IsAvailable() override { return ReadBool(kSetting, true); }
  int GetSettingId() const override { return kSetting; }
  void Build() override;

  // The user angle of a navigator angle.
  static std::int32_t UserAngle(float angle, bool mirrored);
  // The text shown for a user angle ("0°" at zero).
  static qixString AngleText(std::int32_t userAngle);
  // The target of a press at pointer angle k (degrees): a quarter turn
  // within 30 degrees, else k.
  static float SnapTarget(float k);
  // The typed text as a whole number the way settings read text; none when
  // it lies beyond the 32-bit range.
  static std::optional<std::int32_t> ReadTypedAngle(const qixString& text);

  bool IsTyping() const { return m_typing; }
  bool IsDragging() const { return m_dragging; }
  Rocket::Core::Element* GetRing() const { return m_ring; }
  Rocket::Core::Element* GetText() const { return m_text; }
  Rocket::Core::Element* GetMarker() const { return m_marker; }
  Rocket::Core::Element* GetBirdsEye() const { return m_birdsEye; }
  Rocket::Core::Element* GetMirror() const { return m_mirror; }

 private:
  void ProcessKey(Rocket::Core::Event& event);
  void ApplyTypedText();
  void ProcessRingEvent(Rocket::Core::Event& event);

  Rocket::Core::Element* m_ring = nullptr;
  Rocket::Core::Element* m_marker = nullptr;
  Rocket::Core::Element* m_text = nullptr;
  Rocket::Core::Element* m_birdsEye = nullptr;
  Rocket::Core::Element* m_mirror = nullptr;
  qixvNavigator& m_navigator;
  float m_shownAngle = 361.0f;
  bool m_shownMirror = false;
  bool m_typing = false;
  bool m_dragging = false;
};
