/*
 * Builds the viewer's settings table once and hands it to a settings manager as numbered
 * definitions, every one with a section, a key and a default. The number is what other code uses
 * to read a setting or to change its default, so it must stay tied to its row. The table is
 * constant and shared by the managers that register it; defaults that depend on the language, the
 * screen or another setting are put on the single manager afterwards. Registration comes first, in
 * the manager's constructor, and SetStartUpDefaults works on a manager that already has the rows.
 */
#include "viewer/app/qixvSettingsManager.h"

#include "foundation/qixLanguageManager.h"
#include "viewer/render/qixvRenderSettings.h"

namespace {

// Wraps the default as a single settings value and passes false for the definition's last field,
// so the rows below differ only in section, key and default.
qixSettingsDefinition Row(const char* section, const char* key, const qixVariant& defaultValue)
{
  return {section, key, qixSingleSettingsValue::Create(defaultValue), false};
}

// These four helpers fix the type of a default before the variant is made: the literal is
// converted to the parameter's type, and that type selects the qixVariant constructor. Changing a
// row from Int to Bool therefore changes the kind of value registered, not just its look.
qixVariant Bool(bool value) { return qixVariant(value); }
qixVariant Int(int value) { return qixVariant(value); }
qixVariant Float(float value) { return qixVariant(value); }
qixVariant Text(const char* value) { return qixVariant(value); }

// The index is the setting's number, not a position in a list. Rows may be regrouped freely in the
// source, but giving a row another index moves the setting for the code that asks by number, and
// using an index twice would overwrite the earlier row.
qixSettingsDefinitionMap BuildTable()
{
  qixSettingsDefinitionMap t;
  namespace rs = qixvRenderSettings;
  // View overlays: scale bar, grid, label and title tags.
  t[0] = Row("scalebar", "show", Bool(false));
  t[1] = Row("scalebar", "style", Text("block"));
  t[2] = Row("scalebar", "length", Int(200));
  t[3] = Row("grid", "show", Bool(false));
  t[4] = Row("grid", "spacing", Int(1000));  // micrometres
  // The settings window writes colour names, and the grid reads the value as
  // colour text: the numeric default 0xFFFF0000 is registered by its name.
  t[5] = Row("grid", "colour", Text("red"));
  t[6] = Row("grid", "exportscale", Int(-6000));
  t[7] = Row("grid", "clipboardscale", Int(-6000));
  // An integer although the key is "show"; the scale bar and grid rows with the same key hold
  // booleans.
  t[8] = Row("label", "show", Int(2));
  t[9] = Row("label", "size", Int(128));
  t[10] = Row("label", "angle", Int(0));
  // Windows and tabs.
  t[11] = Row("general", "autohidetabs", Bool(true));
  t[12] = Row("general", "covertaskbar", Bool(true));
  // Numbers 11, 12 and 14 follow each other here: 13 has no row, and neither has 92 further down.
  t[14] = Row("general", "windowlayoutstored", Int(0));
  // Navigation.
  t[15] = Row("navigation", "invertarrowkeys", Bool(false));
  t[16] = Row("navigation", "invertrotation", Bool(false));
  t[17] = Row("navigation", "invertjoystick", Bool(false));
  t[18] = Row("navigation", "invertmousewheel", Bool(false));
  t[19] = Row("navigation", "stepmousewheel", Bool(false));
  t[20] = Row("navigation", "fixedarrowkeys", Bool(false));
  t[21] = Row("navigation", "arrowkeydistance", Float(1.0f));
  t[22] = Row("navigation", "inertia", Int(2));
  t[23] = Row("navigation", "minscale", Float(0.5f));
  t[24] = Row("counting", "countratio", Int(0));
  // Start-up.
  t[25] = Row("startup", "autotrack", Bool(false));
  t[26] = Row("startup", "showtrackmap", Bool(false));
  t[27] = Row("startup", "180angle", Bool(false));
  // SetStartUpDefaults changes this default to "right" when setting 27, the row above, is true.
  t[28] = Row("startup", "viewerorientation", Text("source"));
  t[29] = Row("annotations", "showannodetails", Bool(true));
  t[30] = Row("annotations", "indexes", Bool(false));
  t[31] = Row("annotations", "grouphiding", Bool(false));
  // Tips.
  t[32] = Row("tips", "all", Bool(true));
  t[33] = Row("tips", "switchwithtab", Bool(true));
  t[34] = Row("tips", "freehandannodrawing", Bool(true));
  t[35] = Row("tips", "freehandannocomplete", Bool(true));
  t[36] = Row("tips", "freehandannoundo", Bool(true));
  // Advanced.
  t[37] = Row("advanced", "exclusivefullscreen", Bool(false));
  // This row and the next take number, key and default from qixvRenderSettings, so the table and
  // the render code that reads these two settings cannot drift apart.
  t[rs::kConcurrentThreads] = Row(rs::kSection, rs::kConcurrentThreadsKey, Int(rs::kConcurrentThreadsDefault));
  t[rs::kTextureCacheSize] = Row(rs::kSection, rs::kTextureCacheSizeKey, Int(rs::kTextureCacheSizeDefault));
  t[40] = Row("advanced", "resetimagecontrols", Text("noreset"));
  t[41] = Row("advanced", "allowinvalidcert", Bool(false));
  t[42] = Row("advanced", "certificatefilter", Text(""));
  t[43] = Row("advanced", "enableintelworkaround", Bool(false));
  // Browser.
  t[44] = Row("browser", "shownetwork", Bool(false));
  t[45] = Row("browser", "autoclose", Bool(false));
  t[46] = Row("browser", "style", Int(1));
  t[47] = Row("browser", "sortby", Text("default"));
  t[48] = Row("browser", "sortasc", Bool(true));
  t[49] = Row("browser", "filetypes", Text("qixi,vmu,vms,dcm,qixis,svs,scn,czi,mrxs"));
  t[50] = Row("browser", "loadparent", Bool(true));
  t[51] = Row("browser", "reloadonstartup", Bool(true));
  t[52] = Row("browser", "cachemetadata", Bool(true));
  // Widgets.
  t[53] = Row("widgets", "show", Bool(true));
  t[54] = Row("widgets", "showlens", Bool(true));
  t[55] = Row("widgets", "showfocus", Bool(true));
  t[56] = Row("widgets", "showhistory", Bool(true));
  t[57] = Row("widgets", "showview", Bool(true));
  t[58] = Row("widgets", "showjoystick", Bool(true));
  t[59] = Row("widgets", "showgridwidget", Bool(true));
  t[60] = Row("titetag", "show", Int(2));
  // Toolbar.
  t[61] = Row("toolbar", "show", Bool(true));
  t[62] = Row("toolbar", "autohidetoolbar", Bool(true));
  t[63] = Row("toolbar", "toolbarannotations", Bool(true));
  t[64] = Row("toolbar", "toolbarcustomannotations", Bool(false));
  t[65] = Row("toolbar", "toolbarwindows", Bool(true));
  t[66] = Row("toolbar", "toolbarshowhide", Bool(true));
  t[67] = Row("toolbar", "toolbaractions", Bool(true));
  t[68] = Row("toolbar", "toolbarwidgetlens", Bool(false));
  t[69] = Row("toolbar", "toolbarwidgetfocus", Bool(false));
  t[70] = Row("map", "show", Bool(true));
  t[71] = Row("map", "size", Float(3.0f));
  t[72] = Row("annotations", "show", Bool(true));
  t[73] = Row("syncpoints", "show", Bool(true));
  t[74] = Row("magnifier", "show", Bool(true));
  t[75] = Row("magnifier", "size", Int(2));
  t[76] = Row("magnifier", "scale", Int(3));
  // A neutral factor that stands until SetStartUpDefaults puts in the scale of the actual screen.
  t[77] = Row("general", "uiscale", Float(1.0f));
  // The recent list, newest first.
  static const char* const kRecent[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Ten rows take the numbers 78 to 87: key "0" is setting 78 and key "9" is setting 87. A longer
  // list would run into the language row at 88.
  for (int i = 0; i < 10; ++i) t[78 + i] = Row("recent", kRecent[i], Text(""));
  // Evaluated once, when the table is built; RegisterViewerSettings sets this default again for
  // its manager.
  t[88] = Row("language", "currentlanguage", qixVariant(GetDefaultLanguageName()));
  t[89] = Row("widgets", "showcaselabels", Bool(true));
  t[90] = Row("widgets", "showseparatecaseviewlabel", Bool(true));
  t[91] = Row("widgets", "showseparatecaseviewtitle", Bool(false));
  t[93] = Row("dicom", "additionaldicomtags", Text(""));
  t[94] = Row("barcoderead", "enabled", Bool(false));
  t[95] = Row("barcoderead", "basepath", Text(""));
  t[96] = Row("barcoderead", "code", Text(""));
  // Regulation banner.
  t[97] = Row("md", "timer", Bool(false));
  t[98] = Row("md", "logpath", Text("profile"));
  t[99] = Row("advanced", "showdiagnosticavailability", Bool(false));
  return t;
}

}  // namespace

// Returns a reference to one table for the whole program. The local static is built on the first
// call, and the language guarantees that this happens once even if several threads call at the
// same time.
const qixSettingsDefinitionMap& ViewerSettingsTable()
{
  static const qixSettingsDefinitionMap table = BuildTable();
  return table;
}

void RegisterViewerSettings(qixSettingsManager& manager)
{
  // The rows must be registered before SetDefault below, which addresses setting 88 by its number.
  manager.RegisterSettings(ViewerSettingsTable(), {});
  // The user's language is taken when this manager registers, not when the
  // shared table was first built.
  manager.SetDefault(88, qixVariant(GetDefaultLanguageName()));
}

// 96 pixels per inch count as scale 1, so 144 gives 1.5 and 192 gives 2. A density of zero or less
// yields 1 and not a zero or negative scale.
float UiScaleOfScreen(float pixelsPerInch) { return pixelsPerInch > 0 ? pixelsPerInch / 96.0f : 1.0f; }

// Needs a manager on which the table is registered, because it reads setting 27 and replaces the
// defaults of 77 and 28.
void SetStartUpDefaults(qixSettingsManager& manager, float pixelsPerInch)
{
  manager.SetDefault(77, qixVariant(UiScaleOfScreen(pixelsPerInch)));
  // Only the default of 28 is touched, and only when 27 is true; otherwise "source" from the table
  // stays.
  if (manager.GetSetting(27).GetBool()) manager.SetDefault(28, qixVariant("right"));
}

// The base class is complete before the body runs, so the viewer's rows can be registered on this
// object straight away.
qixvSettingsManager::qixvSettingsManager(int rootFlag)
    : qixThumbnailSettingsManager("QIX.view 2", "browser", "thumbnail", rootFlag)
{
  RegisterViewerSettings(*this);
}
