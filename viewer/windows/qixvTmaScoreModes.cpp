// The TMA window's score modes: their files, the mode list, the editor and
// the scoring form built from a mode.
#include "viewer/windows/qixvTma.h"

#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/windows/qixvTmaFiles.h"

#include <deque>

namespace {

using Select = Rocket::Controls::ElementFormControlSelect;

// Appended to an option's label in the mode list; AppendModeOption finds the button again by its
// class tmaEditModeBtn, so the two must agree.
constexpr const char* kEditButton = "<div class='optionInner rename tmaEditModeBtn'></div>";

// The text of the node's child (empty when missing).
qixString ChildText(const qixXmlNode* node, const char* name) { return GetXmlChildValue(node, name).GetString(true); }

// Parses a mode file's text; false for a file that does not open or parse.
bool ParseModeFile(const qixFilename& path, qixXmlDocument& document)
{
  // With FileNoThrow a failed open shows up in IsOpen; the try below covers failures while reading
  // or parsing.
  qixSimpleFile file(path, FileRead | FileNoThrow);
  if (!file.IsOpen()) return false;
  try {
    return document.Parse(file.ReadString(), false) && FindXmlElement(&document, "form") != nullptr;
  } catch (const qixException&) {
    return false;
  }
}

// Every "label" below the element, breadth first.
std::vector<Rocket::Core::Element*> LabelsBreadthFirst(Rocket::Core::Element* root)
{
  std::vector<Rocket::Core::Element*> labels;
  std::deque<Rocket::Core::Element*> queue{root};
  while (!queue.empty()) {
    Rocket::Core::Element* element = queue.front();
    queue.pop_front();
    if (element != root && element->GetTagName() == "label") labels.push_back(element);
    for (int i = 0; i < element->GetNumChildren(); ++i) queue.push_back(element->GetChild(i));
  }
  return labels;
}

// The value of the first element of class "text" at or below the element,
// breadth first.
qixString FirstTextValue(Rocket::Core::Element* root)
{
  std::deque<Rocket::Core::Element*> queue{root};
  while (!queue.empty()) {
    Rocket::Core::Element* element = queue.front();
    queue.pop_front();
    if (element->IsClassSet("text")) return GetFormControlValue(element);
    for (int i = 0; i < element->GetNumChildren(); ++i) queue.push_back(element->GetChild(i));
  }
  return {};
}

}  // namespace

// Fills the document from the mode's file. An empty name reads the default mode's file. The name
// is checked before it becomes part of a path.
bool qixvTma::ReadScoreModeFile(const qixString& name, qixXmlDocument& document)
{
  const qixString base = name.empty() ? qixString(qixvTmaFiles::kDefaultMode) : name;
  if (!qixvTmaFiles::IsUsableName(base)) return false;
  const qixFilename path = qixvTmaFiles::Folder().Join(base + ".xml");
  if (ParseModeFile(path, document)) return true;
  // Only the default mode, asked for by its name, is created on demand, and only when its file is
  // absent. A default file that exists but does not parse is left as it is instead of being
  // overwritten.
  if (name != qixvTmaFiles::kDefaultMode || path.Exists()) return false;
  qixvTmaFiles::MakeDefaultScoreMode(document);
  // Without the folder there would be no form to score with at all.
  path.GetFolder().CreateFolder();
  try {
    qixvTmaFiles::WriteXmlFile(path, document);
  } catch (const qixException&) {
    return false;  // no folder yet: scoring waits until a layout made it
  }
  return true;
}

// The option's value is the bare name, while its label also carries the edit button. Lookups in
// SaveScoreMode and DeleteScoreMode therefore compare the value.
void qixvTma::AppendModeOption(const qixString& name)
{
  auto* list = dynamic_cast<Select*>(GetElement("scoreModeList"));
  if (list == nullptr) return;
  const int index = list->Add(name + kEditButton, name);
  Rocket::Core::ElementList buttons;
  // The search stays within the new option, so buttons of earlier options do not get a second
  // listener.
  if (Rocket::Core::Element* option = list->GetOption(index))
    option->GetElementsByClassName(buttons, "tmaEditModeBtn");
  for (Rocket::Core::Element* button : buttons) AddEventListener(button, "click", false);
}

