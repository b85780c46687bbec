/*
 * Builds the viewer's table of setting defaults and the list of numeric ranges, registers the
 * table with a manager and checks values read from a store. A check goes from section and key to a
 * range, whose own names are looked up through the table, then passes the value on, clamps it or
 * answers the caller's substitute. Table and ranges are function-local statics, built on first use
 * and shared from then on. Start-up adjusts a few defaults in the manager, not in the shared
 * table, so registration comes first.
 */
#include "viewer/settings/qixvSettingsTable.h"

#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManagerWin32.h"
#include "viewer/settings/qixvRenderSettings.h"

#include <cmath>
#include <utility>

namespace {

qixSettingsDefinition Row(const char* section, const char* key, const qixVariant& defaultValue)
{
  return {section, key, qixSingleSettingsValue::Create(defaultValue), false};
}

qixVariant Bool(bool value) { return qixVariant(value); }
qixVariant Int(int value) { return qixVariant(value); }
qixVariant Float(float value) { return qixVariant(value); }
qixVariant Text(const char* value) { return qixVariant(value); }

// The map key is the setting's id, and other code addresses settings by that number, so a row
// keeps its id when rows around it change. Ids 13 and 92 have no row. A second assignment to an id
// would silently replace the first row.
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
  t[8] = Row("label", "show", Int(2));
  t[9] = Row("label", "size", Int(128));
  t[10] = Row("label", "angle", Int(0));
  // Windows and tabs.
  t[11] = Row("general", "autohidetabs", Bool(true));
  t[12] = Row("general", "covertaskbar", Bool(true));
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
  // The id, key and default of this row and the next come from qixvRenderSettings, which the
  // rendering falls back on too; a literal here could drift away from what the readers use.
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
  t[77] = Row("general", "uiscale", Float(1.0f));
  // The recent list, newest first.
  static const char* const kRecent[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Takes ids 78 to 87, with keys "0" to "9"; a longer list would run into id 88, the language.
  for (int i = 0; i < 10; ++i) t[78 + i] = Row("recent", kRecent[i], Text(""));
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

// The numeric settings and their ranges. Clamped: a value outside keeps its
// meaning at the nearest end (a size, a count, a fraction); reset: a value
// outside means nothing (a choice among a few, a step of a slider) and the
// default takes its place.
const std::vector<qixvSettingRange>& BuildRanges()
{
  using P = qixvSettingRange::Policy;
  namespace rs = qixvRenderSettings;
  // Each line is id, minimum, maximum, policy and step, with both ends allowed. An id needs a row
  // in the table, because RangedName looks it up there; the thumbnail rotation is the exception
  // and is named by hand. The table's own default for each id lies inside its range, so a reset to
  // it gives a usable value.
  static const std::vector<qixvSettingRange> ranges = {
      {2, 150, 1000, P::Reset, 0},         // scale-bar length, as the settings window offers it
      {4, 0, 5000, P::Clamp, 0},           // grid spacing in µm
      {6, -9800, 9800, P::Clamp, 0},       // grid scales: the sign is the switch
      {7, -9800, 9800, P::Clamp, 0},
      {8, 0, 2, P::Reset, 0},              // label display
      {9, 64, 192, P::Clamp, 0},           // label size in dp
      {10, 0, 270, P::Reset, 90},          // label angle
      {14, 0, 99, P::Reset, 0},            // stored window layout
      {21, 0.1, 1.0, P::Clamp, 0},         // arrow-key step
      {22, 0, 4, P::Reset, 0},             // inertia
      {23, 0.125, 1.0, P::Clamp, 0},       // smallest zoom scale
      {24, 0, 1, P::Reset, 0},             // count ratio switch
      {rs::kConcurrentThreads, 1, 8, P::Clamp, 0},
      {rs::kTextureCacheSize, 128, 16384, P::Clamp, 0},
      {46, 0, 3, P::Reset, 0},             // browser design
      {60, 0, 2, P::Reset, 0},             // title display
      {71, 1, 100, P::Reset, 0},           // overview map size
      {75, 1, 3, P::Clamp, 0},             // magnifier size
      {76, 2, 4, P::Clamp, 0},             // magnifier magnification
      {77, 1.0, 2.0, P::Clamp, 0},         // user-interface scale
      {qixThumbnailSettingsManager::ThumbnailRotation, 0, 270, P::Reset, 90},
  };
  return ranges;
}

// Whether a stored text is a decimal number as a store writes one: blanks
// around it, a sign, digits with "." or "," before the fraction, an
// exponent.
bool IsNumberText(const qixString& text)
{
  // One cursor runs through the text; the two lambdas below move it forward, and every read is
  // guarded by the size, so an empty text ends in a refusal instead of a read past the end.
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  blanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits before and after the separator are counted together, so "5.", ".5" and "0,5" pass,
  // while ".", "-" and a blank text have none and fail.
  std::size_t count = digits();
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    count += digits();
  }
  if (count == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs digits of its own: "1e3" passes, "1e" and "1e+" do not.
    if (digits() == 0) return false;
  }
  blanks();
  // Anything left over refuses the text: "12px" stops at "p", and "1 2" stops at the second digit.
  return i == text.size();
}

// The section and key of a ranged id: the viewer's table, or the thumbnail
// rows of the base manager.
std::pair<qixString, qixString> RangedName(int id)
{
  // This id belongs to the base manager and has no row in the viewer's table, so it must be
  // answered before the lookup below.
  if (id == qixThumbnailSettingsManager::ThumbnailRotation) return {"browser", "thumbnailrotation"};
  const qixSettingsDefinition& definition = ViewerSettingsTable().at(id);
  return {definition.section, definition.key};
}

}  // namespace

