/*
 * Turns the label photograph into a custom texture and shows it in an element whose size follows a
 * step counter. Build makes the texture and, the first time, the element; Update then moves the
 * step by one per call and applies the resulting size. Clicks either turn the picture or open the
 * menu, whose choices are mostly written to the settings. A new size comes back through
 * OnSettingVariantChanged, which calls Build again with the stored parent, image and angle.
 */
#include "viewer/gui/qixvImageLabel.h"

#include "foundation/qixAngle.h"
#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvCustomRocketTexture.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvImageTitle.h"
#include "viewer/gui/qixvRocketRenderInterface.h"

#include <memory>

namespace {

// Setting ids. The constructor registers for kLabelSize alone; the others are read or written when
// needed, so a change to them triggers nothing in this class.
constexpr int kLabelShow = 8;
constexpr int kLabelSize = 9;
constexpr int kLabelAngle = 10;
constexpr int kCaseLabels = 89;
constexpr int kSeparateLabel = 90;
constexpr int kSeparateTitle = 91;

// Gives null when the element is null, has no context yet, or its context draws through another
// kind of render interface. Callers treat null as "no texture possible".
qixvRocketRenderInterface* RenderOf(Rocket::Core::Element* element)
{
  Rocket::Core::Context* context = element != nullptr ? element->GetContext() : nullptr;
  return context != nullptr ? dynamic_cast<qixvRocketRenderInterface*>(context->GetRenderInterface()) : nullptr;
}

}  // namespace

// ------------------------------------------------------------------- menu

void qixvImageLabelMenu::BuildItems()
{
  // The entry list is made again only after built was cleared, which Update does while the tag is
  // showing. The checks and visibility below the block are applied at every call, as size, show
  // setting and export permission may change in between.
  if (!built) {
    std::vector<qixvMenuItem> items{
        MakeItem("export", "export", "[ExportLabel]", "", ""),
        MakeDivider("exportdiv"),
        MakeItem("smalllabel", "labelS", "[SmallLabel]", "", ""),
        MakeItem("mediumlabel", "labelM", "[MediumLabel]", "", ""),
        MakeItem("largelabel", "labelL", "[LargeLabel]", "", ""),
        MakeDivider(""),
        MakeItem("rotatelabel", "reset", "[RotateLabel]", "", ""),
        MakeDivider(""),
        MakeItem("nevershowlabel", "hide", "[NeverShowLabel]", "", ""),
        MakeItem("hidelabel", "unlocked", "[HideLabel]", "", ""),
        MakeItem("showlabel", "locked", "[ShowLabel]", "", ""),
    };
    if (caseTag) {
      items.push_back(MakeDivider(""));
      if (caseLabels)
        items.push_back(MakeItem("showcaselabels", "labelL", "[ShowSingleDropDown]", "", ""));
      else
        items.push_back(MakeItem("showcaselabels", "labelsSeparate",
                                 separateCaseLabels ? "[ShowCaseLabelsDropDown]" : "[ShowCaseTitlesDropDown]", "",
                                 ""));
    }
    // caseLabels is false for a label that is not a case tag, so such a label gets neither this
    // entry nor the block above.
    if (separateCaseLabels && caseLabels)
      items.push_back(MakeItem("showseparatecaseviewtitle", "titleTag", "[ShowSeparateCaseTitle]", "", ""));
    SetItems(items, false, false);
    built = true;
  }
  // A size other than these three, such as 100, leaves all three entries unchecked.
  SetItemChecked("smalllabel", labelSize == 64);
  SetItemChecked("mediumlabel", labelSize == 128);
  SetItemChecked("largelabel", labelSize == 192);
  SetItemVisible("export", exportAllowed);
  SetItemVisible("exportdiv", exportAllowed);
  SetItemVisible("showlabel", !showOn);
  SetItemVisible("hidelabel", showOn);
}

// ------------------------------------------------------------------ label

qixvImageLabel::qixvImageLabel(qixSettingsManager* settings, std::function<void(qixImage*)> exportLabel,
                               bool caseTag)
    : qixSettingsChangeListener(settings, kLabelSize),
      m_settings(settings),
      m_exportLabel(std::move(exportLabel)),
      m_caseTag(caseTag),
      m_menu(this)
{
}

qixvImageLabel::~qixvImageLabel()
{
  RemoveAllEventBindings(m_bindings);
  // The texture has to go before the parent's reference is dropped, because the render interface
  // is reached through the parent's context.
  if (m_parent != nullptr) {
    if (qixvRocketRenderInterface* render = RenderOf(m_parent); render != nullptr && !m_textureName.empty())
      render->RemoveCustomTexture(m_textureName);
    m_parent->RemoveReference();
  }
  if (m_element != nullptr) m_element->RemoveReference();
}

qixImage* qixvImageLabel::LabelPhotograph() const
{
  return m_image != nullptr ? m_image->GetMetaImage(qixImageKeys::LabelImage) : nullptr;
}

