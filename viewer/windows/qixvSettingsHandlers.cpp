// What a control of each settings page writes when the user changes it.
// Switches named in the option maps never come here; the handlers see the
// other controls' "change", "blur" and "click" events.
#include "viewer/windows/qixvSettings.h"

#include "foundation/qixException.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/browser/qixvBrowser.h"
#include "viewer/browser/qixvMetadataCache.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>

namespace {

using Element = Rocket::Core::Element;

// A control's value text read as an integer: 0 when it is no number.
std::int32_t IntegerOf(const qixString& text)
{
  try {
    // Callers must cope with 0, since it can also mean unreadable text. The grid spacing raises it
    // to 1, and the slider mappings send it to one of their stops.
    return qixVariant(text).GetInt();
  } catch (const qixException&) {
    return 0;
  }
}

qixString Attribute(Element* element, const char* name)
{
  return qixString(element->GetAttribute<Rocket::Core::String>(name, ""));
}

// The clicked element, or its parent when it has no id.
Element* Clicked(Rocket::Core::Event& event)
{
  Element* element = event.GetTargetElement();
  // Climbs one level only, which is enough for a click on the text inside a button.
  // OnLanguageEvent, whose entries hold nested elements, walks up by itself.
  if (element != nullptr && element->GetId().empty() && element->GetParentNode() != nullptr)
    element = element->GetParentNode();
  return element;
}

}  // namespace

bool qixvSettings::OnGeneralEvent(const qixString& id, Rocket::Core::Event& event)
{
  if (event != "change") return false;
  Element* element = event.GetTargetElement();
  if (id == "uiscaleslider") {
    // The slider holds a stop from 1 to 3, but the setting holds the factor: stop 2 is stored as
    // 1.5. ShowUiScale does the opposite when the page is built.
    m_manager.SetSetting(77, qixVariant(static_cast<double>(
                                 qixvSettingsSliders::UiScaleFromPosition(IntegerOf(GetFormControlValue(element))))));
  } else if (id == "imagecontrolsresetoptions") {
    const qixString value = GetSelectValue(element);
    // An empty value means that no option is selected, and the stored choice is then kept.
    if (!value.empty()) m_manager.SetSetting(40, qixVariant(value));
  } else if (id == "viewerorientation") {
    const qixString value = GetSelectValue(element);
    if (!value.empty()) m_manager.SetSetting(28, qixVariant(value));
  }
  return false;
}

bool qixvSettings::OnBrowserEvent(const qixString&, Rocket::Core::Event& event)
{
  if (event == "change") {
    Element* element = event.GetTargetElement();
    const qixString name = Attribute(element, "name");
    const qixString value = Attribute(element, "value");
    // Only a radio that holds the check writes, so a "change" from one that has just lost it can't
    // store the old type.
    if (name == "thumbnailtype" && element->HasAttribute("checked")) {
      m_manager.SetSetting(1000, qixVariant(value));
      // The type is kept in two stores under the same number. Both are written together so that
      // they agree.
      m_shellExStore->SetSetting(1000, qixVariant(value));
    } else if (element->IsClassSet("filetype") && !m_fileTypeGuard) {
      // The list is rebuilt from all the checked switches, not patched with the one that changed.
      // With "tif" and "jpg" checked it becomes "tif,jpg", the form that ShowFileTypes splits
      // again.
      qixString joined;
      if (Element* types = FindElement("filetypes")) {
        Rocket::Core::ElementList inputs;
        types->GetElementsByClassName(inputs, "filetype");
        for (Element* input : inputs)
          if (input->HasAttribute("checked")) joined += qixString(input->GetId()) + ",";
      }
      // Drops the trailing comma. The test is needed because nothing may be checked; the setting
      // then becomes an empty string.
      if (!joined.empty()) joined.pop_back();
      m_manager.SetSetting(49, qixVariant(joined));
    }
    return false;
  }
  if (event != "click") return false;
  Element* clicked = Clicked(event);
  if (clicked == nullptr || clicked->GetId() != "browserclearcache") return false;
  try {
    // Every view's thumbnail loader keeps the one file of the user; this
    // connection of its own empties it beside theirs.
    qixvMetadataCache(nullptr).Clear();
    m_manager.DeleteSection("recent");
    // Both ends count: the ten settings from 78 to 87 are each given an empty value.
    for (int id = 78; id <= 87; ++id) m_manager.SetSettingValue(id, qixSingleSettingsValue::Create(qixVariant()));
    // The home page lists the recent slides just forgotten: it is listed
    // again. A folder shown in the browser has nothing of them.
    if (qixvBrowser* browser = m_host != nullptr ? m_host->GetSettingsBrowser() : nullptr)
      if (browser->GetCurrentPath().empty()) browser->Reload(true);
    if (m_host != nullptr) m_host->ShowSettingsMessage("info", "[SettingsClearCacheSuccess]");
  } catch (const std::exception&) {
    // Whatever was cleared stays cleared; the message is left out.
  }
  // The click counts as handled even when clearing failed partway.
  return true;
}