const std::vector<qixvSettingRange>& ViewerSettingRanges() { return BuildRanges(); }

const qixvSettingRange* FindViewerSettingRange(const qixString& section, const qixString& key)
{
  // A linear search that fetches the names for each range, so that they are written only in the
  // table. The pointer returned refers to the static list and stays valid after the call.
  for (const qixvSettingRange& range : ViewerSettingRanges()) {
    const auto [rangeSection, rangeKey] = RangedName(range.id);
    if (CompareNoCase(section, rangeSection) == 0 && CompareNoCase(key, rangeKey) == 0) return &range;
  }
  return nullptr;
}

qixSettingsValuePtr CheckViewerSetting(const qixString& section, const qixString& key,
                                       const qixSettingsValuePtr& value, const qixSettingsValuePtr& absent)
{
  const qixvSettingRange* range = FindViewerSettingRange(section, key);
  // Settings without a range and values that are missing, null or not single go through untouched;
  // only a single value can be compared with a range.
  if (range == nullptr || !value || value->IsNull() || value->GetType() != qixSettingsValue::KindSingle) return value;
  const qixVariant stored = value->GetSingle(qixVariant());
  if (stored.GetType() == qixVariant::TypeBinary) return value;
  // Types other than text count as numbers at once; a text must first look like one. Text that
  // does not becomes NaN below, so that it fails the finite test and takes the same path as a
  // stored NaN.
  const bool numeric = stored.GetType() != qixVariant::TypeString || IsNumberText(stored.GetString(false));
  const double number = numeric ? stored.GetDouble() : std::nan("");
  const bool finite = std::isfinite(number);
  const bool inside = finite && number >= range->minimum && number <= range->maximum;
  // With step 90, a rotation of 180 leaves remainder 0 and passes, while 45 leaves 45 and is reset
  // although it lies between 0 and 270.
  const bool onStep = range->step <= 0 || std::fmod(number, range->step) == 0.0;
  if (inside && onStep) return value;
  const qixString text = stored.GetString(false);
  // A value that is not finite or is off its step has no meaningful nearest end, so it takes the
  // default even where the policy is Clamp.
  if (range->policy == qixvSettingRange::Policy::Reset || !finite || !onStep) {
    LogMessage(FormatString("Setting %s\\%s: %s is not a value from %g to %g; the default is used", section.c_str(),
                            key.c_str(), text.c_str(), range->minimum, range->maximum));
    return absent;
  }
  // Only a finite value outside the range gets this far, so one that is not below the minimum must
  // be above the maximum: a grid spacing of 7000 becomes 5000, one of -3 becomes 0.
  const double clamped = number < range->minimum ? range->minimum : range->maximum;
  LogMessage(FormatString("Setting %s\\%s: %s is not a value from %g to %g; %g is used", section.c_str(), key.c_str(),
                          text.c_str(), range->minimum, range->maximum, clamped));
  // Keeps whole-number settings whole: 20 threads become the integer 8. The result is a double
  // when either end is fractional, as for the arrow-key step, when the value was stored as a
  // double, or when it has a fraction: the text "2.5" for the interface scale becomes 2.0 as a
  // double.
  const bool integral = std::floor(range->minimum) == range->minimum && std::floor(range->maximum) == range->maximum &&
                        stored.GetType() != qixVariant::TypeDouble && std::floor(number) == number;
  return qixSingleSettingsValue::Create(integral ? qixVariant(static_cast<long long>(clamped)) : qixVariant(clamped));
}

const qixSettingsDefinitionMap& ViewerSettingsTable()
{
  // The language runtime builds a local static exactly once even when several threads arrive
  // together, so callers need no lock to get the table.
  static const qixSettingsDefinitionMap table = BuildTable();
  return table;
}

void RegisterViewerSettings(qixSettingsManager& manager)
{
  // The rows must be registered before the call below, which replaces the default of one of them.
  manager.RegisterSettings(ViewerSettingsTable(), {});
  // The user's language is taken when this manager registers, not when the
  // shared table was first built.
  manager.SetDefault(88, qixVariant(GetDefaultLanguageName()));
}

// 96 pixels per inch count as scale 1, so 144 gives 1.5. A NaN fails the comparison and also
// yields 1.0.
float UiScaleOfScreen(float pixelsPerInch) { return pixelsPerInch > 0 ? pixelsPerInch / 96.0f : 1.0f; }

void SetStartUpDefaults(qixSettingsManager& manager, float pixelsPerInch)
{
  manager.SetDefault(77, qixVariant(UiScaleOfScreen(pixelsPerInch)));
  // Setting 27 is read through the manager, so a stored choice counts and not just the table's
  // default of false. Only the default of 28 changes, and when 27 reads false it stays "source".
  if (manager.GetSetting(27).GetBool()) manager.SetDefault(28, qixVariant("right"));
}