// Reads the size setting on each call, so a rebuild picks up a new value without a cached copy.
// Zero or a negative value falls back to 128 dp.
std::int32_t qixvImageLabel::SizeInPixels() const
{
  const auto dp = static_cast<std::int32_t>(TagSetting(m_settings, kLabelSize, qixVariant(128)).GetInt());
  return qixvDpToPixels(m_parent, static_cast<float>(dp > 0 ? dp : 128));
}

// The longer side gets the full setting and the shorter one its share, cut to whole pixels: a 400
// by 300 photograph at 128 pixels gives 128 by 96. A very narrow one can reach zero, as 1000 by 5
// gives 128 by 0, and Build then makes no label.
qixSize qixvImageLabel::GetBaseSize() const
{
  qixImage* photo = LabelPhotograph();
  if (photo == nullptr) return {};
  const float w = static_cast<float>(photo->GetPixelWidth()), h = static_cast<float>(photo->GetPixelHeight());
  if (!(w > 0.0f) || !(h > 0.0f)) return {};
  const std::int32_t s = SizeInPixels();
  return {w > h ? s : static_cast<std::int32_t>(w / h * static_cast<float>(s)),
          h > w ? s : static_cast<std::int32_t>(h / w * static_cast<float>(s))};
}

// Divides by 8 before multiplying, so each step adds the same whole number of pixels: 128 by 96 at
// step 3 is 48 by 36, or 36 by 48 when turned by 90 or 270. The full step may stay up to 7 pixels
// below the base size, as a side of 90 ends at 88.
qixSize qixvImageLabel::GetCurrentSize() const
{
  const qixSize base = GetBaseSize();
  const qixSize now{m_step * (base.width / 8), m_step * (base.height / 8)};
  return m_angle == 90 || m_angle == 270 ? qixSize{now.height, now.width} : now;
}

void qixvImageLabel::Build(Rocket::Core::Element* parent, qixImage* image, std::int32_t angle)
{
  if (parent != m_parent) {
    // The new parent is referenced before the old one is released, and an unchanged parent is
    // skipped, so repeated builds keep exactly one reference.
    if (parent != nullptr) parent->AddReference();
    if (m_parent != nullptr) m_parent->RemoveReference();
    m_parent = parent;
  }
  m_image = image;
  m_angle = angle;
  ++m_builds;
  qixImage* photo = LabelPhotograph();
  m_hasLabel = photo != nullptr && m_parent != nullptr;
  if (!m_hasLabel) {
    Update(0);
    return;
  }
  qixvRocketRenderInterface* render = RenderOf(m_parent);
  const qixSize base = GetBaseSize();
  if (render == nullptr || base.width <= 0 || base.height <= 0) {
    m_hasLabel = false;
    return;
  }
  qixSize shown = base;
  // The texture gets the unturned size plus the angle, while the element needs the turned one: 128
  // by 96 at 90 degrees is shown as 96 by 128.
  if (angle == 90 || angle == 270) shown = {base.height, base.width};
  try {
    auto texture = std::make_unique<qixvRocketTextureFromImage>(*photo, qixvSize{base.width, base.height}, angle);
    // Named by the photograph's address, so a rebuild for the same photograph registers under the
    // same name and the img source written once below stays valid.
    m_textureName = FormatString("%p", static_cast<void*>(photo));
    render->RemoveCustomTexture(m_textureName);
    if (!texture->Generate(*render)) {
      m_hasLabel = false;
      return;
    }
    // Ownership leaves the unique_ptr only after Generate succeeded; on the failure paths above it
    // frees the texture itself.
    render->SetCustomTexture(m_textureName, texture.release());
  } catch (const qixException& error) {
    LogMessage(qixString("Label tag without picture: ") + error.what());
    m_hasLabel = false;
    return;
  }
  // Made once and kept over later builds, which renew just the texture and the properties below.
  // It starts hidden; Update displays it when the tag is shown.
  if (m_element == nullptr) {
    Rocket::Core::Element* element = CreateChildElement(m_parent, "labeltag" + m_textureName, "widget", "div");
    element->SetInnerRML(FormatString("<img id='labelimage%s' src='custom://%s' width='%d' height='%d'/>",
                                      m_textureName.c_str(), m_textureName.c_str(), shown.width, shown.height));
    element->SetProperty("display", "none");
    for (const char* event : {"click", "mouseover", "mouseout"})
      AddEventBinding(m_bindings, element, event, this, false);
    element->AddReference();
    m_element = element;
    m_menu.caseTag = m_caseTag;
  }
  m_element->SetProperty("width", FormatString("%dpx", shown.width));
  m_element->SetProperty("height", FormatString("%dpx", shown.height));
  // Places the tag to the left of its box until the first showing Update sets the margin to 0.
  // With one pixel per dp and size 128 this is -124 pixels.
  m_element->SetProperty("margin-left", FormatString("%dpx", qixvDpToPixels(m_element, 4) - SizeInPixels()));
  m_element->SetProperty("position", "absolute");
  m_element->SetProperty("z-index", "1");
}

