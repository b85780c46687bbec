// The ten pages of the settings window: the entries of each, in order, with
// the setting that gives each control its first state. A page is built the
// first time its pane is shown empty (the Screens page every time) and
// always makes its own change handler the current one.
#include "viewer/windows/qixvSettings.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <algorithm>

namespace {

using Element = Rocket::Core::Element;

// A section title; the first of its pane stands at the top.
void AddSettingsSectionTitle(Element* parent, const qixString& text)
{
  Element* title = CreateButtonElement(parent, "", "settingsSectionText", text, false);
  // The title is appended first and then compared with the first child, which tells whether the
  // pane was empty before.
  if (parent->GetNumChildren() > 0 && parent->GetChild(0) == title) title->SetProperty("margin-top", "0dp");
}

Element* AddButtonEntry(Element* parent, const qixString& entryId, const qixString& buttonId, const qixString& key)
{
  Element* entry = CreateChildElement(parent, entryId, "settingsEntry", "div");
  // Returns the button, not the entry around it.
  return CreateButtonElement(entry, buttonId, "button", key, true);
}

constexpr const char* kOn = "[On]";
constexpr const char* kOff = "[Off]";

}  // namespace

Element* qixvSettings::PageForm(Element* pane)
{
  // Reuses the form when it is already the pane's first child, so that a pane gets no second one.
  // libRocket unchecks the other radios of a set within their enclosing form, so pages with radio
  // groups have to build inside it.
  if (pane->GetNumChildren() > 0 && pane->GetChild(0)->GetTagName() == "form") return pane->GetChild(0);
  return CreateChildElement(pane, "", "", "form");
}

void qixvSettings::BuildGeneralPage(Element* pane, bool build)
{
  // Set before the early return, because a page that was built earlier still needs its handler
  // back when it is shown again. The other builders keep the same order.
  m_handler = &qixvSettings::OnGeneralEvent;
  if (!build) return;
  AddSettingsSectionTitle(pane, "[SettingsGeneral]");
  AddSettingSwitch(pane, "autohidetabstrip", "", "[SettingsAutoHideTabStripFullScreen]", GetBool(11), kOff, kOn);
  AddSettingSwitch(pane, "covertaskbar", "", "[SettingsCoverTaskbarFullScreen]", GetBool(12), kOff, kOn);
  // The position given here also becomes the slider's "default" attribute. That is why it is a
  // fixed number and the stored value is put in by the display on the next line. The other sliders
  // are built in the same two steps.
  BuildSettingSlider(pane, "uiscale", "[SettingsUIScaleDesc]", 1, 3, 1, 1, false);
  ShowUiScale(GetFloat(77));
  AddSettingsSectionTitle(pane, "[SettingsStartup]");
  AddSettingSwitch(pane, "autotrack", "", "[SettingsAutoStartTracking]", GetBool(25), kOff, kOn);
  AddSettingSwitch(pane, "showtrackmap", "", "[SettingsAutoShowTracking]", GetBool(26), kOff, kOn);
  // The second string of each pair is what OnGeneralEvent stores and what GetText(28) must match
  // to select an option. Captions can change freely; changing a value would leave settings already
  // stored without a match. The handler also compares the event's id with the name
  // "viewerorientation".
  BuildSettingSelection(pane,
                        {{"[SettingsRotate0]", "left"},
                         {"[SettingsRotate180]", "right"},
                         {"[SettingsRotate90]", "top"},
                         {"[SettingsRotate270]", "bottom"},
                         {"[SettingsRotateSource]", "source"}},
                        "viewerorientation", "[SettingsRotateDesc]", GetText(28));
  AddSettingsSectionTitle(pane, "[SettingsAnnotations]");
  AddSettingSwitch(pane, "showannodetails", "", "[SettingsShowAnnotationDetails]", GetBool(29), kOff, kOn);
  AddSettingSwitch(pane, "annoindexes", "", "[SettingsShowAnnotationIdexes]", GetBool(30), kOff, kOn);
  AddSettingSwitch(pane, "annohiding", "", "[SettingsAnnotationGroupHiding]", GetBool(31), kOff, kOn);
  AddSettingsSectionTitle(pane, "[ImageControlsResetOptions]");
  // The description is empty because the section title just above already names the choice.
  BuildSettingSelection(pane,
                        {{"[ImageControlsNoReset]", "noreset"},
                         {"[ImageControlsResetOnRestart]", "onrestart"},
                         {"[ImageControlsResetOnFileClose]", "onfileclose"}},
                        "imagecontrolsresetoptions", "", GetText(40));
}

