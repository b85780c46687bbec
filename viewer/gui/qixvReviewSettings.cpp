/*
 * Turns the state of a Rocket document's controls into a qixvReviewPath. The controls themselves
 * hold the current choices: no member mirrors them, so saving, labelling and path building each
 * read the elements afresh. BuildContent creates the preset radios, then applies the stored
 * settings, then binds the events. Open ties the window to one document and narrows the lens
 * slider to what that document offers, and ProcessEvent refreshes the labels, saves and closes. A
 * start runs through Close or directly from Open into HandOver, which builds the path and stops
 * exceptions there.
 */
#include "viewer/gui/qixvReviewSettings.h"

#include "annotations/qixAnnotation.h"
#include "annotations/qixAnnotationState.h"
#include "annotations/qixAnnotationXml.h"
#include "files/qixFile.h"
#include "files/qixFileSystem.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixUnits.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvReviewHost.h"
#include "viewer/gui/qixvElementHelpers.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Also what GetChosenLens answers when the slider holds an index outside the lens table.
constexpr float kDefaultLens = 10.0f;
constexpr std::int32_t kDefaultDirection = qixvReviewPath::kHorizontal;
constexpr std::int32_t kDefaultTransition = 2;
// Exactly one step of the overlap slider, which counts in twentieths: 0.05 * 20 = 1.
constexpr float kDefaultOverlap = 0.05f;
constexpr float kMagnificationWithoutLens = 40.0f;
constexpr std::int32_t kFramesPerField = 10;

// A reported lens of 0 is replaced, because a zero here would make the scale and both field sizes
// in CreateReviewPath zero and leave no lens step within reach in Open.
float NativeMagnification(const qixvNavigator& navigator)
{
  const float lens = navigator.GetLensMagnification();
  return lens == 0.0f ? kMagnificationWithoutLens : lens;
}

