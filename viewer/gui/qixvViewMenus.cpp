/*
 * Builds the entries of four small pop-up menus, decides from state flags which of them are
 * visible, and translates a show/hide entry id into the setting to write. Entries are made when
 * BuildItems finds m_built false and are then kept; menus with flags apply visibility again on
 * later calls, so the flags must be set before the menu is shown. Paired show and hide entries
 * share one flag, so at most one of the two is offered. No setting is written here.
 */
#include "viewer/gui/qixvViewMenus.h"

#include "foundation/qixSettingsManager.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvNavigator.h"

using namespace qixvViewSetting;

// The first four letters give the value and the rest picks the setting: "showmap" gives setting 70
// with true, "hidelabel" gives setting 8 with 2. The rest has to match whole, so
// "showannotationdivider" finds nothing and gives id -1, as does an id with neither prefix.
qixvShowHideChoice ShowHideChoice(const qixString& id)
{
  static const struct {
    const char* entry;
    int setting;
  } kBooleans[] = {{"annotation", kAnnotations}, {"map", kMap},         {"scalebar", kScaleBar},
                   {"magnifier", kMagnifier},    {"widgets", kWidgets}, {"grid", kGrid},
                   {"syncpoints", kSyncPoints}};
  const bool show = id.rfind("show", 0) == 0;
  if (!show && id.rfind("hide", 0) != 0) return {};
  // Both prefixes are four characters long and one of them is known to be present, so substr
  // cannot start past the end.
  const qixString what = id.substr(4);
  for (const auto& b : kBooleans)
    if (what == b.entry) return {b.setting, qixVariant(show)};
  // Title and label have three states, so a hide choice writes 2 and not 0, which means never
  // shown.
  if (what == "imagetitle") return {kTitle, qixVariant(show ? 1 : 2)};
  if (what == "label") return {kLabel, qixVariant(show ? 1 : 2)};
  return {};
}

// ------------------------------------------------------------------ show/hide

void qixvShowHideMenu::SetState(qixvDocument* document, qixSettingsManager& settings)
{
  annotationsShown = settings.GetSetting(kAnnotations).GetBool();
  mapShown = settings.GetSetting(kMap).GetBool();
  gridShown = settings.GetSetting(kGrid).GetBool();
  scaleBarShown = settings.GetSetting(kScaleBar).GetBool();
  magnifierShown = settings.GetSetting(kMagnifier).GetBool();
  widgetsShown = settings.GetSetting(kWidgets).GetBool();
  syncPointsShown = settings.GetSetting(kSyncPoints).GetBool();
  // Only 1 counts as shown. Both 0 and 2 give false, so the menu then offers the show entry.
  labelShown = settings.GetSetting(kLabel).GetInt() == 1;
  titleShown = settings.GetSetting(kTitle).GetInt() == 1;
  // Without a document, a position or a synchroniser the flag is false, and BuildItems hides both
  // sync point entries whatever syncPointsShown says.
  qixvNavigator* position = document != nullptr ? document->GetPosition() : nullptr;
  syncPointsAvailable = position != nullptr && position->GetSynchroniser() != nullptr;
}

void qixvShowHideMenu::BuildItems()
{
  if (!m_built) {
    // SetItemVisible below and ShowHideChoice match these ids again, so an id changed here has to
    // change there too. Both entries of a pair can carry the same key because they are not visible
    // together.
    SetItems({MakeItem("showannotation", "anno", "[AnnotateShow]", "A", ""),
              MakeItem("hideannotation", "anno", "[AnnotateHide]", "A", ""),
              MakeDivider("showannotationdivider"),
              MakeItem("showmap", "mapL", "[ShowMap]", "M", ""),
              MakeItem("hidemap", "mapL", "[HideMap]", "M", ""),
              MakeItem("showscalebar", "scalebarBlockSmall", "[SettingsShowScaleBar]", "B", ""),
              MakeItem("hidescalebar", "scalebarBlockSmall", "[HideScaleBar]", "B", ""),
              MakeItem("showmagnifier", "magSizeM", "[ShowMagnifier]", "", ""),
              MakeItem("hidemagnifier", "magSizeM", "[HideMagnifier]", "", ""),
              MakeItem("showwidgets", "widgets", "[ShowWidgets]", "T", ""),
              MakeItem("hidewidgets", "widgets", "[HideWidgets]", "T", ""),
              MakeItem("showgrid", "gridCell", "[SettingsShowGrid]", "G", "Ctrl"),
              MakeItem("hidegrid", "gridCell", "[SettingsHideGrid]", "G", "Ctrl"),
              MakeDivider("syncshowdivider"),
              MakeItem("showsyncpoints", "sync", "[ShowSyncPoints]", "", ""),
              MakeItem("hidesyncpoints", "sync", "[HideSyncPoints]", "", ""),
              MakeDivider(""),
              MakeItem("showimagetitle", "titleTag", "[ShowTitle]", "", ""),
              MakeItem("hideimagetitle", "titleTag", "[HideTitle]", "", ""),
              MakeItem("showlabel", "labelM", "[ShowLabel]", "", ""),
              MakeItem("hidelabel", "labelM", "[HideLabel]", "", "")},
             false, false);
    m_built = true;
  }
  SetItemVisible("showannotation", !annotationsShown);
  SetItemVisible("hideannotation", annotationsShown);
  SetItemVisible("showmap", !mapShown);
  SetItemVisible("hidemap", mapShown);
  SetItemVisible("showscalebar", !scaleBarShown);
  SetItemVisible("hidescalebar", scaleBarShown);
  SetItemVisible("showmagnifier", !magnifierShown);
  SetItemVisible("hidemagnifier", magnifierShown);
  SetItemVisible("showwidgets", !widgetsShown);
  SetItemVisible("hidewidgets", widgetsShown);
  SetItemVisible("showgrid", !gridShown);
  SetItemVisible("hidegrid", gridShown);
  // The divider goes with its two entries, so no empty group is left between dividers when there
  // is no synchronisation.
  SetItemVisible("syncshowdivider", syncPointsAvailable);
  SetItemVisible("showsyncpoints", syncPointsAvailable && !syncPointsShown);
  SetItemVisible("hidesyncpoints", syncPointsAvailable && syncPointsShown);
  SetItemVisible("showimagetitle", !titleShown);
  SetItemVisible("hideimagetitle", titleShown);
  SetItemVisible("showlabel", !labelShown);
  SetItemVisible("hidelabel", labelShown);
}

