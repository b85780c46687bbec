#pragma once
// qixvImageLabel: the photograph of the slide's label ("LabelImage" meta
// image) as a small picture below the title tag, inside the image's label
// and title container. Its longer side is setting 9 ("label"/"size", dp:
// 64, 128, 192); a left click turns it a quarter to the left (setting 10);
// a right click opens qixvImageLabelMenu (sizes, turning, show settings 8,
// export, case-view choices 89-91). It grows in over eight frames and
// shrinks away in eight. Every label watches setting 9 and rebuilds its
// picture when the size changes.
//
// The picture is a custom texture of the pane context's render interface
// named by the photograph's address ("custom://%p"); the element
// "labeltag%p" (class "widget") holds the "img" "labelimage%p". An image
// without a label photograph (or whose texture cannot be made) gets no
// element: the label then never shows. Main thread only.
#include "foundation/qixColor.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <functional>

class qixImage;

class qixvImageLabelMenu final : public qixvMenu {
 public:
  explicit qixvImageLabelMenu(qixvMenuListener* listener) : qixvMenu(listener) {}
  void BuildItems() override;
  void Invalidate() { built = false; }

  std::int32_t labelSize = 0;
  bool showOn = false;
  bool exportAllowed = true;
  bool built = false;
  bool caseTag = false;
  bool caseLabels = false;
  bool separateCaseLabels = false;
};

class qixvImageLabel final : public qixvMenuListener,
                             public Rocket::Core::EventListener,
                             public qixSettingsChangeListener {
 public:
  static constexpr std::int32_t kSteps = 8;

  // settings borrowed; exportLabel exports the image's label photograph
  // (the image document's ExportLabel; empty: no export).
  qixvImageLabel(qixSettingsManager* settings, std::function<void(qixImage*)> exportLabel, bool caseTag);
  ~qixvImageLabel() override;
  qixvImageLabel(const qixvImageLabel&) = delete;
  qixvImageLabel& operator=(const qixvImageLabel&) = delete;

  // Builds or rebuilds the picture at the size setting, turned by the angle
  // (0, 90, 180, 270), and the tag element under the parent when missing.
  void Build(Rocket::Core::Element* parent, qixImage* image, std::int32_t angle);
  // One frame: the step towards shown, then margin-top in pixels and the
  // current size.
  void Update(std::int32_t topMargin);
  // The picture's size at the full step, unturned (pixels).
  qixSize GetBaseSize() const;
  // The animated size (turned).
  qixSize GetCurrentSize() const;
  void SetBorderColour(const qixColor& colour);
  // A quarter turn to the left, stored in setting 10, and a rebuild.
  void Rotate();

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  void SetShown(bool shown) { m_shown = shown; }
  bool IsShown() const { return m_shown; }
  void SetStep(std::int32_t step) { m_step = step; }
  std::int32_t GetStep() const { return m_step; }
  std::int32_t GetAngle() const { return m_angle; }
  bool HasLabel() const { return m_hasLabel; }
  bool IsHovered() const { return m_hovered; }
  Rocket::Core::Element* GetElement() const { return m_element; }
  qixvImageLabelMenu& GetMenu() { return m_menu; }
  const qixString& GetTextureName() const { return m_textureName; }
  // Rebuilds done (for the tests).
  std::int32_t GetBuildCount() const { return m_builds; }

 private:
  qixImage* LabelPhotograph() const;
  std::int32_t SizeInPixels() const;

  qixSettingsManager* m_settings;
  std::function<void(qixImage*)> m_exportLabel;
  qixvEventBindingList m_bindings;
  bool m_shown = false;
  bool m_hasLabel = false;
  bool m_caseTag;
  std::int32_t m_step = 0;
  std::int32_t m_angle = 0;
  // The menu's document is loaded at the first right click (MakeMenu), not
  // with the tag: a slide's first frame has enough to do.
  bool MakeMenu();

  qixvImageLabelMenu m_menu;
  bool m_menuMade = false;
  bool m_menuFailed = false;  // logged once; the tag then has no menu
  qixString m_textureName;
  Rocket::Core::Element* m_element = nullptr;  // one reference held
  Rocket::Core::Element* m_parent = nullptr;   // one reference held
  qixImage* m_image = nullptr;
  bool m_hovered = false;
  std::int32_t m_builds = 0;
};
