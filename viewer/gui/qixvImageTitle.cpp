/*
 * Shows an image's title as a tag that slides in and out, and turns the picks of its menu into
 * viewer settings. Build creates and measures the element once; Update then moves it frame by
 * frame, following the flag set by SetShown. Events reach ProcessEvent, which tracks hovering and
 * opens the menu, and a chosen entry comes back through OnMenuItem. What that writes is picked up
 * by a later Update. The free functions take their state as arguments, so another tag can use them
 * with its own noun, setting and flags.
 */
#include "viewer/gui/qixvImageTitle.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <cmath>

namespace {

constexpr int kTitleShow = 60;
constexpr int kCaseLabels = 89;
constexpr int kSeparateLabel = 90;
constexpr int kSeparateTitle = 91;

}  // namespace

// Without an element, a context or a render interface the global UI scale decides: 32 dp at a
// scale of 1.1 are 35.2, so 36 pixels.
std::int32_t qixvDpToPixels(Rocket::Core::Element* element, float dp)
{
  Rocket::Core::Context* context = element != nullptr ? element->GetContext() : nullptr;
  if (context != nullptr)
    if (Rocket::Core::RenderInterface* render = context->GetRenderInterface()) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp * Rocket::Core::GetUiScale()));
}

qixvImageTitle::qixvImageTitle(qixSettingsManager* settings, bool caseTag)
    : m_menu(this), m_settings(settings), m_caseTag(caseTag)
{
}

qixvImageTitle::~qixvImageTitle()
{
  // The bindings name this object as listener and the parent can keep the element alive, so they
  // go before the reference does.
  RemoveAllEventBindings(m_bindings);
  if (m_element != nullptr) m_element->RemoveReference();
}

void qixvImageTitle::Build(Rocket::Core::Element* parent, const qixString& text)
{
  if (parent == nullptr || m_element != nullptr) return;
  Rocket::Core::Element* element = CreateChildElement(parent, "", "titletag widget", "div");
  // The element's address makes the ids unique, so several titles can share one document and each
  // still finds its own text.
  const qixString self = FormatString("%p", static_cast<void*>(element));
  element->SetId("titletag" + self);
  element->SetInnerRML(FormatString("<div id='titleicon%s' class='titleTag titleicon'/><span id='titletext%s'>%s</span>",
                                    self.c_str(), self.c_str(), EscapeXmlText(text).c_str()));
  // An element with display none has no size, so the tag is displayed and laid out before its
  // width and height are read.
  element->SetProperty("display", "block");
  element->SetProperty("z-index", "1");
  m_text = text;
  element->AddReference();
  m_element = element;
  if (Rocket::Core::ElementDocument* document = element->GetOwnerDocument()) document->UpdateLayout();
  Rocket::Core::Element* span = element->GetElementById("titletext" + self);
  // Text 100 pixels wide gives 132 where 32 dp are 32 pixels. Update keeps writing this width and
  // does not measure again.
  m_width = (span != nullptr ? static_cast<std::int32_t>(span->GetOffsetWidth()) : 0) + qixvDpToPixels(element, 32);
  m_height = static_cast<std::int32_t>(element->GetOffsetHeight());
  element->SetProperty("display", "none");
  // Added after measuring, so the gap is not counted in m_height.
  CreateChildElement(element, "", "labelGap", "div");
  m_menu.isCaseView = m_caseTag;
  for (const char* event : {"click", "mouseover", "mouseout"}) AddEventBinding(m_bindings, element, event, this, false);
}

void qixvImageTitle::Update()
{
  if (m_element == nullptr) return;
  if (m_shown) {
    m_element->SetProperty("display", "block");
    m_step = std::min(m_step + 1, kSteps);
  } else {
    m_step = std::max(m_step - 1, 0);
    // At step 0 the tag leaves the layout, and the return skips the settings reads and style
    // changes below.
    if (m_step == 0) {
      m_element->SetProperty("display", "none");
      return;
    }
  }
  if (m_settings != nullptr) {
    m_menu.isCaseView = m_caseTag;
    try {
      m_menu.RefreshFromSettings(*m_settings);
    } catch (const qixException&) {
      // Another program's settings: the menu keeps its flags.
    }
  }
  // Step 3 gives 3 x 5 - 40 = -25 dp, step 8 gives 0.
  m_topMargin = static_cast<std::int32_t>(m_step * 5.0 - 40);
  m_element->SetProperty("margin-top", FormatString("%ddp", m_topMargin));
  m_element->SetProperty("width", FormatString("%dpx", m_width));
  m_element->SetProperty("height", FormatString("%dpx", m_height));
  // The grey plate goes with setting 89 both ways (it used to stay once
  // set, which left every title grey until the program started again).
  const bool grey = TagSetting(m_settings, kCaseLabels, qixVariant(false)).GetBool();
  if (grey != m_grey) {
    if (grey)
      m_element->SetProperty("background-color", "#ededed");
    else
      m_element->RemoveProperty("background-color");
    m_grey = grey;
  }
}