// ------------------------------------------------------------------ sync

void qixvSyncMenu::ShowAt(std::int32_t x, std::int32_t y)
{
  // BuildItems takes the visibility from these flags, which start as false, so they are set before
  // Show.
  syncShown = true;
  syncAllShown = true;
  Show(x, y, kModal);
}

void qixvSyncMenu::BuildItems()
{
  if (!m_built) {
    SetItems({MakeItem("sync", "sync", "[Sync]", "S", "Shift"), MakeItem("syncall", "sync", "[SyncAll]", "", "")},
             false, false);
    m_built = true;
  }
  SetItemVisible("sync", syncShown);
  SetItemVisible("syncall", syncAllShown);
}

void qixvSyncPointMenu::BuildItems()
{
  // This menu has no state flags, so once built there is nothing to refresh.
  if (m_built) return;
  SetItems({MakeItem("hidesyncpoints", "hide", "[HideSyncPoints]", "", ""),
            MakeItem("resetsyncpoints", "reset", "[ResetSyncPoints]", "", "")},
           false, false);
  m_built = true;
}

// ------------------------------------------------------------------ title tag

void qixvTitleTagMenu::RefreshFromSettings(qixSettingsManager& settings)
{
  // The owner has to set isCaseView before this call: outside a case view the flag is false even
  // when setting 89 is true.
  caseLabelsShown = settings.GetSetting(kCaseLabels).GetBool() && isCaseView;
  separateCaseTitles = settings.GetSetting(kSeparateCaseTitles).GetBool();
  // These flags decide which entries exist and what their captions say, which is fixed when the
  // entries are made. Changing visibility alone would not be enough, so the list is made again.
  m_built = false;
}

void qixvTitleTagMenu::ShowAt(std::int32_t x, std::int32_t y, qixSettingsManager& settings)
{
  // Read before Show so that the current title state is used. It needs no rebuild, because it only
  // switches the visibility of two existing entries.
  titleShown = settings.GetSetting(kTitle).GetInt() == 1;
  Show(x, y, kModal);
}

void qixvTitleTagMenu::BuildItems()
{
  if (!m_built) {
    std::vector<qixvMenuItem> entries{MakeItem("nevershowtitle", "hide", "[NeverShowTitle]", "", ""),
                                      MakeItem("hidetitle", "unlocked", "[HideTitle]", "", ""),
                                      MakeItem("showtitle", "locked", "[ShowTitle]", "", "")};
    if (isCaseView) {
      entries.push_back(MakeDivider(""));
      // All three cases use the same id, so a choice reaches the owner as "showcaselabels"
      // whatever the caption. While the labels are off, separateCaseTitles picks the caption.
      if (caseLabelsShown)
        entries.push_back(MakeItem("showcaselabels", "labelL", "[ShowSingleDropDown]", "", ""));
      else if (separateCaseTitles)
        entries.push_back(MakeItem("showcaselabels", "labelsSeparate", "[ShowCaseTitlesDropDown]", "", ""));
      else
        entries.push_back(MakeItem("showcaselabels", "labelsSeparate", "[ShowCaseLabelsDropDown]", "", ""));
    }
    // In a case view with both flags true the list has six items: three title entries, the
    // divider, "showcaselabels" and this one. With caseLabelsShown false it has five.
    if (separateCaseTitles && caseLabelsShown)
      entries.push_back(MakeItem("showseparatecaseviewlabel", "labelS", "[ShowSeparateCaseLabel]", "", ""));
    SetItems(entries, false, false);
    m_built = true;
  }
  SetItemVisible("hidetitle", titleShown);
  SetItemVisible("showtitle", !titleShown);
}
