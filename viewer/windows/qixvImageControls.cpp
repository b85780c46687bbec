// The image-controls window: document, categories, sliders and switches.
// The look-up-table pane is in qixvImageControlsLut.cpp, remembering in
// qixvImageControlsMemory.cpp.
#include "viewer/windows/qixvImageControls.h"

#include "foundation/qixCriticalSection.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixRounding.h"
#include "foundation/qixTextCodecs.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvConferenceDocument.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvRocketRenderInterface.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/render/qixvTileRenderState.h"
#include "viewer/server/qixServeConnection.h"
#include "viewer/server/qixServeLegacyImage.h"
#include "viewer/server/qixServeStandardImage.h"
#include "viewer/tools/qixvGraph.h"
#include "viewer/tools/qixvLutControlLine.h"

#include <algorithm>
#include <cmath>

namespace {

// The part before "slider" is the value's name throughout this code: ProcessEvent cuts the six
// letters off, and "gamma" then leads to the label "gammavalue", the conversions below and the
// field in the render state.
constexpr const char* kSliders[] = {"gammaslider",         "brightnessslider", "contrastslider",
                                    "redslider",           "greenslider",      "blueslider",
                                    "subimagegammaslider", "intensityslider",  "wavelengthslider"};
// A double click on one of these puts its value back to the default. The ids are the bare value
// names, except the last two, which reset an end of the look-up table.
constexpr const char* kLabels[] = {"gamma",         "brightness", "contrast",   "red",       "green", "blue",
                                   "subimagegamma", "intensity",  "wavelength", "lutminicon", "lutmaxicon"};
// ProcessEvent also uses this list to tell which clicks to refuse while a host drives the view, so
// a new button belongs here even if it gets its listener elsewhere.
constexpr const char* kButtons[] = {"resetsliderscommonbutton",   "setsliderslinearcommonbutton",
                                    "resetsliderssubimagebutton", "stretchlutbutton",
                                    "resetlutbutton",             "resetallbutton",
                                    "imagecontrolsexpander"};
// The slider position that stands for "no wavelength"; it is stored as the value 0, not as 379.
constexpr std::int32_t kWavelengthOff = 379;

// Slider position of a value, and the value of a position.
std::int32_t PositionOf(const qixString& name, float value)
{
  // Sliders work in whole steps. Gamma 1.2 is position 12, brightness -0.25 is 75, contrast 1.0 is
  // 100, wavelength 520 is 520, and a wavelength of 0 or less is the off position.
  if (name == "gamma" || name == "subimagegamma") return qixRounding::RoundToInt32(value * 10.0f);
  if (name == "brightness") return qixRounding::RoundToInt32(value * 100.0f + 100.0f);
  if (name == "wavelength") return value <= 0.0f ? kWavelengthOff : qixRounding::RoundToInt32(value);
  return qixRounding::RoundToInt32(value * 100.0f);
}

// The inverse of PositionOf, exact only to one slider step: gamma 1.24 goes to position 12 and
// comes back as 1.2. Both functions must change together.
float ValueOf(const qixString& name, std::int32_t position)
{
  if (name == "gamma" || name == "subimagegamma") return static_cast<float>(position) / 10.0f;
  if (name == "brightness") return static_cast<float>(position - 100) / 100.0f;
  if (name == "wavelength") return position == kWavelengthOff ? 0.0f : static_cast<float>(position);
  return static_cast<float>(position) / 100.0f;
}

// Made from the position rather than the value, so the text agrees with the slider after rounding.
// Brightness is shown as its position too: the neutral value 0 reads "100%".
qixString TextOf(const qixString& name, std::int32_t position)
{
  if (name == "gamma" || name == "subimagegamma") return FormatString("%.1f", position / 10.0);
  if (name == "wavelength")
    return position == kWavelengthOff ? qixString("[ImageControlsWavelengthOff]") : FormatString("%d nm", position);
  return FormatString("%d%%", position);
}

}  // namespace

