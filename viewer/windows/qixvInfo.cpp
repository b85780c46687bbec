/*
 * Shows what is known of an image as rows of heading and value, and copies a double-clicked value
 * to the clipboard. Fill does nothing for the image already shown; for another it has MakeInfoRows
 * gather the rows, ShowRows put them into the content and FitToContent size the window to them.
 * The row frames are markup, but values are added as text nodes, so characters such as "<" in a
 * value appear as written. The rows are kept in m_rows, from which Show decides whether to fit the
 * window again.
 */
#include "viewer/windows/qixvInfo.h"

#include "foundation/qixClipboard.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixLogger.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixStringHelpers.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/StringUtilities.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/gui/qixvTab.h"
#include "viewer/windows/qixvWindowHost.h"
#include "viewer/gui/qixvUiView.h"
#include "viewer/windows/qixvInfoRows.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kSettingAdditionalDicomTags = 93;

// Neither null nor any image: the first Fill always builds.
qixImage* FirstFillMarker()
{
  // Only the address is used and nothing is read through it. As it is not null, a first Fill with
  // no image gets past the early return and builds the note.
  static char marker;
  return reinterpret_cast<qixImage*>(&marker);
}

// Appends the text to the element as plain text: no markup, no translation.
void AppendPlainText(Rocket::Core::Element* parent, const qixString& text)
{
  Rocket::Core::Element* element =
      Rocket::Core::Factory::InstanceElement(parent, "#text", "#text", Rocket::Core::XMLAttributes());
  auto* textElement = dynamic_cast<Rocket::Core::ElementText*>(element);
  if (textElement != nullptr) {
    textElement->SetText(Rocket::Core::StringUtilities::ToUTF16(text));
    parent->AppendChild(textElement);
  }
  // InstanceElement hands over a reference and AppendChild takes one of its own, so this one is
  // released in every case, also when the element is no text element.
  if (element != nullptr) element->RemoveReference();
}

// The cell's text: multi-line values with "\n" between their lines.
void AppendCellText(Rocket::Core::Element* cell, const qixString& text, bool lines)
{
  if (!lines) {
    AppendPlainText(cell, text);
    return;
  }
  std::size_t start = 0;
  while (true) {
    // "a\nb" becomes text, line break, text. A value ending in a newline gets an empty text after
    // its last break.
    const std::size_t end = text.find('\n', start);
    AppendPlainText(cell, text.substr(start, end == qixString::npos ? qixString::npos : end - start));
    if (end == qixString::npos) break;
    Rocket::Core::Element* br =
        Rocket::Core::Factory::InstanceElement(cell, "*", "br", Rocket::Core::XMLAttributes());
    if (br != nullptr) {
      cell->AppendChild(br);
      br->RemoveReference();
    }
    start = end + 1;
  }
}

// The text of the element's text descendants, line breaks as "\n".
void CollectText(Rocket::Core::Element* element, qixString& text)
{
  // Walks the children in document order and goes down into other elements, so a value split by
  // AppendCellText comes back with its line breaks.
  for (int i = 0; i < element->GetNumChildren(); ++i) {
    Rocket::Core::Element* child = element->GetChild(i);
    if (auto* run = dynamic_cast<Rocket::Core::ElementText*>(child))
      text += Rocket::Core::StringUtilities::ToUTF8(run->GetText());
    else if (child->GetTagName() == "br")
      text += "\n";
    else
      CollectText(child, text);
  }
}

}  // namespace