bool qixvImageTitle::MakeMenu() { return MakeTagMenu(m_menu, m_element, m_menuMade, m_menuFailed, "Title"); }

void qixvImageTitle::SetBorderColour(const qixColor& colour) { SetTagBorderColour(m_element, colour); }

bool MakeTagMenu(qixvMenu& menu, Rocket::Core::Element* element, bool& made, bool& failed, const char* tag)
{
  if (made || failed || element == nullptr) return made;
  Rocket::Core::Context* context = element->GetContext();
  // The failed flag stays clear here, so a later click tries again; after an exception no further
  // try is made.
  if (context == nullptr) return false;
  try {
    menu.CreateAsRoot(context);
    made = true;
  } catch (const qixException& error) {
    LogMessage(qixString(tag) + " tag without menu: " + error.what());
    failed = true;
  }
  return made;
}

void SetTagBorderColour(Rocket::Core::Element* element, const qixColor& colour)
{
  if (element == nullptr) return;
  element->SetProperty("border-style", "solid");
  element->SetProperty("border-width", "3px");
  element->SetProperty("border-color",
                       FormatString("rgb(%u, %u, %u)", colour.GetRed8(), colour.GetGreen8(), colour.GetBlue8()));
}

void qixvImageTitle::ProcessEvent(Rocket::Core::Event& event)
{
  const std::string& type = event.GetType();
  if (type == "click") {
    // MakeMenu stands last so that a click with another button, or without settings, does not load
    // the menu document.
    if (event.GetParameter<int>("button", 0) != 1 || m_settings == nullptr || !MakeMenu()) return;
    m_menu.ShowAt(event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0), *m_settings);
  } else if (type == "mouseover") {
    m_hovered = true;
  } else if (type == "mouseout" && event.GetTargetElement() == m_element) {
    // A mouseout that bubbles up from the icon or the text is ignored, as the pointer may still be
    // over the tag.
    m_hovered = false;
  }
}

void qixvImageTitle::OnMenuItem(qixvMenu* /*menu*/, const qixString& id, std::int32_t /*button*/,
                                Rocket::Core::Element* /*target*/, Rocket::Core::Element* /*current*/)
{
  if (m_settings == nullptr || ApplyTagShowChoice(*m_settings, id, "title", kTitleShow)) return;
  if (id == "showseparatecaseviewlabel") {
    m_settings->SetSetting(kSeparateLabel, qixVariant(true));
    m_settings->SetSetting(kSeparateTitle, qixVariant(false));
  }
}

bool ApplyTagShowChoice(qixSettingsManager& settings, const qixString& id, const qixString& noun, int showSetting)
{
  if (id == "hide" + noun)
    settings.SetSetting(showSetting, qixVariant(2));
  else if (id == "show" + noun)
    settings.SetSetting(showSetting, qixVariant(1));
  else if (id == "nevershow" + noun)
    settings.SetSetting(showSetting, qixVariant(0));
  else if (id == "showcaselabels")
    settings.SetSetting(kCaseLabels, qixVariant(settings.GetSetting(kCaseLabels).GetInt() == 0 ? 1 : 0));
  else
    return false;
  return true;
}

qixVariant TagSetting(qixSettingsManager* settings, int id, const qixVariant& fallback)
{
  if (settings == nullptr) return fallback;
  try {
    const qixVariant value = settings->GetSetting(id);
    // A null value in the store counts as missing too.
    return value.IsNull() ? fallback : value;
  } catch (const qixException&) {
    return fallback;
  }
}