void qixvSettings::BuildBrowserPage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnBrowserEvent;
  if (!build) return;
  Element* form = PageForm(pane);
  AddSettingsSectionTitle(form, "[SettingsBrowser]");
  AddSettingSwitch(form, "reloadlastlocation", "", "[SettingsReloadLastLocation]", GetBool(51), kOff, kOn);
  AddSettingSwitch(form, "shownetwork", "", "[SettingsShowNetwork]", GetBool(44), kOff, kOn);
  AddSettingSwitch(form, "autoclosebrowser", "", "[SettingsAutoCloseBrowser]", GetBool(45), kOff, kOn);
  AddSettingSwitch(form, "loadparentinbrowser", "", "[SettingsLoadParentInBrowser]", GetBool(50), kOff, kOn);
  // Each id is "thumb" followed by the value. ShowThumbnailType relies on that when it builds the
  // id from the setting, so a new type has to follow the pattern.
  BuildSettingImageRadios(form,
                          {{"thumbdefault", "default", "[SettingsThumbnailDefault]"},
                           {"thumbmacro", "macro", "[SettingsThumbnailMacro]"},
                           {"thumblabel", "label", "[SettingsThumbnailLabel]"}},
                          "thumbnailtype", "[SettingsThumbnailType]", "", "");
  ShowThumbnailType(GetText(1000));
  AddSettingsSectionTitle(form, "[SettingsCacheMetadata]");
  AddSettingSwitch(form, "cachemetadata", "", "", GetBool(52), kOff, kOn);
  // OnBrowserEvent recognises the button by the id "browserclearcache".
  AddButtonEntry(form, "browserButton", "browserclearcache", "[SettingsClearCache]");
  AddSettingsSectionTitle(form, "[SettingsImageFormats]");
  // The id matters: OnBrowserEvent searches this container for checked switches when it rebuilds
  // setting 49.
  Element* types = CreateChildElement(form, "filetypes", "", "div");
  // Reads m_fileTypes, so CollectFileTypes must have run before; with an empty list the section
  // has no switches. ShowFileTypes comes after, since it finds the switches by id.
  BuildFileTypeSwitches(types);
  ShowFileTypes(GetText(49));
}

void qixvSettings::BuildScaleBarPage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnScaleBarEvent;
  if (!build) return;
  Element* form = PageForm(pane);
  AddSettingsSectionTitle(form, "[SettingsScaleBar]");
  AddSettingSwitch(form, "showscalebar", "", "[SettingsShowScaleBarDetails]", GetBool(0), kOff, kOn);
  // The ids are "scalebar" followed by the value. OnScaleBarEvent cuts the style out of the id,
  // and the lookup below puts it together again.
  BuildSettingImageRadios(form,
                          {{"scalebarblock", "block", "[ScaleBarBlockShort]"},
                           {"scalebarwhite", "white", "[ScaleBarWhiteShort]"},
                           {"scalebarblack", "black", "[ScaleBarBlackShort]"}},
                          "scalebarstyle", "[ScaleBarStyle]", "", "");
  // A stored style without a radio finds nothing, and the group then starts unchecked.
  if (Element* radio = FindElement("scalebar" + GetText(1))) radio->SetAttribute("checked", Rocket::Core::String());
  // The stops count 50 units each, so the slider covers 150 to 1000 and its default of 4 stands
  // for 200.
  BuildSettingSlider(form, "scalebarlength", "[SettingsScaleBarLength]", 3, 20, 4, 1, false);
  ShowScaleBarLength(GetInt(2));
}