qixvInfo::qixvInfo(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvGuiWindow(view, settings, languages, true), m_shown(FirstFillMarker())
{
}

qixvInfo::~qixvInfo() = default;

void qixvInfo::BuildContent()
{
  SetIcon("info");
  AddEventListener(GetDocument(), "resize", false);
  AddEventListener(GetDocument(), "dblclick", false);
}

void qixvInfo::ProcessEvent(Rocket::Core::Event& event)
{
  if (event.GetType() == "dblclick") {
    Rocket::Core::Element* target = event.GetTargetElement();
    if (target != nullptr) {
      const qixString tag = target->GetTagName();
      // A double click lands on the innermost element, often the text itself, so one step up is
      // taken to reach the cell that carries the class.
      if ((tag == "c" || tag == "j" || tag == "k" || tag == "#text") && target->GetParentNode() != nullptr)
        target = target->GetParentNode();
      if (target->GetClassNames().find("infovalue") != qixString::npos) {
        qixString text;
        CollectText(target, text);
        SetClipboardText(Trimmed(text));
      }
    }
  }
  qixvGuiWindow::ProcessEvent(event);
}

void qixvInfo::Show(int mode, bool store, bool modal)
{
  qixvGuiWindow::Show(mode, store, modal);
  // Rows may have been filled while the window was hidden, so it is fitted again once it is
  // visible. The note shown without an image has no rows and is left out.
  if (IsVisible() && !m_rows.empty()) FitToContent();
}

void qixvInfo::SetDocument(qixvDocument* document) { Fill(document != nullptr ? document->GetImage(true) : nullptr); }

qixString qixvInfo::Translate(const qixString& text) const { return GetLanguageManager().TranslateText(text); }

void qixvInfo::Fill(qixImage* image)
{
  // Images are compared by address: filling again with the same pointer keeps the rows as they
  // are.
  if (image == m_shown) return;
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Element* content = GetContent();
  m_rows.clear();
  if (image == nullptr) {
    m_shown = nullptr;
    if (document == nullptr || content == nullptr) return;
    content->SetInnerRML("<div id=\"noimage\"><span>[ImageControlsNoImage]</span></div>");
    document->SetProperty("max-height", qixvGui::Length(GetFrameHeight() + static_cast<float>(DpToPixels(42)), "px"));
    FitContent();
    return;
  }
  qixvInfoSources sources;
  sources.translate = [this](const qixString& text) { return Translate(text); };
  // Failing to read the setting costs only the additional attributes; the other rows are still
  // made.
  try {
    const qixVariant items = GetSettingsManager().GetSetting(kSettingAdditionalDicomTags);
    if (!items.IsNull()) sources.additionalDicomTags = items.GetString(false);
  } catch (const qixException& error) {
    LogMessage(qixString("The additional DICOM attributes are not known: ") + error.what());
  }
  sources.report = [this](const qixException& error) {
    if (auto* view = dynamic_cast<qixvWindowHost*>(GetView()))
      view->ShowError("warning", error);
    else
      LogMessage(qixString("The image information is incomplete: ") + error.what());
  };
  m_rows = MakeInfoRows(*image, sources);
  ShowRows();
  FitToContent();
  // Noted last, so if making the rows throws, the image does not count as shown and the next Fill
  // tries it again.
  m_shown = image;
}

void qixvInfo::ShowRows()
{
  Rocket::Core::Element* content = GetContent();
  if (content == nullptr) return;
  // The frame of each row comes from markup; the texts go into its cells
  // as plain text (see the header).
  qixString markup;
  for (const qixvInfoRow& row : m_rows) markup += MakeInfoRow(row.literalHeading ? qixString() : row.heading, qixVariant(""), false);
  // The bindings go before their elements are replaced by the new markup, and BindFrameEvents sets
  // them up again at the end.
  RemoveBindingsWithin(content);
  content->SetInnerRML(markup);
  // Rows and elements are paired by position; the smaller count keeps both accesses in range
  // should the markup give another number of children.
  const int count = std::min(content->GetNumChildren(), static_cast<int>(m_rows.size()));
  for (int i = 0; i < count; ++i) {
    Rocket::Core::Element* entry = content->GetChild(i);
    if (entry->GetNumChildren() < 2) continue;
    if (m_rows[i].literalHeading) AppendPlainText(entry->GetChild(0), m_rows[i].heading);
    AppendCellText(entry->GetChild(1), m_rows[i].value, m_rows[i].lines);
  }
  BindFrameEvents();
}

void qixvInfo::FitToContent()
{
  Rocket::Core::ElementDocument* document = GetDocument();
  Rocket::Core::Element* content = GetContent();
  if (document == nullptr || content == nullptr) return;
  // The height is read before the window is enlarged for measuring and put back at the end.
  const std::int32_t height = qixvGui::Truncate(qixvGui::PropertyNumber(document, "height"));
  // At this size long values have room to stay on one line, so the widths measured are those of
  // the text and not of the window. The layout has to be updated before anything is measured.
  document->SetProperty("width", "2000px");
  document->SetProperty("height", "2000px");
  document->UpdateLayout();
  float widest = 0;
  Rocket::Core::ElementList values;
  document->GetElementsByClassName(values, "infovalue");
  for (Rocket::Core::Element* value : values) {
    // A value of several lines is as wide as its widest line.
    for (int i = 0; i < value->GetNumChildren(); ++i)
      if (auto* text = dynamic_cast<Rocket::Core::ElementText*>(value->GetChild(i)))
        widest = std::max(widest, static_cast<float>(text->GetMaxLineWidth()));
  }
  float rows = 0;
  for (int i = 0; i < content->GetNumChildren(); ++i)
    rows += static_cast<float>(DpToPixels(4)) + content->GetChild(i)->GetBox().GetSize(Rocket::Core::Box::BORDER).y;
  document->SetProperty("max-width", qixvGui::Length(static_cast<float>(DpToPixels(254) + qixvGui::Truncate(widest)), "px"));
  document->SetProperty("max-height", qixvGui::Length(rows + GetFrameHeight() + static_cast<float>(DpToPixels(8)), "px"));
  // With one pixel to the dp and a widest value of 300, the width is 204 + 300 + 50 = 554, equal
  // to the maximum set above; a value of 700 would need 954 and is held at 800.
  const std::int32_t width = std::min(DpToPixels(204) + qixvGui::Truncate(widest) + 50, DpToPixels(800));
  document->SetProperty("width", qixvGui::Length(static_cast<float>(width), "px"));
  document->SetProperty("height", qixvGui::Length(static_cast<float>(height), "px"));
  FitContent();
}