std::int32_t ReadInteger(const qixString& text)
{
  // Text without a leading number reads as 0, and a fraction is cut towards zero: "7.9" gives 7
  // and "-7.9" gives -7. The clamp must come before the cast, since converting a double outside
  // the integer's range is undefined.
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace

const std::map<std::int32_t, float>& qixvReviewSettings::LensSteps()
{
  // Each value is exact in a float, which lets LoadSettings compare with ==. The values must rise
  // with the index and the indexes must run from 0 without gaps, because Open counts the steps
  // within reach and takes that count minus one as the highest index.
  static const std::map<std::int32_t, float> steps{{0, 1.25f}, {1, 2.5f}, {2, 5.0f},   {3, 10.0f},
                                                   {4, 20.0f}, {5, 40.0f}, {6, 80.0f}, {7, 160.0f}};
  return steps;
}

const std::map<std::int32_t, qixString>& qixvReviewSettings::TransitionNames()
{
  static const std::map<std::int32_t, qixString> names{{0, "[ReviewVerySlow]"}, {1, "[ReviewSlow]"},
                                                       {2, "[ReviewNormal]"},   {3, "[ReviewFast]"},
                                                       {4, "[ReviewVeryFast]"}, {5, "[ReviewInstant]"}};
  return names;
}

std::int32_t qixvReviewSettings::TransitionFrames(std::int32_t index)
{
  if (index >= 5) return 0;
  // Index 0 gives floor(151.875) = 151 frames, index 2 gives floor(67.5) = 67 and index 4 gives
  // 30. A negative index counts as 0.
  return static_cast<std::int32_t>(std::floor(20.0 * std::pow(1.5, 5 - std::max(index, 0))));
}

const std::map<std::int32_t, qixString>& qixvReviewSettings::DirectionNames()
{
  // The names complete the element ids "direction_<name>", so a renamed entry no longer finds its
  // radio. The codes are stored in the settings and passed on in the path, so renumbering them
  // changes the meaning of saved choices.
  static const std::map<std::int32_t, qixString> names{
      {0, "vertical"}, {1, "horizontal"}, {2, "up"},        {3, "down"}, {4, "left"},  {5, "right"},
      {6, "scanup"},   {7, "scandown"},   {8, "scanleft"}, {9, "scanright"}, {10, "fly"}, {11, "random"}};
  return names;
}

qixvReviewSettings::qixvReviewSettings(qixvUiView* view, qixSettingsManager& settings,
                                       qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, false)
{
}

qixvReviewSettings::~qixvReviewSettings() = default;

// Null both when there is no document and when the id is missing, so one test in the caller covers
// both cases.
Rocket::Core::Element* qixvReviewSettings::Find(const qixString& id) const
{
  Rocket::Core::ElementDocument* document = GetDocument();
  return document == nullptr ? nullptr : document->GetElementById(Rocket::Core::String(id));
}

// No range is enforced here. The readers cope with a stray index themselves: GetChosenLens falls
// back to its default, TransitionFrames limits it and UpdateTransitionText shows nothing.
std::int32_t qixvReviewSettings::SliderValue(const char* id) const
{
  return ReadInteger(GetFormControlValue(Find(id)));
}

void qixvReviewSettings::SetSliderValue(const char* id, std::int32_t value)
{
  if (Rocket::Core::Element* slider = Find(id)) slider->SetAttribute("value", Rocket::Core::String(std::to_string(value)));
}

void qixvReviewSettings::BuildContent()
{
  // Checked before anything else, so a document without its sliders fails before presets are
  // loaded or events are bound.
  for (const char* id : {"lensslider", "transitionslider", "overlapslider"}) {
    if (Find(id) == nullptr) throw qixViewException(6, GetDocumentPath() + " - no " + id);
  }
  SetIcon("review");
  // Has to run before LoadSettings, which looks the stored preset up in m_areaPresets and checks
  // the radio made for it here.
  LoadAreaPresets();
  LoadSettings();
  // Bound after LoadSettings, so a change event raised while the stored values are being applied
  // does not come back through these bindings and save a half-loaded state.
  AddEventListener(Find("start"), "click", false);
  AddEventListener(Find("cancel"), "click", false);
  AddEventListener(Find("lensslider"), "change", false);
  AddEventListener(Find("transitionslider"), "change", false);
  AddEventListener(Find("overlapslider"), "change", false);
  // Keys are bound at the document because ProcessEvent accepts a keydown only when the document
  // is the current element.
  AddEventListener(GetDocument(), "keydown", false);
  AutoSizeHeight();
}

void qixvReviewSettings::LoadAreaPresets()
{
  m_areaPresets.clear();
  const qixFilename folder = GetResourceFolder("reviewareas");
  for (const qixFilename& entry : folder.GetFolderContents(FolderNoError)) {
    if (!EqualsNoCase(entry.GetExtension(), "qixa")) continue;
    qixString text;
    try {
      qixSimpleFile file(entry, FileRead);
      if (file.IsOpen()) {
        // Larger than an annotation document may be: left out, like a file
        // that does not open.
        if (file.GetSize() > kMaxAnnotationXmlBytes) continue;
        text = file.ReadString(0, kMaxAnnotationXmlBytes);
      }
    } catch (const qixException&) {
      // An unreadable file costs only its own preset, and the loop goes on with the next entry.
      text.clear();
    }
    // The text is kept unparsed. A preset with broken XML therefore appears in the list and fails
    // only when GetReviewArea parses it.
    if (!text.empty()) m_areaPresets[entry.GetNameWithoutExtension()] = text;
  }
  Rocket::Core::Element* panel = Find("areapanel");
  // The texts stay in the map without a panel, but no radio is made for them here.
  if (panel == nullptr) return;
  for (const auto& [name, text] : m_areaPresets)
    AddRadioEntry(panel, "area", "area_" + name, name, "", name, "settingsCheckboxText");
}

// Builds entry > label > input. Open climbs two parents from the input to hide the whole entry, so
// this nesting must stay as it is. Empty description or label texts create no element.
Rocket::Core::Element* qixvReviewSettings::AddRadioEntry(Rocket::Core::Element* parent, const qixString& group,
                                                         const qixString& id, const qixString& value,
                                                         const qixString& description, const qixString& label,
                                                         const qixString& labelClass)
{
  Rocket::Core::Element* entry = CreateChildElement(parent, "", "settingsEntry", "div");
  if (!description.empty()) CreateButtonElement(entry, "", "settingsDescription", description, false);
  Rocket::Core::Element* labelElement = CreateChildElement(entry, "", "settingsCheckboxLabel", "label", "label");
  labelElement->SetAttribute("for", Rocket::Core::String(group));
  Rocket::Core::Element* input = CreateInputElement(labelElement, id, "radioDefault", "radio", value, "", "", 0);
  // The shared name ties the radios into one group, in which checking one clears the others.
  input->SetAttribute("name", Rocket::Core::String(group));
  if (!label.empty()) CreateButtonElement(labelElement, "", labelClass, label, true);
  return input;
}

void qixvReviewSettings::LoadSettings()
{
  const float lens = GetSetting("lens", qixVariant(kDefaultLens)).GetFloat();
  for (const auto& [index, magnification] : LensSteps()) {
    // A stored magnification that is not in the table, such as 12, leaves the slider at the value
    // the document gave it.
    if (magnification == lens) {
      SetSliderValue("lensslider", index);
      break;
    }
  }
  const std::int32_t direction = GetIntSetting("direction", kDefaultDirection);
  const auto name = DirectionNames().find(direction);
  if (name != DirectionNames().end()) {
    // The presence of the attribute counts, not its value: GetCheckedDirection, IsStepped and
    // GetCheckedPreset test with HasAttribute.
    if (Rocket::Core::Element* radio = Find("direction_" + name->second)) radio->SetAttribute("checked", Rocket::Core::String());
  }
  if (GetSetting("stepped", qixVariant(false)).GetBool()) {
    if (Rocket::Core::Element* box = Find("motion_step")) box->SetAttribute("checked", Rocket::Core::String());
  }
  SetSliderValue("transitionslider", GetIntSetting("transitionspeed", kDefaultTransition));
  const float overlap = GetSetting("overlap", qixVariant(kDefaultOverlap)).GetFloat();
  // Rounding absorbs the float error of the product, where a plain cast could lose a step. The
  // next line limits the result before the cast, because NaN, infinity or a huge stored number has
  // no valid integer conversion.
  const float steps = std::round(overlap * 20.0f);
  SetSliderValue("overlapslider", std::isfinite(steps) ? static_cast<std::int32_t>(std::clamp(steps, -1e6f, 1e6f)) : 0);
  qixString preset = GetSetting("presetarea", qixVariant(qixString())).GetString();
  // Preset names match without case; the radio carries the file's spelling.
  const auto stored = m_areaPresets.find(preset);
  if (stored != m_areaPresets.end()) preset = stored->first;
  // A stored name whose file is gone finds no radio, so the document's initial choice stands.
  if (Rocket::Core::Element* radio = Find("area_" + preset)) radio->SetAttribute("checked", Rocket::Core::String());
  // The slider events are not bound yet at this point, so the texts have to be refreshed by hand.
  UpdateLensText();
  UpdateTransitionText();
  UpdateOverlapText();
}

float qixvReviewSettings::GetChosenLens() const
{
  const auto step = LensSteps().find(SliderValue("lensslider"));
  return step == LensSteps().end() ? kDefaultLens : step->second;
}

std::int32_t qixvReviewSettings::GetCheckedDirection() const
{
  // If several radios were marked, the lowest code would win. With none marked the default
  // direction is returned, so the path gets a code from the table.
  for (const auto& [code, name] : DirectionNames()) {
    Rocket::Core::Element* radio = Find("direction_" + name);
    if (radio != nullptr && radio->HasAttribute("checked")) return code;
  }
  return kDefaultDirection;
}

bool qixvReviewSettings::IsStepped() const
{
  Rocket::Core::Element* box = Find("motion_step");
  return box != nullptr && box->HasAttribute("checked");
}

// An empty result means that no preset is chosen, which GetReviewArea takes as the whole slide.
qixString qixvReviewSettings::GetCheckedPreset() const
{
  for (const auto& [name, text] : m_areaPresets) {
    Rocket::Core::Element* radio = Find("area_" + name);
    if (radio != nullptr && radio->HasAttribute("checked")) return name;
  }
  return qixString();
}

void qixvReviewSettings::UpdateLensText()
{
  const float lens = GetChosenLens();
  if (Rocket::Core::Element* text = Find("reviewlenstext")) text->SetInnerRML(Rocket::Core::String(FormatDecimal(lens, true)));
  if (Rocket::Core::Element* icon = Find("lensicon")) {
    qixString digits = FormatDecimal(lens, false);
    // A point cannot stand in a plain style sheet class name, so it is dropped: the text "2.5"
    // gives the class lens25.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // SetClassNames replaces the whole class list, so the base class has to be given again each
    // time.
    icon->SetClassNames(Rocket::Core::String("imagecontrolicon lens" + digits));
  }
}

void qixvReviewSettings::UpdateTransitionText()
{
  Rocket::Core::Element* text = Find("transitiontext");
  if (text == nullptr) return;
  const auto name = TransitionNames().find(SliderValue("transitionslider"));
  text->SetInnerRML(Rocket::Core::String(name == TransitionNames().end() ? qixString() : name->second));
}

void qixvReviewSettings::UpdateOverlapText()
{
  Rocket::Core::Element* text = Find("overlaptext");
  if (text == nullptr) return;
  // Twenty slider steps make one whole field: value 3 gives 0.15 and is shown as 15%.
  const float fraction = static_cast<float>(SliderValue("overlapslider")) / 20.0f;
  const qixString shown = fraction == 0.0f
                              ? qixString("[ReviewOverlapNone]")
                              : FormatString("%d%%", static_cast<int>(std::floor(fraction * 100.0f)));
  text->SetInnerRML(Rocket::Core::String(shown));
}

// Stores the magnification and the overlap fraction rather than slider positions, the same units
// LoadSettings converts back. Open may have lowered the lens slider for the current document, and
// the lowered value is then what gets stored.
void qixvReviewSettings::SaveSettings()
{
  SetSetting("lens", qixVariant(GetChosenLens()));
  SetSetting("direction", qixVariant(GetCheckedDirection()));
  SetSetting("stepped", qixVariant(IsStepped()));
  SetSetting("transitionspeed", qixVariant(SliderValue("transitionslider")));
  SetSetting("overlap", qixVariant(static_cast<float>(SliderValue("overlapslider")) / 20.0f));
  SetSetting("presetarea", qixVariant(GetCheckedPreset()));
}

void qixvReviewSettings::ProcessEvent(Rocket::Core::Event& event)
{
  // The window hears some events twice (its own bindings and the frame's
  // binding on the whole document): the controls act through their own
  // bindings, keys through the document's.
  Rocket::Core::Element* current = event.GetCurrentElement();
  const bool atDocument = current == GetDocument();
  int key = Rocket::Core::Input::KI_UNKNOWN;
  if (event.GetType() == "keydown" && atDocument)
    key = event.GetParameter<int>("key_identifier", Rocket::Core::Input::KI_UNKNOWN);
  // Stays empty for events heard at the document, so none of the id branches below can match them.
  const qixString id = current != nullptr && !atDocument ? qixString(current->GetId()) : qixString();
  if (id == "cancel" || key == Rocket::Core::Input::KI_ESCAPE) {
    Close(false);
  } else if (id == "start" || key == Rocket::Core::Input::KI_RETURN || key == Rocket::Core::Input::KI_NUMPADENTER) {
    Close(true);
  } else if (id == "lensslider") {
    UpdateLensText();
  } else if (id == "transitionslider") {
    UpdateTransitionText();
  } else if (id == "overlapslider") {
    UpdateOverlapText();
  }
  // Reached after a cancel too, so choices made before it are kept. Close may already have built
  // the path by now, which does no harm because the path is read from the controls and not from
  // the settings.
  SaveSettings();
  qixvGuiWindow::ProcessEvent(event);
}

void qixvReviewSettings::Open(qixvReviewHost* document, const qixAnnotation* annotation, bool startAtOnce)
{
  m_document = document;
  m_annotation = annotation;
  // An annotation fixes the area, as GetReviewArea asks for it before any preset, so the choice of
  // area is hidden.
  if (Rocket::Core::Element* panel = Find("areapanel"))
    panel->SetProperty("display", annotation != nullptr ? "none" : "block");
  if (document != nullptr) {
    const qixAnnotationTransform transform = document->GetReviewTransform();
    // Preset outlines are read through this transform. Without a pixel size on either axis the
    // presets are not offered.
    const bool calibrated = transform.nmPerPixelX != 0.0f || transform.nmPerPixelY != 0.0f;
    for (const auto& [name, text] : m_areaPresets) {
      Rocket::Core::Element* input = Find("area_" + name);
      Rocket::Core::Element* label = input != nullptr ? input->GetParentNode() : nullptr;
      Rocket::Core::Element* entry = label != nullptr ? label->GetParentNode() : nullptr;
      if (entry != nullptr) entry->SetProperty("display", calibrated ? "block" : "none");
    }
    const float native = NativeMagnification(document->GetReviewNavigator());
    std::int32_t within = 0;
    // With a native magnification of 20 the steps 1.25 to 20 count, so within is 5 and the highest
    // index is 4, which is 20 again. Below 1.25 nothing counts and the slider is held at index 0.
    for (const auto& [index, magnification] : LensSteps()) within += magnification <= native ? 1 : 0;
    const std::int32_t maximum = std::max(within - 1, 0);
    if (Rocket::Core::Element* slider = Find("lensslider")) {
      slider->SetAttribute("max", maximum);
      // Only ever lowers the choice: a document with a higher native magnification does not bring
      // an earlier choice back.
      SetSliderValue("lensslider", std::min(maximum, SliderValue("lensslider")));
    }
    UpdateLensText();
  }
  if (startAtOnce) {
    HandOver();
    return;
  }
  Show(kShow, false, true);
}

void qixvReviewSettings::Close(bool start)
{
  Show(kHide, true, false);
  if (start) HandOver();
}

void qixvReviewSettings::DocumentGoing(const qixvReviewHost* document)
{
  // Another document's closing must not disturb the window, so only the one it was opened for
  // counts.
  if (document == nullptr || document != m_document) return;
  // Both borrowed pointers are dropped before the window hides, so nothing that runs from here on
  // can reach the document.
  m_document = nullptr;
  m_annotation = nullptr;
  if (IsVisible()) Show(kHide, true, false);
}

void qixvReviewSettings::Report(const qixString& text)
{
  if (m_reportError) {
    m_reportError(text);
  } else {
    qixException(6, text, false).Log();
  }
}

void qixvReviewSettings::HandOver()
{
  if (m_document == nullptr) return;
  // A bad preset must not escape into the UI library's event handling:
  // the window is hidden by now, and the failure is reported.
  try {
    // CreateReviewPath may return null for an empty area or path, and that null is passed on as it
    // is.
    m_document->SetReviewPath(CreateReviewPath());
  } catch (const qixException& e) {
    Report(e.GetMessage());
  } catch (const std::exception& e) {
    Report(e.what());
  }
}

qixPolygon qixvReviewSettings::GetReviewArea()
{
  if (m_annotation != nullptr) return m_annotation->GetOutline();
  const qixString preset = GetCheckedPreset();
  if (!preset.empty()) {
    qixXmlDocument xml;
    try {
      // The name came from the map's own keys, so operator[] finds the entry and inserts nothing.
      ParseAnnotationXml(xml, m_areaPresets[preset]);
    } catch (const qixException&) {
      // Replaces the parser's own message with one that names the preset, which is what the user
      // chose.
      throw qixViewException(6, preset + " - invalid XML annotation document");
    }
    const qixAnnotationTransform transform =
        m_document != nullptr ? m_document->GetReviewTransform() : qixAnnotationTransform{};
    for (const qixXmlNode* node = xml.first_node(); node != nullptr; node = node->next_sibling()) {
      // The name is built from pointer and length, so it need not be terminated. Only the first
      // "annotations" node is examined, as the break below ends the search even if it held no
      // outline.
      if (qixString(node->name(), node->name_size()) != "annotations") continue;
      for (const auto& state : ReadAnnotationStates(node, transform)) {
        const qixAnnotation* annotation = state != nullptr ? state->GetAnnotation() : nullptr;
        // The outline is returned by value, so it outlives the states and the XML document it was
        // read from.
        if (annotation != nullptr && annotation->GetOutline().GetPointCount() > 0) return annotation->GetOutline();
      }
      break;
    }
    throw qixViewException(6, preset + " - no suitable annotation found");
  }
  const qixSize size = m_document != nullptr ? m_document->GetReviewImageSize() : qixSize{};
  // The rectangle is centred on the origin: a 1000 x 600 image gives corners at (500, 300), (-500,
  // 300), (-500, -300) and (500, -300).
  const float w = static_cast<float>(size.width) / 2.0f;
  const float h = static_cast<float>(size.height) / 2.0f;
  return qixPolygon(std::vector<qixPointF>{{w, h}, {-w, h}, {-w, -h}, {w, -h}});
}

std::unique_ptr<qixvReviewPath> qixvReviewSettings::CreateReviewPath()
{
  if (m_document == nullptr) return nullptr;
  qixPolygon area = GetReviewArea();
  const qixvNavigator& navigator = m_document->GetReviewNavigator();
  const float native = NativeMagnification(navigator);
  const qixvRect& view = navigator.GetViewRect();
  if (area.IsEmpty()) return nullptr;

  // With native 40 and a chosen lens of 10 the scale is 4. A view 1000 wide then covers 4000, and
  // an overlap of 0.05 leaves a field width of 3800.
  const float scale = native / GetChosenLens();
  const float overlap = static_cast<float>(SliderValue("overlapslider")) / 20.0f;
  auto path = std::make_unique<qixvReviewPath>();
  path->area = std::move(area);
  path->angle = navigator.GetPosition().angle;
  path->fieldWidth = static_cast<float>(view.right - view.left) * scale * (1.0f - overlap);
  path->fieldHeight = static_cast<float>(view.bottom - view.top) * scale * (1.0f - overlap);
  path->scale = scale;
  path->framesPerField = kFramesPerField;
  path->direction = GetCheckedDirection();
  path->stepped = IsStepped();
  path->transitionFrames = TransitionFrames(SliderValue("transitionslider"));
  // Runs once all the choices are in place. The path is tested for emptiness only afterwards,
  // because an area with points may still yield no segment.
  path->Build();
  if (path->IsEmpty()) return nullptr;
  return path;
}
