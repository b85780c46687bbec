#pragma once
// qixvImageLabelTitleContainer: the box at the top left of an image pane
// that holds the image's title tag (qixvImageTitle) above its label tag
// (qixvImageLabel). From the settings 8 (label) and 60 (title): 0 never, 1
// always, 2 while the pane's tab strip shows or the box is hovered; it
// sizes itself around the tags, slides in from the pane's left edge in
// eight frames and out again, and stays while one of the tag menus is open.
//
// Element: "labeltitlecontainer%p" (class "labeltitlecontainer", the
// image's address) holding "labeltitlecont%p", in which the tags live.
// The image document makes one per image and drives it every frame
// (UpdateVisibility, Layout). Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvImageLabel.h"
#include "viewer/gui/qixvImageTitle.h"

#include <functional>
#include <memory>

class qixImage;

class qixvImageLabelTitleContainer final : public qixSettingsChangeListener,
                                           public Rocket::Core::EventListener,
                                           public qixvDocumentTags {
 public:
  static constexpr std::int32_t kSteps = 8;

  qixvImageLabelTitleContainer(qixSettingsManager* settings, std::function<void(qixImage*)> exportLabel);
  ~qixvImageLabelTitleContainer() override;
  qixvImageLabelTitleContainer(const qixvImageLabelTitleContainer&) = delete;
  qixvImageLabelTitleContainer& operator=(const qixvImageLabelTitleContainer&) = delete;

  // Makes the box under the parent (the pane's element) with the image's
  // title and label tags. An image without a "Title" shows the fallback
  // (the document's title) rather than an empty tag.
  void Create(Rocket::Core::Element* parent, qixImage* image, const qixString& fallbackTitle = qixString());
  // Every frame, before Layout: which tags are wanted (the tab strip's
  // flag is the document's).
  void UpdateVisibility(bool tabStripShown);
  // Every frame: sizes, animation and place; insets in pixels (the
  // toolbar and tab strip over the pane).
  void Layout(const qixPoint& insets);

  // qixvDocumentTags
  void Update(bool tabStripShown, const qixPoint& insets) override
  {
    UpdateVisibility(tabStripShown);
    Layout(insets);
  }
  bool IsUnderPointer() const override { return m_hovered || m_title.IsHovered() || m_label.IsHovered(); }

  void OnSettingVariantChanged(int id, const qixVariant& value) override;
  void ProcessEvent(Rocket::Core::Event& event) override;

  // The tags' shown flags from the settings (and the label photograph).
  void RefreshTagVisibility();
  qixSize ComputeSize() const;

  bool IsVisible() const { return m_visible; }
  std::int32_t GetStep() const { return m_step; }
  Rocket::Core::Element* GetElement() const { return m_element; }
  qixvImageTitle& GetTitle() { return m_title; }
  qixvImageLabel& GetLabel() { return m_label; }

 private:
  std::int32_t Setting(int id) const;
  void HideAtOnce();

  qixSettingsManager* m_settings;
  qixvEventBindingList m_bindings;
  bool m_hovered = false;
  qixvImageTitle m_title;
  qixvImageLabel m_label;
  Rocket::Core::Element* m_element = nullptr;  // one reference held
  Rocket::Core::Element* m_inner = nullptr;    // owned by m_element
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_step = 0;
  bool m_visible = false;
  qixImage* m_image = nullptr;
};