qixvImageControls::qixvImageControls(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvCategorisedGuiWindow(view, settings, languages),
      m_shadow(std::make_unique<qixvImageControlsState>()),
      m_generator(std::make_unique<qixvLutControlLineGenerator>()),
      m_switches(std::make_unique<qixvSettingCheckboxUpdater>(this))
{
}

qixvImageControls::~qixvImageControls()
{
  // The switches unbind from the document's inputs, which still exist.
  m_switches.reset();
  m_generator.reset();
}

// Null before the document exists or when its markup lacks the id. Callers test the result, so an
// element left out of the markup merely goes without its function.
Rocket::Core::Element* qixvImageControls::Find(const char* id) const
{
  return GetDocument() != nullptr ? GetDocument()->GetElementById(id) : nullptr;
}

void qixvImageControls::SetDisplay(const char* id, bool shown)
{
  if (Rocket::Core::Element* element = Find(id)) element->SetProperty("display", shown ? "block" : "none");
}

qixvRocketRenderInterface* qixvImageControls::RenderInterface() const
{
  Rocket::Core::Context* context = GetDocument() != nullptr ? GetDocument()->GetContext() : nullptr;
  return context != nullptr ? dynamic_cast<qixvRocketRenderInterface*>(context->GetRenderInterface()) : nullptr;
}

// Null when the view does not implement qixvImageControlsHost; callers have to allow for that.
qixvGraphLoader* qixvImageControls::GraphLoader() const
{
  auto* host = dynamic_cast<qixvImageControlsHost*>(GetView());
  return host != nullptr ? host->GetGraphLoader() : nullptr;
}

// Reads m_document, so SetDocument has to store the new document before anything that asks this,
// such as the choice of categories.
bool qixvImageControls::IsConference() const { return qixvConferenceDocument::From(m_document) != nullptr; }

bool qixvImageControls::HostDrivesView() const
{
  // Only while a conference host drives the view, not in every conference
  // pane: a participant who follows nobody adjusts the picture.
  qixvNavigator* navigator = m_document != nullptr ? m_document->GetPosition() : nullptr;
  // The navigator's lock is the sign that somebody else moves the view. Without a document or
  // navigator the user is free to edit.
  return navigator != nullptr && navigator->IsLocked();
}

// Decides whether channels get their own gamma and look-up-table pane. It is false without a
// document, for legacy served images, and for standard served images whose server's product name
// starts with "QIX.serve"; other images allow it.
bool qixvImageControls::ChannelLutsAllowed() const
{
  if (m_document == nullptr || m_imageDocument == nullptr) return false;
  qixImage* image = m_document->GetImage(true);
  if (dynamic_cast<qixServeLegacyImage*>(image) != nullptr) return false;
  if (auto* served = dynamic_cast<qixServeStandardImage*>(image)) {
    const auto& connection = served->GetConnection();
    if (connection && StartsWith(connection->GetProductName(), "QIX.serve", false)) return false;
  }
  return true;
}

// Gamma is neutral while a colour profile is in use; otherwise the render state's own default
// counts. With a default of 1.8, switching the profile on makes this 1.0. The source is tested
// too, because useColorProfile can be set on a document that has none.
float qixvImageControls::EffectiveDefaultGamma() const
{
  if (m_renderState == nullptr) return 1.0f;
  return m_hasProfileSource && m_renderState->useColorProfile ? 1.0f : m_renderState->parameters.defaultGamma;
}

qixString qixvImageControls::CutUtf8(const qixString& text, std::size_t maxBytes)
{
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out and exists because the text is longer than maxBytes. If a
  // two-byte character covers bytes 13 and 14 and the limit is 14, end steps back to 13 and the
  // whole character is dropped.
  std::size_t end = maxBytes;
  // Back to the first byte of the character that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// ---------------------------------------------------------------------------
// Building

void qixvImageControls::BuildContent()
{
  SetIcon("imageControls");
  // The height follows the groups and the pane shown. Set before the
  // categories are laid out: that layout would otherwise fix the content
  // at the frame's first height and cut off the look-up-table pane.
  AutoSizeHeight();
  if (Rocket::Core::Element* content = GetContent()) content->SetProperty("height", "auto");
  qixvCategorisedGuiWindow::BuildContent();
  for (const char* id : kSliders)
    if (Rocket::Core::Element* element = Find(id)) AddEventListener(element, "change", false);
  for (const char* id : kLabels)
    if (Rocket::Core::Element* element = Find(id)) AddEventListener(element, "dblclick", false);
  for (const char* id : kButtons)
    if (Rocket::Core::Element* element = Find(id)) AddEventListener(element, "click", false);
  for (const char* id : {"lutvallow", "lutvalhigh"})
    if (Rocket::Core::Element* element = Find(id)) {
      // The two events have separate handlers: "change" goes to OnLutValueChanged, "blur" to
      // OnLutValueBlur.
      AddEventListener(element, "blur", false);
      AddEventListener(element, "change", false);
    }
  for (const char* id : {"luttoolleftline", "luttoolrightline"})
    if (Rocket::Core::Element* element = Find(id))
      for (const char* type : {"drag", "dragstart", "dragend"}) AddEventListener(element, type, false);

  // Both switches are built unchecked; SetDocument later sets them from the render state of the
  // document shown.
  const struct {
    const char* container;
    const char* name;
    const char* text;
    const char* icon;
  } switches[] = {{"sharpencheckboxcontainer", "sharpen_checkbox", "[ImageControlsSharpen]", "sharpen"},
                  {"colorprofilecheckboxcontainer", "colour_profile_checkbox", "[ImageControlsColorProfile]",
                   "fluoControls"}};
  for (const auto& s : switches) {
    Rocket::Core::Element* container = Find(s.container);
    if (container == nullptr) continue;
    // The record is filled in first and then handed to m_switches, which owns it from there on.
    // Moving the pointer leaves the record at the same address.
    auto record = std::make_unique<qixvSettingSwitch>();
    BuildSettingCheckbox(*record, m_switches.get(), container, s.name, "", false, s.text, s.text, "", s.icon);
    m_switches->Add(std::move(record));
  }
  m_lutPane = Find("lutcontrols");
  // The window starts in its state without an image; SetDocument swaps these groups once there is
  // a render state.
  SetDisplay("noimage", true);
  SetDisplay("imagepresent", false);
  SetDisplay("categoryListContainer", false);
  SetDisplay("lutcontrolshider", false);
  FirstBuildCleanup();
}

void qixvImageControls::Show(int mode, bool store, bool modal)
{
  qixvGuiWindow::Show(mode, store, modal);
  // Show may also leave the window hidden, and then no histogram or control line is asked for.
  if (!IsVisible()) return;
  // A histogram made while the window was hidden is taken, and the grown
  // window laid out, in the frames after the show.
  m_arrivalFrames = 2;
  // Requests put off earlier are made up for here, now that the result can be seen.
  if (m_graphsDeferred) RequestLutGraphs();
  if (m_controlLine == nullptr) RequestControlLine();
  if (Rocket::Core::Element* content = GetContent()) content->Focus();
}

// ---------------------------------------------------------------------------
// The document

void qixvImageControls::SetDocument(qixvDocument* document)
{
  auto* image = ImageDocumentOf(document);
  qixvTileRenderState* renderState = image != nullptr ? AsDocument(*image).GetRenderState() : nullptr;
  // The controls edit the render state, so a document that shares the current one needs no
  // rebuild. Sliders, switches and the chosen category stay as they are.
  if (image != nullptr && renderState != nullptr && renderState == m_renderState) {
    m_document = document;
    return;
  }
  // Going from no image to no image leaves nothing to tear down.
  if (image == nullptr && m_imageDocument == nullptr) return;
  // The names are those SetCategories gave the channel switches. They have to be removed while
  // m_categoryIndices still holds the former ids and before the category elements are replaced.
  for (const auto& entry : m_categoryIndices) m_switches->Remove(entry.first + "_checkbox");
  m_categoryIndices.clear();

  if (image == nullptr || renderState == nullptr) {
    ForgetGraphs();
    m_document = nullptr;
    m_imageDocument = nullptr;
    // Cleared before SetCategories, so that neither a selection made on the way nor the layout
    // works with the former render state: OnCategorySelected returns at once when this is null.
    m_renderState = nullptr;
    SetCategories({});
    SetDisplay("noimage", true);
    SetDisplay("imagepresent", false);
    SetDisplay("categoryListContainer", false);
    SetDisplay("lutcontrolshider", false);
    if (m_lutPane != nullptr) m_lutPane->SetProperty("display", "none");
    LayoutCategories();
    return;
  }

  // A document seen for the first time gets the remembered values (here,
  // on the main thread: documents are built on loader threads).
  const auto seen = m_lastCategory.find(image);
  // The map is keyed by address, and a new document may get the address of a destroyed one. The
  // life token tells them apart: an expired one means the entry belongs to a document that is
  // gone, so this one counts as new.
  if (seen == m_lastCategory.end() || seen->second.first.expired()) {
    // The empty category name matches no entry, so the selection at the end falls back to the
    // first category.
    m_lastCategory[image] = {LifeTokenOf(*image), qixString()};
    LoadFromSettings(renderState, image);
  }
  // Stored before the entries are built, because IsConference and ChannelLutsAllowed read these
  // members.
  m_document = document;
  m_imageDocument = image;
  qixImage* whole = document->GetImage(false);
  m_hasProfileSource = whole != nullptr && !whole->GetMetadata(qixImageKeys::ColorProfileSource).IsNull();
  m_colourChannels = whole != nullptr ? whole->GetNoChannels() : 0;
  bool available = m_hasProfileSource;
  std::vector<Entry> entries;
  {
    qixScopedLock lock(renderState->GetLock());
    // A source found on the slide image makes the switch available but leaves m_hasProfileSource
    // alone, so EffectiveDefaultGamma still goes by the whole image.
    if (!available)
      if (qixImage* under = document->GetImage(true))
        if (qixImage* slide = under->GetMetaImage(qixImageKeys::SlideImage))
          available = !slide->GetMetadata(qixImageKeys::ColorProfileSource).IsNull();
    m_renderState = renderState;
    m_graphs.clear();
    entries.push_back({"lutCommon", "[LutCommonTitle]"});
    const std::int32_t count = renderState->GetSubImageCount();
    for (std::int32_t i = 0; i < count; ++i) {
      // A lone sub-image gets a category of its own only if it has a wavelength to set and this is
      // no conference; otherwise the common controls cover it. With two or more, each sub-image
      // gets one.
      if (count == 1 && (!renderState->SubImageHasWavelength(i) || IsConference())) break;
      const qixString name = renderState->GetSubImageName(i);
      const qixString id = "lut" + name;
      // Measured on what the user reads: the "[Brightfield]" key is replaced by its translation on
      // the screen, so the length of the translated term counts, not that of the key.
      const std::size_t length = StartsWith(name, "[Brightfield]", false)
                                     ? GetLanguageManager().GetTerm("Brightfield").size()
                                     : name.size();
      qixString title = EscapeXmlText(name);
      // A plain name of 15 letters stays whole; one of 20 letters becomes its first 14 and "...".
      if (length > 15) {
        // Cut at a character boundary; the full name becomes the tooltip.
        title = "<span tooltip='" + EscapeQuotes(EscapeXmlText(name)) + "'>" + EscapeXmlText(CutUtf8(name, 14)) +
                "...</span>";
      }
      entries.push_back({id, title});
      m_categoryIndices.emplace(id, i);
    }
  }
  // Called after the lock's scope has ended and with m_renderState already set, since the channel
  // switches take their first state from it.
  SetCategories(entries);
  ShowCommonControls();
  RequestLutGraphs();
  RefreshSliders();
  SetDisplay("imagepresent", true);
  SetDisplay("noimage", false);
  SetDisplay("categoryListContainer", entries.size() > 1);

  if (qixvSettingSwitch* profile = m_switches->Find("colour_profile_checkbox")) {
    // Without a profile the switch stays in the window but is greyed out. The "disabled" attribute
    // is also what OnSettingCheckboxChanged looks at before it accepts or stores a change.
    if (available) {
      profile->input->RemoveAttribute("disabled");
    } else {
      profile->input->SetAttribute("disabled", "");
    }
    if (profile->knob != nullptr) profile->knob->SetClass("checkboxDisabled", !available);
    if (profile->text != nullptr) profile->text->SetClass("checkboxDisabled", !available);
    if (Rocket::Core::Element* container = Find("colorprofilecheckboxcontainer"))
      for (int i = 0; i < container->GetNumChildren(); ++i) {
        std::vector<Rocket::Core::Element*> icons;
        container->GetChild(i)->GetElementsByClassName(icons, "settingsCheckboxIcon");
        for (Rocket::Core::Element* icon : icons) icon->SetClass("fluoControlsDisabled", !available);
      }
    // The switch shows off when no profile is available, while the render state keeps its own
    // flag.
    SetSwitch("colour_profile_checkbox", available && renderState->useColorProfile);
  }
  SetSwitch("sharpen_checkbox", renderState->sharpen);
  ShowOptionalGroups();
  // A conference pane has no look-up-table pane (nor its toggle, nor room
  // for it): the stored state waits for the next other document.
  SetLutPaneExpanded(!IsConference() && GetSetting("expanded", qixVariant(false)).GetBool());

  // The common controls are the default. A remembered category is taken only if it is still among
  // the entries.
  qixString category = entries.front().first;
  const auto remembered = m_lastCategory.find(image);
  if (remembered != m_lastCategory.end())
    for (const Entry& entry : entries)
      if (entry.first == remembered->second.second) category = entry.first;
  SelectCategory(category);
}

void qixvImageControls::SetCategories(const std::vector<Entry>& entries)
{
  qixvCategorisedGuiWindow::SetCategories(entries);
  // Two entries are the common one and a single channel; switching off the only channel is not
  // offered.
  if (entries.size() <= 2 || m_renderState == nullptr) return;
  const std::vector<Rocket::Core::Element*>& elements = GetCategoryElements();
  // Entry 0 is the common one, so entry k belongs to sub-image k - 1. This relies on SetDocument
  // adding the entries in sub-image order.
  for (std::size_t k = 1; k < elements.size(); ++k) {
    const auto index = static_cast<std::size_t>(k - 1);
    const bool enabled = index < m_renderState->subImages.size() && m_renderState->subImages[index].enabled;
    Rocket::Core::Element* holder = CreateChildElement(elements[k], "", "imagecontrolscheckboxcontainer", "div");
    auto record = std::make_unique<qixvSettingSwitch>();
    BuildSettingCheckbox(*record, m_switches.get(), holder, entries[k].first + "_checkbox", "imagecontrolscheckbox",
                         enabled, "", "", "", "");
    m_switches->Add(std::move(record));
  }
  // The switches were added after the base set up the list, so the sizes are worked out again.
  LayoutCategories();
}

void qixvImageControls::LayoutCategories()
{
  // The window's own sizes: the list is wider than the base window's (it
  // holds the channel switches and "Reset all"), and the controls keep
  // their width beside it, wider by the look-up-table pane when that is
  // open.
  using qixvGui::Length;
  using qixvGui::PropertyNumber;
  using qixvGui::Truncate;
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Element* list = GetCategoryList();
  Rocket::Core::Element* area = GetCategoryArea();
  if (document == nullptr || list == nullptr || area == nullptr) return;
  const std::vector<Rocket::Core::Element*>& categories = GetCategoryElements();
  // With fewer than two entries the list and "Reset all" are hidden, listWidth stays 0 and the
  // controls start 1 dp from the edge.
  const bool shown = categories.size() >= 2;
  std::int32_t listWidth = 0;
  std::int32_t heightSum = 0;
  SetDisplay("categoryListContainer", shown && m_renderState != nullptr);
  if (Rocket::Core::Element* reset = Find("resetallbutton")) reset->SetProperty("display", shown ? "block" : "none");
  if (!shown) {
    list->SetProperty("display", "none");
  } else {
    list->SetProperty("display", "block");
    // The entries are measured as the list now lays them out.
    document->UpdateLayout();
    // The widest entry decides, but never less than 100 dp. A text of 120 dp with 10 dp of padding
    // on either side needs 140; with the 58 added below, the list is 198 dp wide, the reset button
    // 150, and the controls start at 199.
    listWidth = 100;
    for (Rocket::Core::Element* category : categories) {
      Rocket::Core::Element* text = category->GetNumChildren() > 0 ? category->GetChild(0) : nullptr;
      if (text == nullptr) continue;
      const Rocket::Core::Vector2f size = text->GetBox().GetSize(Rocket::Core::Box::CONTENT);
      // The box is measured in pixels and the style is set in dp, hence the conversion; cutting to
      // whole numbers keeps the width from varying by fractions.
      listWidth = std::max(listWidth, Truncate(PixelsToDp(static_cast<float>(Truncate(size.x)))) +
                                          Truncate(2 * PropertyNumber(category, "padding-left")));
      heightSum += Truncate(static_cast<float>(Truncate(PixelsToDp(static_cast<float>(Truncate(size.y))))) +
                            2 * PropertyNumber(category, "padding-top"));
    }
    listWidth += 58;
    const qixString width = Length(static_cast<float>(listWidth), "dp");
    list->SetProperty("width", width);
    if (Rocket::Core::Element* container = Find("categoryListContainer")) container->SetProperty("width", width);
    if (Rocket::Core::Element* reset = Find("resetallbutton"))
      reset->SetProperty("width", Length(static_cast<float>(listWidth - 48), "dp"));
  }
  area->SetProperty("margin-left", Length(static_cast<float>(listWidth + 1), "dp"));

  const bool conference = IsConference();
  // As long as the base content size is not known, just a minimum is set, worked out from the
  // list; the fixed sizes follow in a later layout.
  if (GetBaseContentWidth() < 1) {
    const std::int32_t pixels = DpToPixels(200) + DpToPixels(static_cast<float>(listWidth));
    document->SetProperty("min-width", Length(static_cast<float>(pixels), "px"));
  } else {
    // With a base width of 400 the controls get 415 dp, or 712 with the look-up-table pane open; a
    // conference keeps 400. Beside a list of 198 dp the last case but one makes the window 911 dp
    // wide.
    const std::int32_t content =
        GetBaseContentWidth() + (conference ? 0 : 15) + (m_lutExpanded && !conference ? 297 : 0);
    area->SetProperty("width", Length(static_cast<float>(content), "dp"));
    const qixString fixed = Length(static_cast<float>(content + listWidth + 1), "dp");
    // Equal minimum and maximum hold the window at this width, so it has to be set again whenever
    // the list or the pane changes.
    document->SetProperty("min-width", fixed);
    document->SetProperty("max-width", fixed);
  }
  if (GetBaseContentHeight() < 1) {
    document->SetProperty("min-height", Length(static_cast<float>(DpToPixels(static_cast<float>(heightSum))), "px"));
  } else {
    Rocket::Core::Element* profile = Find("colorprofilecheckboxcontainer");
    const Rocket::Core::Property* display = profile != nullptr ? profile->GetProperty("display") : nullptr;
    const bool profileHidden = display != nullptr && display->IsKeyword("none");
    // A hidden profile switch gives its 32 dp back. With a base height of 300 the area is 300 and
    // the window 333 dp tall; without the switch they are 268 and 301.
    const std::int32_t height = GetBaseContentHeight() - (profileHidden ? 32 : 0);
    area->SetProperty("height", Length(static_cast<float>(height), "dp"));
    const qixString fixed = Length(static_cast<float>(height + 33), "dp");
    document->SetProperty("min-height", fixed);
    document->SetProperty("max-height", fixed);
  }
  // Comes last, because it fits the content to the limits just set on the document.
  FitContent();
}

// ---------------------------------------------------------------------------
// Categories

void qixvImageControls::OnCategorySelected(const qixString& name, Rocket::Core::Element*, bool)
{
  if (m_renderState == nullptr) return;
  if (name == "lutCommon") {
    ShowCommonControls();
  } else {
    ShowChannelControls(name);
  }
  RefreshSliders();
  ShowLutGraph();
  // Remembered per document together with its life token, so that SetDocument can return to this
  // category when the document is shown again.
  if (m_imageDocument != nullptr) m_lastCategory[m_imageDocument] = {LifeTokenOf(*m_imageDocument), name};
}

void qixvImageControls::ShowCommonControls()
{
  // A negative index means the common controls; the slider, label and button code tests for it to
  // choose between the shared parameters and one sub-image.
  m_currentCategory = -1;
  SetDisplay("commoncontrolgroup", true);
  SetDisplay("subimagecontrolgroup", false);
  SetDisplay("lutcontrolshider", !IsConference());
  if (m_lutPane != nullptr)
    for (int i = 0; i < m_lutPane->GetNumChildren(); ++i) ShowLutPaneChild(m_lutPane->GetChild(i), true);
}

void qixvImageControls::ShowChannelControls(const qixString& id)
{
  // Slider changes from here on are not stored as channel values until the user clicks again:
  // ProcessEvent sets the flag on a click, and OnSliderChanged reads it.
  m_userInteraction = false;
  const auto found = m_categoryIndices.find(id);
  // An unknown id falls back to the first sub-image.
  m_currentCategory = found != m_categoryIndices.end() ? found->second : 0;
  SetDisplay("commoncontrolgroup", false);
  SetDisplay("subimagecontrolgroup", true);
  const bool conference = IsConference();
  SetDisplay("wavelengthgroup", m_renderState->SubImageHasWavelength(m_currentCategory) && !conference);
  const bool single = m_renderState->GetSubImageCount() == 1;
  bool paneChildren = true;
  // With a single sub-image the common gamma and look-up table already cover the whole picture, so
  // just the wavelength is left here.
  if (single) {
    SetDisplay("subimagegammagroup", false);
    SetDisplay("subimageintensitygroup", false);
    // The pane's children are made invisible rather than removed from the layout, so the window
    // keeps its size when the user changes category.
    paneChildren = false;
  } else {
    // In a conference these groups were already hidden by ShowOptionalGroups and
    // ShowCommonControls, and they stay so.
    if (!conference) {
      SetDisplay("subimagegammagroup", ChannelLutsAllowed());
      SetDisplay("lutcontrolshider", ChannelLutsAllowed());
    }
    SetDisplay("subimageintensitygroup", true);
  }
  if (m_lutPane != nullptr)
    for (int i = 0; i < m_lutPane->GetNumChildren(); ++i) ShowLutPaneChild(m_lutPane->GetChild(i), paneChildren);
}

void qixvImageControls::ShowLutPaneChild(Rocket::Core::Element* child, bool shown)
{
  // Shown is the visibility the child inherits: an explicit "visible"
  // would keep it on the screen while the window itself is hidden.
  if (shown) {
    child->RemoveProperty("visibility");
  } else {
    child->SetProperty("visibility", "hidden");
  }
}

void qixvImageControls::ShowOptionalGroups()
{
  const bool conference = IsConference();
  SetDisplay("imagecontrolsexpander", !conference);
  SetDisplay("wavelengthgroup", !conference);
  SetDisplay("subimagegammagroup", !conference && ChannelLutsAllowed());
}

// ---------------------------------------------------------------------------
// Sliders

void qixvImageControls::RefreshSliders()
{
  if (m_renderState == nullptr) return;
  // The rewritten labels are laid out in the next frame: an idle loop
  // would otherwise show them blank until the next input.
  m_arrivalFrames = 2;
  // Writing a slider raises "change" events as a user's move does. Without the flag,
  // OnSliderChanged would write the rounded position back: a gamma of 1.24 would turn into 1.2
  // just by being shown.
  m_refreshingSliders = true;
  const auto write = [&](const char* name, float value) {
    const qixString slider = qixString(name) + "slider";
    const std::int32_t position = PositionOf(name, value);
    if (auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(Find(slider.c_str())))
      control->SetValue(FormatString("%d", position));
    if (Rocket::Core::Element* text = Find((qixString(name) + "value").c_str())) text->SetInnerRML(TextOf(name, position));
  };
  {
    // Held until the shadow has been copied, so that the sliders and the shadow show the same
    // state even if another thread changes it.
    qixScopedLock lock(m_renderState->GetLock());
    if (m_currentCategory < 0) {
      const qixLutSettings& p = m_renderState->parameters;
      write("gamma", p.gamma);
      write("brightness", p.brightness);
      write("contrast", p.contrast);
      write("red", p.red);
      write("green", p.green);
      write("blue", p.blue);
      // The default is given in slider positions, not as a value: a default gamma of 1.8 is
      // written as "18".
      if (Rocket::Core::Element* gamma = Find("gammaslider"))
        gamma->SetAttribute("default", FormatString("%d", qixRounding::RoundToInt32(EffectiveDefaultGamma() * 10.0f)).c_str());
    } else if (static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size()) {
      const qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
      write("subimagegamma", s.gamma);
      write("intensity", s.intensity);
      write("wavelength", s.wavelength);
    }
    // The shadow is the state last shown. Update compares against it, so without this copy each
    // frame would find a difference and refresh again.
    m_shadow->Assign(*m_renderState);
  }
  m_refreshingSliders = false;
}

void qixvImageControls::OnSliderChanged(const qixString& name, std::int32_t position)
{
  // Comes before the tests below, so the text follows the slider even when the change is not to be
  // applied.
  if (Rocket::Core::Element* text = Find((name + "value").c_str())) text->SetInnerRML(TextOf(name, position));
  if (m_renderState == nullptr || m_refreshingSliders) return;
  const float value = ValueOf(name, position);
  bool requestLine = false;
  {
    qixScopedLock lock(m_renderState->GetLock());
    if (m_currentCategory < 0) {
      // The channel sliders exist in the document even while the common controls are shown; their
      // events must not reach the shared parameters.
      if (name == "subimagegamma" || name == "intensity" || name == "wavelength") return;
      m_renderState->GetValueByName(name) = value;
      // For 8-bit input a common value is announced through MarkChanged alone; other depths also
      // raise the revision.
      if (m_renderState->parameters.inputBits != 8) ++m_renderState->revision;
      m_renderState->MarkChanged();
      SaveCommonValue(name, *m_renderState);
    } else if (static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size()) {
      qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
      float* field = name == "subimagegamma" ? &s.gamma
                     : name == "intensity"   ? &s.intensity
                     : name == "wavelength"  ? &s.wavelength
                                             : nullptr;
      if (field == nullptr) return;
      // The revision rises just for a real change, so an event that repeats the current value does
      // not make anything compare as new.
      if (*field != value) {
        *field = value;
        ++m_renderState->revision;
      }
      m_renderState->MarkChanged();
      // Values that move without a click since the channel was selected are applied but not
      // stored.
      if (m_userInteraction) SaveChannelValue(name, m_currentCategory);
    }
    const qixString signature = m_renderState->GetSubImageSignature(true, true);
    // The control line is requested again only if the change shows in the signature.
    requestLine = signature != m_signature;
    m_signature = signature;
    // The window's own edit goes into the shadow at once; otherwise Update would take it for a
    // change from elsewhere and rewrite the slider under the user's hand.
    m_shadow->Assign(*m_renderState);
  }
  if (requestLine) RequestControlLine();
}

void qixvImageControls::OnLabelDoubleClick(const qixString& id)
{
  // These two belong to the look-up table's ends, not to a slider; ResetLutLimits is told which
  // end to reset.
  if (id == "lutminicon" || id == "lutmaxicon") {
    ResetLutLimits(id == "lutminicon", id == "lutmaxicon");
    return;
  }
  m_userInteraction = false;
  if (m_renderState == nullptr) return;
  {
    qixScopedLock lock(m_renderState->GetLock());
    if (m_currentCategory < 0) {
      static const char* const common[] = {"gamma", "brightness", "contrast", "red", "green", "blue"};
      bool known = false;
      // Other ids can also get here by a double click, and GetValueByName must be asked just for
      // these six names.
      for (const char* name : common) known = known || id == name;
      if (!known) return;
      // Gamma depends on the colour profile, brightness is neutral at 0, and the remaining four
      // are factors that are neutral at 1.
      m_renderState->GetValueByName(id) = id == "gamma" ? EffectiveDefaultGamma() : id == "brightness" ? 0.0f : 1.0f;
      m_renderState->MarkChanged();
      SaveCommonValue(id, *m_renderState);
    } else if (static_cast<std::size_t>(m_currentCategory) < m_renderState->subImages.size()) {
      qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(m_currentCategory)];
      float* field = nullptr;
      float defaultValue = 0.0f;
      if (id == "subimagegamma") {
        field = &s.gamma;
        defaultValue = s.defaultGamma;
      } else if (id == "intensity") {
        field = &s.intensity;
        defaultValue = s.defaultIntensity;
      } else if (id == "wavelength") {
        field = &s.wavelength;
        defaultValue = s.defaultWavelength;
      }
      if (field == nullptr) return;
      // Called before the comparison, so it runs even when the field already holds its default.
      ClearChannelValue(id, m_currentCategory);
      if (*field != defaultValue) {
        *field = defaultValue;
        ++m_renderState->revision;
      }
      m_renderState->MarkChanged();
    }
  }
  // Runs after the lock's scope, as RefreshSliders takes the lock itself.
  RefreshSliders();
  RequestControlLine();
}

// True means the click is used up; on false, ProcessEvent hands it to the base window, which
// handles the categories and the frame.
bool qixvImageControls::OnButton(const qixString& id)
{
  if (id == "imagecontrolsexpander") {
    // The click counts as handled even without an image, though nothing is toggled then.
    if (m_renderState != nullptr) ToggleLutPane();
    return true;
  }
  if (m_renderState == nullptr) return false;
  if (id == "resetlutbutton") {
    ResetLutLimits(true, true);
    return true;
  }
  if (id == "stretchlutbutton") {
    StretchLut();
    return true;
  }
  if (id == "resetallbutton") {
    ResetAll();
    return true;
  }
  {
    qixScopedLock lock(m_renderState->GetLock());
    qixLutSettings& p = m_renderState->parameters;
    if (id == "resetsliderscommonbutton" || id == "setsliderslinearcommonbutton") {
      // The two buttons differ in gamma alone: with a default of 1.8, one sets 1.8 and the other
      // 1.0.
      p.gamma = id == "resetsliderscommonbutton" ? EffectiveDefaultGamma() : 1.0f;
      p.brightness = 0.0f;
      p.contrast = p.red = p.green = p.blue = 1.0f;
      if (p.inputBits != 8) ++m_renderState->revision;
      m_renderState->MarkChanged();
      for (const char* name : {"gamma", "brightness", "contrast", "red", "green", "blue"})
        SaveCommonValue(name, *m_renderState);
    } else if (id == "resetsliderssubimagebutton") {
      // There is no channel to reset while the common controls are shown, but the click is still
      // used up.
      if (m_currentCategory < 0) return true;
      m_renderState->ResetSubImage(m_currentCategory, false, false);
    } else {
      return false;
    }
  }
  RefreshSliders();
  RequestControlLine();
  return true;
}

// ---------------------------------------------------------------------------
// Switches

void qixvImageControls::SetSwitch(const qixString& name, bool checked)
{
  qixvSettingSwitch* record = m_switches->Find(name);
  if (record == nullptr || record->input == nullptr) return;
  // An unchanged switch is left alone, so no notification is raised for it.
  if (record->input->HasAttribute("checked") == checked) return;
  // Setting the attribute can notify OnSettingCheckboxChanged, which ignores calls while this flag
  // is false. Otherwise a state set from code would be applied and stored as the user's choice.
  m_switchNotifications = false;
  if (checked) {
    record->input->SetAttribute("checked", "");
  } else {
    record->input->RemoveAttribute("checked");
  }
  m_switchNotifications = true;
}

void qixvImageControls::SyncChannelSwitches()
{
  if (m_renderState == nullptr) return;
  // The map can be ahead of the render state if sub-images went away; indices past the end are
  // skipped.
  for (const auto& [id, index] : m_categoryIndices)
    if (static_cast<std::size_t>(index) < m_renderState->subImages.size())
      SetSwitch(id + "_checkbox", m_renderState->subImages[static_cast<std::size_t>(index)].enabled);
}

void qixvImageControls::OnSettingCheckboxChanged(const qixString& optionName, bool state)
{
  if (m_renderState == nullptr || !m_switchNotifications) return;
  if (HostDrivesView()) {
    // The presenter's state stands: the switch goes back.
    SyncChannelSwitches();
    SetSwitch("sharpen_checkbox", m_renderState->sharpen);
    return;
  }
  qixScopedLock lock(m_renderState->GetLock());
  if (optionName == "sharpen_checkbox") {
    if (m_renderState->sharpen == state) return;
    m_renderState->SetSharpen(state);
    SetSetting("sharpen", qixVariant(state));
  } else if (optionName == "colour_profile_checkbox") {
    // The window's own setting of the switch, or a switch without a
    // profile to use, changes nothing.
    qixvSettingSwitch* own = m_switches->Find(optionName);
    if (m_renderState->useColorProfile == state ||
        (own != nullptr && own->input != nullptr && own->input->HasAttribute("disabled")))
      return;
    ++m_renderState->revision;
    m_renderState->useColorProfile = state;
    // Worked out after the flag has changed, because EffectiveDefaultGamma reads it.
    const float defaultGamma = EffectiveDefaultGamma();
    if (Rocket::Core::Element* gamma = Find("gammaslider"))
      gamma->SetAttribute("default", FormatString("%d", qixRounding::RoundToInt32(defaultGamma * 10.0f)).c_str());
    // With "onfileclose" the gamma goes straight to the new default; with other options
    // RememberedGamma chooses it and is given that default.
    m_renderState->parameters.gamma =
        ResetOption() == "onfileclose" ? defaultGamma : RememberedGamma(defaultGamma);
    if (m_renderState->parameters.inputBits != 8) ++m_renderState->revision;
    m_renderState->MarkChanged();
    qixvSettingSwitch* record = m_switches->Find(optionName);
    if (record != nullptr && record->input != nullptr && !record->input->HasAttribute("disabled"))
      SetSetting("usecolorprofile", qixVariant(state));
    // Released first, because RefreshSliders takes the same lock and changes elements, which
    // raises events.
    lock.Unlock();
    RefreshSliders();
  } else if (EndsWithNoCase(optionName, "_checkbox")) {
    // Cuts the nine letters of "_checkbox": "lutDAPI_checkbox" gives the category "lutDAPI". This
    // case has to come last, as the two names tested above end the same way.
    const auto found = m_categoryIndices.find(optionName.substr(0, optionName.size() - 9));
    if (found == m_categoryIndices.end()) return;
    qixLutSettings& s = m_renderState->subImages[static_cast<std::size_t>(found->second)];
    if (s.enabled != state) ++m_renderState->revision;
    s.enabled = state;
    m_renderState->MarkChanged();
  }
}

// ---------------------------------------------------------------------------
// Events and frames

void qixvImageControls::ProcessEvent(Rocket::Core::Event& event)
{
  // The element that holds the listener, not the innermost one hit, so the ids match those used in
  // BuildContent even when the click lands on a child.
  Rocket::Core::Element* target = event.GetCurrentElement();
  const qixString id = target != nullptr ? qixString(target->GetId()) : qixString();
  const qixString type = event.GetType();
  // Events raised by RefreshSliders itself are let through here; answering them with another
  // refresh would loop.
  if (m_renderState != nullptr && !m_refreshingSliders) {
    // A presenter drives the view: the local controls follow the render
    // state, whatever the user does.
    if (HostDrivesView()) {
      const bool edit = type == "change" || type == "dblclick" || type == "blur" || StartsWith(type, "drag", false);
      bool button = false;
      for (const char* name : kButtons) button = button || id == name;
      // Clicks outside the button list pass, so a participant can still change category and use
      // the window's frame.
      if (edit || (type == "click" && button)) {
        RefreshSliders();
        SyncChannelSwitches();
        if (edit || button) return;
      }
    }
  }
  if (type == "change") {
    if (EndsWithNoCase(id, "slider")) {
      const qixString value = GetFormControlValue(target);
      // "gammaslider" becomes "gamma". The form control returns its position as text, and atoi
      // makes 0 of text that is no number.
      OnSliderChanged(id.substr(0, id.size() - 6), static_cast<std::int32_t>(std::atoi(value.c_str())));
      return;
    }
    if (StartsWith(id, "lutval", false)) {
      OnLutValueChanged();
      return;
    }
  } else if (type == "blur" && StartsWith(id, "lutval", false)) {
    OnLutValueBlur();
    return;
  } else if (type == "dblclick" && id != "icon" && !id.empty()) {
    // A double click on the window's own icon is left to the base.
    OnLabelDoubleClick(id);
    return;
  } else if (type == "click") {
    // Set before the button is handled, so slider changes after this click count as the user's and
    // are stored.
    m_userInteraction = true;
    if (OnButton(id)) return;
  } else if ((type == "drag" || type == "dragstart" || type == "dragend") && StartsWith(id, "luttool", false)) {
    DragLutHandle(event);
    return;
  }
  qixvCategorisedGuiWindow::ProcessEvent(event);
}

void qixvImageControls::Update(qixvRenderDevice& device)
{
  // Counts down the frames asked for by Show and RefreshSliders, which both set it to 2.
  if (m_arrivalFrames > 0) --m_arrivalFrames;
  m_switches->Animate();
  if (m_renderState != nullptr) {
    const std::int32_t plane = m_renderState->GetZIndex();
    // The histograms describe one focal plane, so a change of plane calls for new ones.
    if (plane != m_lastFocusPlane) {
      m_lastFocusPlane = plane;
      RequestLutGraphs();
    }
    bool differs = false;
    {
      qixScopedLock lock(m_renderState->GetLock());
      // Finds changes made outside this window, since its own slider moves are already in the
      // shadow. Just the comparison runs under the lock; the refresh follows after it is released.
      differs = m_renderState->Differs(*m_shadow);
    }
    if (differs) {
      RefreshSliders();
      SyncChannelSwitches();
      RequestControlLine();
    }
  }
  // Finished results are picked up here on the main thread, in each frame and even without an
  // image, after this frame's requests have been made.
  TakeControlLine();
  CollectLutGraphs();
  (void)device;
}
