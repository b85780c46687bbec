/*
 * Drives a hint panel as a small state machine that Update advances by one step per call.
 * m_animating and m_open together tell the state: opening is animating but not open, resting is
 * open but not animating, closing is both and hidden is neither. ShowTip prepares the texts and
 * the full height and enters opening; StartClosing enters closing, and the actual hiding happens
 * in Update. The hints' flags follow the settings, and the check box writes back to them.
 */
#include "viewer/gui/qixvTips.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/RenderInterface.h"
#include "viewer/gui/qixvGuiWindow.h"

namespace {

constexpr int kAll = 32;

void ReplaceText(Rocket::Core::Element* element, const qixString& text)
{
  if (element == nullptr) return;
  while (element->GetNumChildren(true) > 0) element->RemoveChild(element->GetChild(0));
  // The new text is added to whatever the element holds, so without the removal above it would
  // follow the previous hint.
  Rocket::Core::Factory::InstanceElementText(element, text);
}

}  // namespace

qixvTip::qixvTip(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiDocument(languages, settings), qixSettingsChangeListener(&settings, {32, 33, 34, 35, 36}), m_view(view)
{
  // The map key is what ShowTip receives; the setting id is stored beside it because setting
  // changes arrive under that id.
  m_hints[0] = {"[TipTypeDYK]", "[TipQuickOpenShortcuts]", ReadFlag(settings, 33), 33};
  m_hints[1] = {"[TipTypeFreehand]", "[TipDrawingFreehandsDrawing]", ReadFlag(settings, 34), 34};
  m_hints[2] = {"[TipTypeFreehand]", "[TipDrawingFreehandsComplete]", ReadFlag(settings, 35), 35};
  m_hints[3] = {"[TipTypeDYK]", "[TipDrawingFreehandsUndo]", ReadFlag(settings, 36), 36};
  m_all = ReadFlag(settings, kAll);
}

qixvTip::~qixvTip()
{
  // While the base still holds the document.
  RemoveAllEventBindings(m_bindings);
}

bool qixvTip::ReadFlag(qixSettingsManager& settings, int id)
{
  try {
    const qixVariant value = settings.GetSetting(id);
    // A null value counts as on, like a setting that cannot be read.
    return value.IsNull() ? true : value.GetBool();
  } catch (const qixException&) {
    return true;
  }
}

void qixvTip::Load(Rocket::Core::Context* context)
{
  qixvGuiDocument::Load(context);
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Element* tip = document->GetElementById("tipDoc");
  const int count = tip != nullptr ? tip->GetNumChildren() : 0;
  if (count >= 2) {
    m_heading = tip->GetChild(0);
    m_text = tip->GetChild(1);
    // With exactly two children this would be the text element again, which is why the check below
    // asks for at least three.
    m_footer = tip->GetChild(count - 1);
    m_checkbox = m_footer->GetNumChildren() > 0 ? m_footer->GetChild(0) : nullptr;
  }
  if (m_checkbox == nullptr || count < 3) {
    // These point into the document, so they are cleared before it is discarded.
    m_heading = m_text = m_footer = m_checkbox = nullptr;
    DiscardDocument();
    throw qixViewException(6, GetDocumentPath() + " - 'tipDoc' needs a heading, a text and a footer with a check box");
  }
  // Bound only after the checks, so a failed Load leaves no bindings behind.
  AddEventBinding(m_bindings, m_checkbox, "change", this, false);
  for (const char* event : {"click", "mouseover", "mouseout"}) AddEventBinding(m_bindings, document, event, this, false);
}

void qixvTip::Show(int, bool, bool) {}

void qixvTip::ShowTip(int key)
{
  auto it = m_hints.find(key);
  Rocket::Core::ElementDocument* document = GetDocument();
  // A refused hint leaves a panel that is already showing as it is.
  if (it == m_hints.end() || !it->second.enabled || document == nullptr) return;
  const Hint& hint = it->second;
  m_current = key;
  m_animating = true;
  m_open = false;
  m_step = 0;
  m_shownFrames = 0;
  const qixLanguageManager& languages = GetLanguageManager();
  const std::size_t bytes = languages.TranslateText(hint.heading, "", "").size() +
                            languages.TranslateText(hint.text, "", "").size();
  // A heading of 20 bytes and a text of 100 stay for 480 frames; the cap keeps the product within
  // 32 bits.
  m_duration = static_cast<std::int32_t>(std::min<std::size_t>(4 * bytes, 0x7fffffff));

  document->Show(Rocket::Core::ElementDocument::NONE);
  ReplaceText(m_text, hint.text);
  ReplaceText(m_heading, hint.heading);
  // The heights are read only after the new texts are in and laid out, otherwise they would belong
  // to the previous hint.
  document->UpdateLayout();
  const float pixels = m_text->GetClientHeight() + m_heading->GetClientHeight() + m_footer->GetClientHeight();
  Rocket::Core::RenderInterface* render = GetContext()->GetRenderInterface();
  // Without a render interface the UI scale converts instead: 120 pixels at scale 2 are 60 dp, and
  // the target becomes 68 dp.
  m_targetHeight = (render != nullptr ? render->PixelsToDp(pixels) : pixels / Rocket::Core::GetUiScale()) + 8.0f;
  document->SetProperty("height", "0dp");
  document->SetProperty("padding-top", "0dp");
}

void qixvTip::SetPanelHeight(float eighths)
{
  Rocket::Core::ElementDocument* document = GetDocument();
  // With a target of 80 dp, 3 eighths give a height of 30 dp and a padding of 1.5 dp.
  document->SetProperty("height", qixvGui::Length(m_targetHeight * 0.125f * eighths, "dp"));
  document->SetProperty("padding-top", qixvGui::Length(eighths * 0.5f, "dp"));
}

void qixvTip::Update(qixvRenderDevice&)
{
  if (GetDocument() == nullptr) return;
  if (m_animating && !m_open) {
    // The height is set before the step is tested, so the full height is in place when the panel
    // counts as open.
    SetPanelHeight(static_cast<float>(m_step));
    if (m_step == 8) {
      m_open = true;
      m_shownFrames = 0;
      m_animating = false;
    }
    ++m_step;
  } else if (m_animating && m_open) {
    // The same steps run backwards: step 0 is the full height, step 8 is zero and hides the
    // document.
    SetPanelHeight(static_cast<float>(8 - m_step));
    if (m_step == 8) {
      GetDocument()->Hide();
      m_open = false;
      m_animating = false;
    }
    ++m_step;
  } else if (m_open && !m_mouseOver) {
    ++m_shownFrames;
    // Time spent under the mouse is not counted, and the count goes on from where it stopped once
    // the mouse leaves.
    if (m_shownFrames > m_duration) StartClosing();
  }
}

void qixvTip::StartClosing()
{
  // A hidden panel has nothing to close, and the focus must not be moved for it.
  if (!m_open && !m_animating) return;
  // A click while the panel still opens closes it too (from the full
  // height), rather than starting the opening again.
  m_open = true;
  m_animating = true;
  m_step = 0;
  // Cleared here so that the next hint counts its time even if no "mouseout" arrives for this one.
  m_mouseOver = false;
  if (m_focusReturn) m_focusReturn();
}

void qixvTip::ProcessEvent(Rocket::Core::Event& event)
{
  if (event == "click") {
    StartClosing();
  } else if (event == "change") {
    // One check box serves all hints, so its mark is taken off again for the next one.
    if (m_checkbox != nullptr) m_checkbox->RemoveAttribute("checked");
    auto it = m_hints.find(m_current);
    if (it != m_hints.end()) {
      // Set before the setting is written, so the hint stays off in this object even when
      // SetSetting throws.
      it->second.enabled = false;
      try {
        GetSettingsManager().SetSetting(it->second.settingId, qixVariant(false));
      } catch (const qixException& e) {
        e.Log();
      }
    }
  } else if (event == "mouseover") {
    m_mouseOver = true;
  } else {
    m_mouseOver = false;
  }
}

void qixvTip::OnSettingVariantChanged(int id, const qixVariant& value)
{
  bool on = true;
  try {
    on = value.IsNull() ? true : value.GetBool();
  } catch (const qixException&) {
    on = true;
  }
  if (id == kAll) {
    m_all = on;
    return;
  }
  // The hints are keyed by tip number, so the one belonging to the setting is found by its
  // settingId.
  for (auto& [key, hint] : m_hints)
    if (hint.settingId == id) hint.enabled = on;
}
