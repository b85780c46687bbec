/*
 * Builds a search field in the document's "head" element and turns each change of it into one
 * filter pass. Create has to run first, since it registers this object as the listener and stores
 * the list element and class names used later. ProcessEvent then reads the field and passes the
 * lowered text to the owner's filter or, without an owner, to FilterChildren, which switches the
 * "display" property of the list's children.
 */
#include "viewer/gui/qixvFilterBox.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvDataView.h"
#include "viewer/gui/qixvElementHelpers.h"

qixvFilterBox::qixvFilterBox(qixvCustomWindowFilter* filter) : m_filter(filter) {}

qixvFilterBox::~qixvFilterBox()
{
  if (m_input != nullptr) m_input->RemoveEventListener("change", this, false);
}

bool qixvFilterBox::Create(Rocket::Core::Element* root, Rocket::Core::Element* container,
                           const std::vector<qixString>& classNames)
{
  Rocket::Core::ElementDocument* document = root != nullptr ? root->GetOwnerDocument() : nullptr;
  Rocket::Core::Element* head = document != nullptr ? document->GetElementById("head") : nullptr;
  if (head == nullptr) return false;
  // This return keeps the container and class names of the earlier call, even when the new call
  // brings others.
  if (m_input != nullptr && document->Contains(m_input)) return true;
  if (m_input != nullptr) m_input->RemoveEventListener("change", this, false);
  m_container = container;
  Rocket::Core::Element* wrapper = CreateChildElement(head, "annotationFilterDiv", "", "div");
  m_input = CreateInputElement(wrapper, "annotationFilter", "text invertIme", "text", "", "", "", 0);
  m_classNames = classNames;
  m_input->AddEventListener("change", this, false);
  return true;
}

void qixvFilterBox::ProcessEvent(Rocket::Core::Event&)
{
  const qixString text = LowerCaseText(GetFormControlValue(m_input));
  if (m_filter != nullptr)
    m_filter->ApplyFilter(text);
  else
    FilterChildren(text, m_container);
}

bool qixvFilterBox::FilterChildren(const qixString& text, Rocket::Core::Element* container) const
{
  if (container == nullptr) return false;
  bool anyMatched = false;
  for (int i = 0; i < container->GetNumChildren(); ++i) {
    Rocket::Core::Element* child = container->GetChild(i);
    Rocket::Core::ElementList searched;
    // An element that carries two of the listed classes is collected twice, which only repeats its
    // test.
    for (const qixString& className : m_classNames) {
      Rocket::Core::ElementList found;
      child->GetElementsByClassName(found, className);
      searched.insert(searched.end(), found.begin(), found.end());
    }
    // Each miss hides the child and the first hit shows it and ends the search. With descendants
    // "cell" and "nucleus" and the search text "nuc", the child is hidden at the first and shown
    // at the second.
    for (Rocket::Core::Element* element : searched) {
      if (ContainsLowerCased(qixvDataView::TextContent(element), text)) {
        child->SetProperty("display", "block");
        anyMatched = true;
        break;
      }
      child->SetProperty("display", "none");
    }
  }
  return anyMatched;
}