bool qixvSettings::OnScaleBarEvent(const qixString& id, Rocket::Core::Event& event)
{
  if (event != "change") return false;
  Element* element = event.GetTargetElement();
  if (Attribute(element, "name") == "scalebarstyle") {
    // "scalebar" has 8 characters, so "scalebarwhite" stores "white". The length test keeps an id
    // without a style behind the prefix from storing an empty one.
    if (element->HasAttribute("checked") && id.size() > 8) m_manager.SetSetting(1, qixVariant(id.substr(8)));
  } else if (id == "scalebarlengthslider") {
    // Turns the stop back into a length: stop 4 stores 200, which ScaleBarLengthPosition maps to 4
    // again.
    m_manager.SetSetting(2, qixVariant(IntegerOf(GetFormControlValue(element)) * 50));
  }
  return false;
}

bool qixvSettings::OnGridEvent(const qixString& id, Rocket::Core::Event& event)
{
  // ShowGridSize, ShowGridColour and ShowGridScale raise this flag while they set controls, so
  // events they cause are not taken for the user's.
  if (m_gridGuard) return false;
  Element* element = event.GetTargetElement();
  if (event == "blur" && id == "gridsizevalue") {
    // Leaving the box limits its text to the slider's range: "7000" becomes 5000, and text that is
    // no number becomes 0.
    const std::int32_t v = std::clamp(IntegerOf(GetFormControlValue(element)), 0, 5000);
    if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element))
      control->SetValue(FormatString("%d", v));
    Rocket::Core::Dictionary parameters;
    // Nothing is stored in this branch. The event sent here comes back with the corrected text,
    // and the "change" branch below stores it.
    element->DispatchEvent("change", parameters);
    return false;
  }
  if (event != "change") return false;
  // The spacing divides wherever the grid is drawn or counted: at least 1.
  auto spacing = [](std::int32_t value) { return std::clamp(value, 1, 99999); };
  if (id == "gridsizevalue") {
    m_manager.SetSetting(4, qixVariant(spacing(IntegerOf(GetFormControlValue(element)))));
  } else if (id == "gridsizeslider") {
    // The slider reaches down to 0, which is stored as 1.
    m_manager.SetSetting(4, qixVariant(spacing(IntegerOf(GetFormControlValue(element)))));
  } else if (id == "gridscaleexportslider") {
    // Stored as it stands. The slider starts at 200, so its values never collide with the negative
    // ones that ShowGridScale takes as off.
    m_manager.SetSetting(6, qixVariant(IntegerOf(GetFormControlValue(element))));
  } else if (id == "gridscaleclipboardslider") {
    m_manager.SetSetting(7, qixVariant(IntegerOf(GetFormControlValue(element))));
  } else if (Attribute(element, "name") == "color" && element->HasAttribute("checked")) {
    m_manager.SetSetting(5, qixVariant(Attribute(element, "value")));
  }
  return false;
}