void qixvSettings::BuildGridPage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnGridEvent;
  if (!build) return;
  Element* form = PageForm(pane);
  AddSettingsSectionTitle(form, "[SettingsGrid]");
  AddSettingSwitch(form, "showgrid", "", "[SettingsShowGridDetails]", GetBool(3), kOff, kOn);
  // The only slider with a text box. It moves in steps of 50, while the box takes sizes in
  // between, such as 130.
  BuildSettingSlider(form, "gridsize", "[SettingsGridSize] (\xC2\xB5m)", 0, 5000, 1000, 50, true);
  // The radios carry no captions, and the entry's id lets ShowGridColour find them. The name
  // "color" is what OnGridEvent tests, and the values are the texts kept in setting 5.
  BuildSettingImageRadios(form,
                          {{"colorBlack", "black", ""},
                           {"colorWhite", "white", ""},
                           {"colorRed", "red", ""},
                           {"colorGreen", "green", ""},
                           {"colorBlue", "blue", ""},
                           {"colorCyan", "cyan", ""},
                           {"colorMagenta", "magenta", ""},
                           {"colorYellow", "yellow", ""}},
                          "color", "[SettingsGridColour]", "colorRadioContainer", "colorRadioButtons");
  AddSettingsSectionTitle(form, "[SettingsGridExport]");
  // The switch and the slider below share this name on purpose: ShowGridScale derives the ids of
  // both from it. The switch starts off because its real state depends on the sign of setting 6,
  // which that display reads further down.
  AddSettingSwitch(form, "gridscaleexport", "", "[SettingsGridScaleExport]", false, kOff, kOn);
  BuildSettingSlider(form, "gridscaleexport", "", 200, 9800, 6000, 200, false);
  AddSettingSwitch(form, "gridscaleclipboard", "", "[SettingsGridScaleClipboard]", false, kOff, kOn);
  BuildSettingSlider(form, "gridscaleclipboard", "", 200, 9800, 6000, 200, false);
  // The displays come last because they look their elements up by id and silently return when one
  // is not there yet.
  ShowGridSize(GetInt(4));
  ShowGridColour(GetText(5));
  ShowGridScale(GetInt(6), true);
  ShowGridScale(GetInt(7), false);
}

void qixvSettings::BuildNavigationPage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnNavigationEvent;
  if (!build) return;
  AddSettingsSectionTitle(pane, "[SettingsNavigation]");
  // The default goes through the mapping, so it stays the 2x stop, now position 1, even if the
  // stops are renumbered.
  BuildSettingSlider(pane, "digitalzoom", "[SettingsMaxDigitalZoom]", 0, 3, ZoomToSliderPosition(2), 1, false);
  ShowDigitalZoom(GetFloat(23));
  BuildSettingSlider(pane, "inertia", "[SettingsInertia]", 0, 4, 2, 1, false);
  ShowInertia(GetInt(22));
  AddSettingSwitch(pane, "fixedarrowkeys", "", "[SettingsFixedArrowKeys]", GetBool(20), kOff, kOn);
  // The slider gets a container of its own so that it can be hidden as a whole while fixed arrow
  // key steps are switched off.
  Element* container = CreateChildElement(pane, "arrowkeyscontainer", "", "div");
  container->SetProperty("display", GetBool(20) ? "block" : "none");
  // The stops are tenths, so the default of 10 means 100%.
  BuildSettingSlider(container, "arrowkey", "", 1, 10, 10, 1, false);
  ShowArrowKeyStep(GetFloat(21));
  AddSettingSwitch(pane, "stepmousewheel", "", "[SettingsStepMousewheel]", GetBool(19), kOff, kOn);
  AddSettingsSectionTitle(pane, "[SettingsInversion]");
  AddSettingSwitch(pane, "invertarrowkeys", "", "[SettingsInvertArrowKeys]", GetBool(15), kOff, kOn);
  AddSettingSwitch(pane, "invertrotation", "", "[SettingsInvertRotation]", GetBool(16), kOff, kOn);
  AddSettingSwitch(pane, "invertjoystick", "", "[SettingsInvertJoystick]", GetBool(17), kOff, kOn);
  AddSettingSwitch(pane, "invertmousewheel", "", "[SettingsInvertMousewheel]", GetBool(18), kOff, kOn);
}