void qixvTma::LoadScoreModeList()
{
  const std::vector<qixFilename> entries = qixvTmaFiles::ListFiles();
  for (const qixFilename& entry : entries) {
    // The default mode is left out here, so it gets neither an option nor an entry in
    // m_scoreModeFiles from this listing.
    if (entry.GetExtension() != "xml" || entry.GetNameWithoutExtension() == qixvTmaFiles::kDefaultMode) continue;
    qixXmlDocument document;
    if (!ParseModeFile(entry, document)) continue;
    const qixString name = qixvTmaFiles::ModeName(ChildText(FindXmlElement(&document, "form"), "name"));
    // Only names that are their own file names can be saved and deleted again.
    if (!qixvTmaFiles::IsUsableName(name)) continue;
    // When two files hold the same mode name, the later one replaces the path but no second option
    // is added.
    const bool known = m_scoreModeFiles.count(name) != 0;
    m_scoreModeFiles[name] = entry;
    if (!known) AppendModeOption(name);
  }
  m_scoreModesLoaded = true;
}

bool qixvTma::SelectScoreMode(Rocket::Core::Element* container, const qixString& name)
{
  qixXmlDocument document;
  qixString file = name;
  // A listed mode is read from the file it was listed from.
  const auto found = m_scoreModeFiles.find(name);
  // The name comes from inside the file and may differ from the file's own: a "Quick" listed from
  // a.xml is read as "a". Names not in the map are taken as file names.
  if (found != m_scoreModeFiles.end()) file = qixFilename(found->second).GetNameWithoutExtension();
  if (!ReadScoreModeFile(file, document)) return false;
  BuildScoreForm(document, container);
  return true;
}

void qixvTma::BuildScoreForm(const qixXmlDocument& document, Rocket::Core::Element* container)
{
  if (container == nullptr) return;
  // Bindings go before the children they belong to, so none is left for a removed element.
  RemoveBindingsWithin(container);
  while (container->GetNumChildren() > 0) container->RemoveChild(container->GetFirstChild());
  CreateChildElement(container, "tmaCurrentCore", qixString(), "div");
  // The old controls were just removed, so the pointers to them must go before new ones are
  // stored.
  m_fieldElements.clear();
  m_fieldIds.clear();
  const qixXmlNode* form = FindXmlElement(&document, "form");
  std::vector<const qixXmlNode*> fields;
  for (const qixXmlNode* data = form != nullptr ? FindXmlElement(form, "data") : nullptr; data != nullptr;
       data = FindXmlNextSibling(data, "data"))
    fields.push_back(data);
  // Shortcut marks are given only when the mode has exactly one "data" element. They are counted
  // before the id check, so refused fields count too.
  const bool single = fields.size() == 1;
  std::int32_t marks = 0;
  for (const qixXmlNode* data : fields) {
    const qixString id = ChildText(data, "id");
    // Ids become element ids and CSV columns: anything else is refused.
    if (!qixvTmaFiles::IsFieldId(id) || m_fieldElements.count(id) != 0) continue;
    Rocket::Core::Element* label = CreateChildElement(container, qixString(), "tmaFormEntry", "label");
    // The caption is inserted as markup, hence the escaping. The id goes into the markup as it is
    // and depends on the IsFieldId check above.
    const qixString caption = EscapeXmlText(ChildText(data, "name"));
    Rocket::Core::Element* control = nullptr;
    if (ChildText(data, "type") == "text") {
      label->SetInnerRML("<span>" + caption + "</span><input type='text' class='text' id='" + id + "' value='' />");
      // The input follows the caption's span in the markup, so it is the last child.
      control = label->GetLastChild();
    } else {
      CreateChildElement(label, qixString(), qixString(), "span")->SetInnerRML(caption);
      control = CreateSelectElement(label, id);
      auto* select = dynamic_cast<Select*>(control);
      const qixXmlNode* options = FindXmlElement(data, "options");
      for (const qixXmlNode* option = options != nullptr ? FindXmlElement(options, "option") : nullptr;
           option != nullptr && select != nullptr; option = option->next_sibling()) {
        qixString mark;
        // The first eight options are marked F5 to F12: marks 0 gives 5 + 0 = F5 and marks 7 gives
        // F12. A ninth option gets no mark.
        if (single && marks < 8) {
          mark = FormatString("<div class='selectShortcut shortcutKey shortcutKey%s' style='width:19dp;'>F%d</div>",
                              "multi", 5 + marks);
          ++marks;
        }
        // The text is escaped before the mark is added, because the mark has to stay markup.
        select->Add(EscapeXmlText(ChildText(option, "name")) + mark, ChildText(option, "value"));
      }
    }
    // A field without a control enters neither container, so m_fieldIds and m_fieldElements keep
    // the same ids; m_fieldIds holds them in document order.
    if (control == nullptr) continue;
    m_fieldElements[id] = control;
    AddEventListener(control, "change", false);
    m_fieldIds.push_back(id);
  }
}