bool qixvSettings::OnNavigationEvent(const qixString& id, Rocket::Core::Event& event)
{
  if (event != "change") return false;
  // Two of the three sliders need converting: digital zoom stop 3 is stored as the scale 0.125,
  // and arrow key stop 3 as 0.3. The inertia stop is the setting itself.
  const qixString value = GetFormControlValue(event.GetTargetElement());
  if (id == "digitalzoomslider")
    m_manager.SetSetting(
        23, qixVariant(static_cast<double>(qixvSettingsSliders::MinimumScaleFromPosition(IntegerOf(value)))));
  else if (id == "inertiaslider")
    m_manager.SetSetting(22, qixVariant(IntegerOf(value)));
  else if (id == "arrowkeyslider")
    m_manager.SetSetting(21, qixVariant(static_cast<double>(static_cast<float>(IntegerOf(value)) / 10.0f)));
  return false;
}

bool qixvSettings::OnWidgetsEvent(const qixString&, Rocket::Core::Event& event)
{
  if (event != "change") return false;
  Element* element = event.GetTargetElement();
  const qixString name = Attribute(element, "name");
  if (name != "showtitletag" && name != "showlabeltag") return false;
  const qixString value = GetSelectValue(element);
  // The name test above leaves just two names, so the second number belongs to "showlabeltag". The
  // option values are digits and are stored as integers.
  if (!value.empty()) m_manager.SetSetting(name == "showtitletag" ? 60 : 8, qixVariant(IntegerOf(value)));
  return false;
}

// The toolbar page consists of switches, which are handled elsewhere. It still needs a handler of
// its own, or that of the page shown before would stay current.
bool qixvSettings::OnToolbarEvent(const qixString&, Rocket::Core::Event&) { return false; }

bool qixvSettings::OnPerformanceEvent(const qixString& id, Rocket::Core::Event& event)
{
  if (event != "change") return false;
  const std::int32_t position = IntegerOf(GetFormControlValue(event.GetTargetElement()));
  if (id == "loadingthreadsslider") m_manager.SetSetting(38, qixVariant(position));
  // Stop 4 stores 512 MiB. TextureCachePosition divides by the same 128.
  if (id == "texturecacheslider") m_manager.SetSetting(39, qixVariant(position * 128));
  return false;
}

bool qixvSettings::OnScreensEvent(const qixString&, Rocket::Core::Event& event)
{
  if (event != "click") return false;
  Element* clicked = Clicked(event);
  if (clicked == nullptr) return false;
  const qixString id(clicked->GetId());
  if (id == "windowremember") {
    if (m_host != nullptr) m_host->SaveSettingsLayout();
    // Selects the page again after saving, as its switches, its prompt and the state of its clear
    // button depend on the stored layouts.
    SelectCategory("settingsScreens");
    return true;
  }
  // "disabled" is merely a class set by BuildScreensPage, and the element still gets clicks, so
  // the refusal has to happen here.
  if (id == "windowclear" && !clicked->IsClassSet("disabled")) {
    if (qixvWindowLayoutManager* layouts = m_host != nullptr ? m_host->GetSettingsLayoutManager() : nullptr)
      layouts->DeleteLayout(0, false);
    // The two switches exist only while a layout is stored, so their records go with it, before
    // the page is shown anew.
    m_switches.Remove("loadlayoutstartup");
    m_switches.Remove("switchlayoutchange");
    SelectCategory(GetCurrentCategory());
    return true;
  }
  return false;
}

bool qixvSettings::OnLanguageEvent(const qixString&, Rocket::Core::Event& event)
{
  if (event != "click") return false;
  // A click usually lands on the flag or the text inside an entry, so the search goes up to the
  // nearest element with the class "language". Its id is the language name to store. A click
  // beside the entries reaches the root and stores nothing.
  for (Element* element = event.GetTargetElement(); element != nullptr; element = element->GetParentNode()) {
    if (element->IsClassSet("language")) {
      m_manager.SetSetting(88, qixVariant(qixString(element->GetId())));
      break;
    }
  }
  return false;
}