void qixvSettings::BuildWidgetsPage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnWidgetsEvent;
  if (!build) return;
  Element* form = PageForm(pane);
  AddSettingsSectionTitle(form, "[SettingsWidgets]");
  AddSettingSwitch(form, "showwidgets", "", "[SettingsShowWidgets]", GetBool(53), kOff, kOn);
  AddSettingsSectionTitle(form, "[SettingsWidgetOptions]");
  // Each row holds the switch's id, its caption key and the number of the setting that gives the
  // first state. The switches appear in the order of the rows, which is not that of the numbers.
  const std::pair<const char*, std::pair<const char*, int>> labelled[] = {
      {"lenswidget", {"[SettingsLensWidget]", 54}},       {"historywidget", {"[SettingsHistoryWidget]", 56}},
      {"focuswidget", {"[SettingsFocusWidget]", 55}},     {"joystickwidget", {"[SettingsJoystickWidget]", 58}},
      {"viewwidget", {"[SettingsViewWidget]", 57}},       {"gridwidget", {"[SettingsGridWidget]", 59}},
  };
  // The caption is passed as both the off and the on text, so the label stays the same in either
  // state.
  for (const auto& [name, item] : labelled)
    AddSettingSwitch(form, name, "", "", GetBool(item.second), item.first, item.first);
  AddSettingsSectionTitle(form, "[SettingsWidgetTitleAndLabel]");
  // The values must be digits, because OnWidgetsEvent stores them as integers. GetText then gives
  // the stored number as text, which has to equal one of these values: a stored 2 selects
  // "[HideTitle]".
  BuildSettingSelection(form, {{"[ShowTitle]", "1"}, {"[HideTitle]", "2"}, {"[NeverShowTitle]", "0"}},
                        "showtitletag", "[SettingsTitleTag]", GetText(60));
  BuildSettingSelection(form, {{"[ShowLabel]", "1"}, {"[HideLabel]", "2"}, {"[NeverShowLabel]", "0"}},
                        "showlabeltag", "[SettingsLabelImage]", GetText(8));
  AddSettingSwitch(form, "showcaselabels", "", "[ShowCaseLabels]", GetBool(89), kOff, kOn);
}

void qixvSettings::BuildToolbarPage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnToolbarEvent;
  if (!build) return;
  AddSettingsSectionTitle(pane, "[SettingsToolbar]");
  AddSettingSwitch(pane, "showtoolbar", "", "[SettingsShowToolbar]", GetBool(61), kOff, kOn);
  AddSettingSwitch(pane, "autohidetoolbar", "", "[SettingsAutoHideToolbar]", GetBool(62), kOff, kOn);
  AddSettingsSectionTitle(pane, "[SettingsToolbarSecs]");
  // Built like the table of the widgets page: id, caption key, setting number.
  const std::pair<const char*, std::pair<const char*, int>> labelled[] = {
      {"toolbarannotations", {"[SettingsToolbarAnnotations]", 63}},
      {"toolbarcustomannotations", {"[SettingsToolbarCustomAnnotations]", 64}},
      {"toolbarwindows", {"[SettingsToolbarWindow]", 65}},
      {"toolbarshowhide", {"[SettingsToolbarShowHide]", 66}},
      {"toolbaractions", {"[SettingsToolbarActions]", 67}},
      {"toolbarwidgetlens", {"[SettingsToolbarLens]", 68}},
      {"toolbarwidgetfocus", {"[SettingsToolbarFocus]", 69}},
  };
  for (const auto& [name, item] : labelled)
    AddSettingSwitch(pane, name, "", "", GetBool(item.second), item.first, item.first);
}