void qixvTma::AddScoreFieldRow(const qixString& name, const qixString& options)
{
  Rocket::Core::Element* fields = GetElement("tmaScoreSetupNewFields");
  if (fields == nullptr) return;
  // Each field takes two labels, the name first and then the comma-separated options.
  // SaveEditedScoreMode reads them back in that order.
  const struct {
    const char* caption;
    const qixString& value;
    std::int32_t maxLength;
  } rows[] = {{"[TmaScoreField]", name, 30}, {"[TmaScoreFieldData]", options, 1000}};
  for (const auto& row : rows) {
    Rocket::Core::Element* label = CreateChildElement(fields, qixString(), "tmaLabel", "label");
    CreateChildElement(label, qixString(), "labelName", "span")->SetInnerRML(row.caption);
    CreateInputElement(label, qixString(), "text", "text", row.value, qixString(), qixString(), row.maxLength);
  }
  const std::size_t labels = LabelsBreadthFirst(fields).size();
  // With the mode's name label in front, four fields make 1 + 2 * 4 = 9 labels and adding stays
  // possible; five make 11 and disable the button.
  SetDisabled("tmaScoreSetupAddField", labels > 10);
}

void qixvTma::EditScoreMode(const qixString& name)
{
  SetState(3, true);
  if (Rocket::Core::Element* remove = GetElement("tmaScoreSetupDelete")) remove->SetProperty("visibility", "visible");
  Rocket::Core::Element* fields = GetElement("tmaScoreSetupNewFields");
  Rocket::Core::ElementList inputs;
  fields->GetFirstChild()->GetElementsByClassName(inputs, "text");
  if (!inputs.empty()) {
    // The name input is locked while an existing mode is edited, so saving goes to the same name.
    inputs.front()->SetAttribute("disabled", "");
    inputs.front()->SetAttribute("value", name);
  }
  // The first child holds the mode's name and stays; field rows from an earlier edit are removed
  // from the end.
  while (fields->GetNumChildren() > 1) {
    Rocket::Core::Element* last = fields->GetChild(fields->GetNumChildren() - 1);
    RemoveBindingsWithin(last);
    fields->RemoveChild(last);
  }
  qixXmlDocument document;
  qixString file = name;
  const auto found = m_scoreModeFiles.find(name);
  if (found != m_scoreModeFiles.end()) file = qixFilename(found->second).GetNameWithoutExtension();
  // When the file cannot be read, the editor stays open with the name and no field rows.
  if (!ReadScoreModeFile(file, document)) return;
  const qixXmlNode* form = FindXmlElement(&document, "form");
  for (const qixXmlNode* data = form != nullptr ? FindXmlElement(form, "data") : nullptr; data != nullptr;
       data = FindXmlNextSibling(data, "data")) {
    qixString options;
    // Other field types pass empty options. Only option names are carried into the editor, not
    // their values.
    if (ChildText(data, "type") == "select") {
      const qixXmlNode* list = FindXmlElement(data, "options");
      for (const qixXmlNode* option = list != nullptr ? FindXmlElement(list, "option") : nullptr; option != nullptr;
           option = option->next_sibling())
        options += ChildText(option, "name") + ",";
      // Options "Low" and "High" give "Low,High," and lose the last comma here; an empty list has
      // none to remove.
      if (!options.empty()) options.pop_back();
    }
    AddScoreFieldRow(ChildText(data, "name"), options);
  }
}