void qixvImageLabel::Update(std::int32_t topMargin)
{
  if (m_element == nullptr) return;
  if (m_shown) {
    m_element->SetProperty("display", "block");
    m_step = std::min(m_step + 1, kSteps);
  } else {
    m_step = std::max(m_step - 1, 0);
    // At step 0 the element is hidden and nothing else is refreshed; until then a tag that is no
    // longer wanted keeps being laid out while it shrinks.
    if (m_step == 0) {
      m_element->SetProperty("display", "none");
      return;
    }
  }
  m_menu.caseLabels = TagSetting(m_settings, kCaseLabels, qixVariant(true)).GetBool() && m_caseTag;
  m_menu.separateCaseLabels = TagSetting(m_settings, kSeparateLabel, qixVariant(true)).GetBool();
  // Makes the next BuildItems use the case flags just read.
  m_menu.built = false;
  m_element->SetProperty("margin-left", "0dp");
  m_element->SetProperty("margin-top", FormatString("%dpx", topMargin));
  const qixSize size = GetCurrentSize();
  // The picture has its own width and height, so it must be sized together with the element around
  // it. The lookup may find nothing, hence the null check.
  for (Rocket::Core::Element* e : {m_element, m_element->GetElementById("labelimage" + m_textureName)}) {
    if (e == nullptr) continue;
    e->SetProperty("width", FormatString("%dpx", size.width));
    e->SetProperty("height", FormatString("%dpx", size.height));
  }
}

bool qixvImageLabel::MakeMenu() { return MakeTagMenu(m_menu, m_element, m_menuMade, m_menuFailed, "Label"); }

void qixvImageLabel::SetBorderColour(const qixColor& colour) { SetTagBorderColour(m_element, colour); }

void qixvImageLabel::Rotate()
{
  // The division and multiplication snap to quarter turns: 180 gives 90, and an odd 100 gives 10
  // and then 0.
  m_angle = (NormalizeAngleInt(m_angle - 90) / 90) * 90;
  if (m_settings != nullptr) m_settings->SetSetting(kLabelAngle, qixVariant(m_angle));
  // The angle setting is not watched here, so the rebuild has to be called directly. The container
  // reads the stored angle when it creates a label.
  Build(m_parent, m_image, m_angle);
}

void qixvImageLabel::ProcessEvent(Rocket::Core::Event& event)
{
  const std::string& type = event.GetType();
  if (type == "click") {
    const int button = event.GetParameter<int>("button", 0);
    if (button == 0) {
      Rotate();
    } else if (button == 1 && MakeMenu()) {
      // The menu's fields are filled before Show, because BuildItems takes its checks and visible
      // entries from them.
      m_menu.labelSize = static_cast<std::int32_t>(TagSetting(m_settings, kLabelSize, qixVariant(128)).GetInt());
      m_menu.showOn = TagSetting(m_settings, kLabelShow, qixVariant(2)).GetInt() == 1;
      m_menu.exportAllowed = m_image == nullptr || !m_image->GetMetadata(qixImageKeys::DenyCopyAndExport).GetBool();
      m_menu.Show(event.GetParameter<int>("mouse_x", 0), event.GetParameter<int>("mouse_y", 0),
                  qixvMenuHandle::kModal);
    }
  } else if (type == "mouseover") {
    m_hovered = true;
  } else if (type == "mouseout" && event.GetTargetElement() == m_element) {
    m_hovered = false;
  }
}

void qixvImageLabel::OnMenuItem(qixvMenu* /*menu*/, const qixString& id, std::int32_t /*button*/,
                                Rocket::Core::Element* /*target*/, Rocket::Core::Element* /*current*/)
{
  if (id == "export") {
    // The document refuses a slide that denies copying and exporting too.
    if (LabelPhotograph() != nullptr && m_exportLabel) m_exportLabel(m_image);
    return;
  }
  if (id == "rotatelabel") {
    Rotate();
    return;
  }
  // A true result means the id was a show choice and is already dealt with. Without settings no
  // choice below can be stored.
  if (m_settings == nullptr || ApplyTagShowChoice(*m_settings, id, "label", kLabelShow)) return;
  if (id == "smalllabel")
    m_settings->SetSetting(kLabelSize, qixVariant(64));
  else if (id == "mediumlabel")
    m_settings->SetSetting(kLabelSize, qixVariant(128));
  else if (id == "largelabel")
    m_settings->SetSetting(kLabelSize, qixVariant(192));
  else if (id == "showseparatecaseviewtitle") {
    // Both settings are written, so the separate label is switched off as the separate title is
    // switched on.
    m_settings->SetSetting(kSeparateLabel, qixVariant(false));
    m_settings->SetSetting(kSeparateTitle, qixVariant(true));
  }
}

// Ignores the passed value, as Build reads the size from the settings again. Before the first
// Build there is no parent and nothing to rebuild.
void qixvImageLabel::OnSettingVariantChanged(int id, const qixVariant& /*value*/)
{
  if (id == kLabelSize && m_parent != nullptr) Build(m_parent, m_image, m_angle);
}