void qixvSettings::BuildPerformancePage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnPerformanceEvent;
  if (!build) return;
  AddSettingsSectionTitle(pane, "[SettingsAdvanced]");
  BuildSettingSlider(pane, "loadingthreads", "[SettingsNoLoadingThreads]", 1, 8, 4, 1, false);
  ShowLoadingThreads(GetInt(38));
  // One stop is 128 MiB, so the default of 4 means 512 MiB and the last stop 16384 MiB.
  BuildSettingSlider(pane, "texturecache", "[SettingsTextureCacheSize]", 1, 128, 4, 1, false);
  ShowTextureCacheSize(GetInt(39));
  m_textureCacheDefaultPending = true;
  AddSettingsSectionTitle(pane, "[RuoSettingsSection]");
  AddSettingSwitch(pane, "showdiagnosticavailability", "", "[RuoShowDiagnosticAvailability]", GetBool(99), kOff,
                   kOn);
}

void qixvSettings::BuildScreensPage(Element* pane, bool)
{
  m_handler = &qixvSettings::OnScreensEvent;
  // Bindings and switch records go before the pane is emptied, since afterwards they would refer
  // to elements that are no longer there. The switches are added again further down, so leaving
  // the old records would give m_switches two under one name.
  RemoveBindingsWithin(pane);
  m_switches.Remove("loadlayoutstartup");
  m_switches.Remove("switchlayoutchange");
  pane->SetInnerRML("");
  pane->SetProperty("height", "409dp");
  qixvWindowLayoutManager* layouts = m_host != nullptr ? m_host->GetSettingsLayoutManager() : nullptr;
  // Refreshed before the monitors and layouts are read, so that the page shows the present state.
  if (layouts != nullptr) layouts->Refresh();
  // The code after this block uses layouts without testing it, so the return here is essential.
  if (layouts == nullptr || layouts->GetMonitors().empty()) {
    CreateButtonElement(pane, "settingsError", "", "[SettingsErrorLoadingScreens]", false);
    ShowActiveLayout(GetInt(14));
    return;
  }
  // The monitor map: the virtual screen scaled into a box of the content
  // area's width and half its height, centred.
  Element* area = pane->GetParentNode();
  const float boxWidth = qixvGui::PropertyNumber(area, "width") - 16.0f;
  // The cast to an integer makes this a whole-number division: a height of 509 leaves 501 and then
  // 250.
  const float boxHeight = static_cast<float>(static_cast<std::int32_t>(qixvGui::PropertyNumber(area, "height") - 8.0f) / 2);
  const qixRect& screen = layouts->GetVirtualScreen();
  const float width = static_cast<float>(screen.right - screen.left);
  const float height = static_cast<float>(screen.bottom - screen.top);
  // Screen pixels per dp. The larger ratio wins, so that the whole desktop fits both ways: 3840 x
  // 1080 in a box of 600 x 250 gives 6.4 and 4.32, and 6.4 is used. A box side that is not
  // positive counts as ratio 1 and is never divided by.
  const float scale = std::max(boxWidth > 0 ? width / boxWidth : 1.0f, boxHeight > 0 ? height / boxHeight : 1.0f);
  // Half the space left over on each axis. In the same example the map is 600 by 168.75, so
  // offsetX is 0 and offsetY is 40.625.
  const float offsetX = (boxWidth - width / scale) / 2.0f;
  const float offsetY = (boxHeight - height / scale) / 2.0f;
  Element* container = CreateChildElement(pane, "settingsScreenContainer", "", "div");
  container->SetProperty("width", qixvGui::Length(boxWidth, "dp"));
  container->SetProperty("height", qixvGui::Length(boxHeight, "dp"));
  container->SetProperty("margin", "0 auto");
  int number = 1;
  for (const qixvDisplayMonitor& monitor : layouts->GetMonitors()) {
    Element* box = CreateButtonElement(container, "", "settingsScreenMonitor", FormatString("%d", number++), false);
    // Each side is drawn 2 dp shorter than its scaled length: 1920 x 1080 at scale 6.4 becomes 298
    // by 166.75.
    const float h = static_cast<float>(monitor.height) / scale - 2.0f;
    box->SetProperty("width", qixvGui::Length(static_cast<float>(monitor.width) / scale - 2.0f, "dp"));
    box->SetProperty("height", qixvGui::Length(h, "dp"));
    // Positions are taken relative to the virtual screen's corner, which is negative when a
    // monitor stands left of or above the primary one. With the corner at -1920, the monitor there
    // starts at offsetX and the one at 0 starts 300 dp further right at scale 6.4.
    box->SetProperty("left", qixvGui::Length(static_cast<float>(monitor.left - screen.left) / scale + offsetX, "dp"));
    box->SetProperty("top", qixvGui::Length(static_cast<float>(monitor.top - screen.top) / scale + offsetY, "dp"));
    // A line as high as the box centres the number vertically.
    box->SetProperty("line-height", qixvGui::Length(h, "dp"));
  }
  AddSettingsSectionTitle(pane, "[AutoScreenLayoutTitle]");
  const std::vector<qixvWindowLayout>& stored = layouts->GetLayouts();
  // An empty name on the first layout counts as nothing saved. The page then offers the prompt
  // instead of the two switches.
  if (!stored.empty() && !stored.front().name.empty()) {
    AddSettingSwitch(pane, "loadlayoutstartup", "", "[LoadLayoutStartup]", layouts->GetLoadsOnStartup(), kOff, kOn);
    AddSettingSwitch(pane, "switchlayoutchange", "", "[SwitchLayoutChange]", layouts->GetSwitchesOnScreenChange(),
                     kOff, kOn);
  } else {
    CreateButtonElement(pane, "", "settingsParagraph", "[SettingsPromptSaveLayout]", false);
  }
  Element* entry = CreateChildElement(pane, "layoutButton", "settingsEntry", "div");
  CreateButtonElement(entry, "windowremember", "button", "[SettingsWindowSave]", true);
  Element* clear = CreateButtonElement(entry, "windowclear", "button", "[SettingsWindowClear]", true);
  // The active layout: the current one when it loads at start, else the
  // default (the first).
  const qixvWindowLayout* active = nullptr;
  // When layouts load at startup, only the current index counts. An index that is negative or past
  // the end leaves the pointer null, with no fallback to the first layout. The pointer refers into
  // the manager's own list, so it must not be kept beyond this method.
  if (layouts->GetLoadsOnStartup()) {
    const std::int32_t current = layouts->GetCurrentLayoutIndex();
    if (current >= 0 && static_cast<std::size_t>(current) < stored.size()) active = &stored[static_cast<std::size_t>(current)];
  } else if (!stored.empty()) {
    active = &stored.front();
  }
  // The null test has to come first, as the name is read through the pointer. OnScreensEvent looks
  // at this class and ignores clicks on the button while it is set.
  clear->SetClass("disabled", active == nullptr || active->name.empty());
  ShowActiveLayout(GetInt(14));
}