void qixvTma::SaveEditedScoreMode()
{
  const std::vector<Rocket::Core::Element*> labels = LabelsBreadthFirst(GetElement("tmaScoreSetupNewFields"));
  if (labels.empty()) return;
  const qixString name = qixvTmaFiles::ModeName(FirstTextValue(labels.front()));
  if (name.empty()) return;
  if (!qixvTmaFiles::IsUsableName(name)) {
    Message("warning", "[TmaNameRefused|" + name + "]");
    return;
  }
  // The labels collected above are still read after this call, so the state change must leave the
  // editor's elements in place.
  SetState(2, true);
  Fields fields;
  // Label 0 is the mode's name, then come pairs: five labels give (1, 2) and (3, 4). A last label
  // without a partner is ignored, and so is a pair with an empty name.
  for (std::size_t i = 1; i + 1 < labels.size(); i += 2) {
    const qixString field = FirstTextValue(labels[i]);
    if (!field.empty()) fields.emplace_back(field, FirstTextValue(labels[i + 1]));
  }
  SaveScoreMode(name, fields);
}

// Writes the mode, shows its form and selects it in the list. False means a refused name or a
// failed write, each reported by a message.
bool qixvTma::SaveScoreMode(const qixString& name, const Fields& fields)
{
  if (!qixvTmaFiles::IsUsableName(name)) {
    Message("warning", "[TmaNameRefused|" + EscapeXmlText(name) + "]");
    return false;
  }
  const qixFilename path = qixvTmaFiles::Folder().Join(name + ".xml");
  qixXmlDocument document;
  qixvTmaFiles::MakeScoreMode(document, name, fields);
  path.GetFolder().CreateFolder();
  // The write comes before any change to the form, map or list, so a failure leaves them as they
  // were.
  try {
    qixvTmaFiles::WriteXmlFile(path, document);
  } catch (const qixException&) {
    Message("error", "[TmaWriteFailed|" + EscapeXmlText(path) + "]");
    return false;
  }
  BuildScoreForm(document, GetElement("tmaScoreBody"));
  // From now on the mode is read from this path, even if it was listed from a file of another
  // name.
  m_scoreModeFiles[name] = path;
  auto* list = dynamic_cast<Select*>(GetElement("scoreModeList"));
  if (list == nullptr) return true;
  int index = -1;
  for (int i = 0; i < list->GetNumOptions() && index == -1; ++i)
    if (qixString(list->GetOption(i)->GetAttribute<Rocket::Core::String>("value", "")) == name) index = i;
  // Saving an existing mode reuses its option; a new one is appended and so has the last index.
  if (index == -1) {
    AppendModeOption(name);
    index = list->GetNumOptions() - 1;
  }
  list->SetSelection(index);
  return true;
}

void qixvTma::DeleteScoreMode(const qixString& name)
{
  const auto found = m_scoreModeFiles.find(name);
  // A name missing from the map deletes no file, but its option is still looked for below.
  if (found != m_scoreModeFiles.end()) qixFilename(found->second).Delete();
  auto* list = dynamic_cast<Select*>(GetElement("scoreModeList"));
  if (list == nullptr) return;
  // The first two options are never removed, and option 1 becomes the selection after a removal.
  // The loop ends there, since later indexes have shifted.
  for (int i = 2; i < list->GetNumOptions(); ++i) {
    Rocket::Core::Element* option = list->GetOption(i);
    if (qixString(option->GetAttribute<Rocket::Core::String>("value", "")) != name) continue;
    RemoveBindingsWithin(option);
    list->Remove(i);
    list->SetSelection(1);
    return;
  }
}
