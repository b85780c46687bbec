#pragma once
// qixvImageTitle: the caption box with an icon and the image's title at the
// top left of an image pane, above the label tag, inside the image's label
// and title container (qixvImageLabelTitleContainer). It slides down into
// place in eight frames (margin-top -40, -35 ... 0 dp) and back up when
// hidden; a right click opens the title menu (qixvTitleTagMenu), whose
// choices write the viewer settings 60, 89, 90 and 91.
//
// Elements (made by Build under the container element): "titletag%p"
// (classes "titletag" and "widget") holding "titleicon%p" (classes
// "titleTag titleicon"), the text "titletext%p" and a "labelGap" div; the
// title holds one reference on its element. gui/labeltags.rcss styles them.
// Main thread only.
#include "foundation/qixColor.h"
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvMenuListener.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvViewMenus.h"

#include <cstdint>

class qixSettingsManager;

class qixvImageTitle final : public qixvMenuListener, public Rocket::Core::EventListener {
 public:
  static constexpr std::int32_t kSteps = 8;

  // settings: borrowed (null: no menu choices); caseTag: the title of one
  // slide of a case view.
  qixvImageTitle(qixSettingsManager* settings, bool caseTag);
  ~qixvImageTitle() override;
  qixvImageTitle(const qixvImageTitle&) = delete;
  qixvImageTitle& operator=(const qixvImageTitle&) = delete;

  // Makes the tag under the parent with the text shown literally and
  // measures it (the parent must be displayed); then hides it.
  void Build(Rocket::Core::Element* parent, const qixString& text);
  // One frame: grows or shrinks the step by one towards shown, places the
  // tag (margin-top step x 5 - 40 dp) and refreshes the menu's flags. With
  // setting 89 on the tag gets the grey background, and loses it again when
  // the setting is off.
  void Update();
  void SetBorderColour(const qixColor& colour);

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

  void SetShown(bool shown) { m_shown = shown; }
  bool IsShown() const { return m_shown; }
  // Jumps the animation to its end (shown) or start.
  void SetStep(std::int32_t step) { m_step = step; }
  std::int32_t GetStep() const { return m_step; }
  std::int32_t GetWidth() const { return m_width; }
  std::int32_t GetHeight() const { return m_height; }
  std::int32_t GetTopMargin() const { return m_topMargin; }
  bool IsHovered() const { return m_hovered; }
  Rocket::Core::Element* GetElement() const { return m_element; }
  qixvTitleTagMenu& GetMenu() { return m_menu; }
  const qixString& GetText() const { return m_text; }

 private:
  qixvEventBindingList m_bindings;
  bool m_shown = false;
  std::int32_t m_step = 0;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_topMargin = -40;
  Rocket::Core::Element* m_element = nullptr;  // one reference held
  // The menu's document is loaded at the first right click (MakeMenu), not
  // with the tag: a slide's first frame has enough to do.
  bool MakeMenu();

  qixvTitleTagMenu m_menu;
  bool m_menuMade = false;
  bool m_menuFailed = false;  // logged once; the tag then has no menu
  qixString m_text;
  qixSettingsManager* m_settings;
  bool m_hovered = false;
  bool m_caseTag;
  bool m_grey = false;
};

// The show choices both tag menus offer for their setting (0 never, 1
// always, 2 with the tab strip): "nevershow" + noun, "show" + noun, "hide"
// + noun, and "showcaselabels" (setting 89 toggled, written as 1 or 0).
// False for any other id.
bool ApplyTagShowChoice(qixSettingsManager& settings, const qixString& id, const qixString& noun, int showSetting);
// The setting's value, or the fallback without settings or when the store
// does not know the id (another program's settings).
qixVariant TagSetting(qixSettingsManager* settings, int id, const qixVariant& fallback);
// The tags' frame in a case view: a solid 3-pixel border of the colour.
// Nothing for a null element.
void SetTagBorderColour(Rocket::Core::Element* element, const qixColor& colour);
// Loads a tag's menu document into the element's context the first time it
// is asked (made and failed are the tag's flags); a failure is logged once,
// naming the tag, and the tag then has no menu. Whether the menu is made.
bool MakeTagMenu(qixvMenu& menu, Rocket::Core::Element* element, bool& made, bool& failed, const char* tag);
// Whole pixels for a length in dp at the element's context (rounded up).
std::int32_t qixvDpToPixels(Rocket::Core::Element* element, float dp);