void qixvSettings::BuildLanguagePage(Element* pane, bool build)
{
  m_handler = &qixvSettings::OnLanguageEvent;
  if (!build) return;
  Element* list = CreateChildElement(pane, "languages", "", "div");
  const qixString current = GetText(88);
  qixLanguageManager& languages = GetLanguageManager();
  qixString markup;
  for (int i = 0; i < languages.GetLanguageCount(); ++i) {
    // Names and terms come from language files: escaped before they become
    // markup.
    const qixString name = EscapeXmlText(languages.GetLanguageNameAt(i));
    // The caption is language i's own term for "LanguageName", so each entry is labelled from its
    // own language.
    const qixString term = EscapeXmlText(languages.GetTermInLanguage("LanguageName", i));
    // The entry's id is the language name, which OnLanguageEvent stores in setting 88 and the loop
    // below compares with it. The class "language" is what that handler searches for when a click
    // lands on the flag or the text.
    markup += FormatString("<div class='language' id='%s'><div class='flag' id='flag%s'></div><div "
                           "class='languageText'>%s</div></div>",
                           name.c_str(), name.c_str(), term.c_str());
  }
  while (list->GetNumChildren() > 0) list->RemoveChild(list->GetChild(0));
  list->SetInnerRML(markup);
  for (int i = 0; i < list->GetNumChildren(); ++i) {
    Element* entry = list->GetChild(i);
    // The entries exist only after the markup has been parsed, so the current one is marked in a
    // second pass. A stored name that is not in the list marks none.
    if (qixString(entry->GetId()) == current && !entry->IsClassSet("activeLanguage"))
      entry->SetClass("activeLanguage", true);
  }
}
