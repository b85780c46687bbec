// The menu tree: creation, showing, placement inside the window, hover and
// click handling. Entries, their markup and measuring are in
// qixvMenuItems.cpp.
#include "viewer/gui/qixvMenu.h"

#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/Stream.h"
#include "rocket/Core/style/Property.h"
#include "viewer/gui/qixvGuiWindow.h"

#include <cmath>

using qixvGui::Truncate;

bool qixvMenu::s_rootMenuShown = false;
bool qixvMenu::s_closingByClick = false;

namespace {

const char* const kContentMarkup = "<div class='menucontent' id='menucontent'></div>";

// Prefers the context's own render interface and takes the global one only without a context. The
// result can be null, and the two conversions below then fall back to the UI scale.
Rocket::Core::RenderInterface* RenderInterfaceOf(Rocket::Core::Context* context)
{
  return context != nullptr ? context->GetRenderInterface() : Rocket::Core::GetRenderInterface();
}

// The object's address is unique among living menus, so several menus can share one document
// without their element ids clashing.
qixString AddressId(const void* menu) { return FormatString("%p", menu); }

bool DisplaysBlock(Rocket::Core::Element* element)
{
  const Rocket::Core::Property* display = element->GetProperty("display");
  return display != nullptr && display->ToString() == "block";
}

}  // namespace

qixvMenu::qixvMenu(qixvMenuListener* listener) : m_listener(listener) {}

qixvMenu::~qixvMenu()
{
  // The saved focus is a counted reference, so it is given up here even when the menu was never
  // closed.
  if (m_savedFocus != nullptr) m_savedFocus->RemoveReference();
  m_savedFocus = nullptr;
  // A root menu that goes while shown ends the shown state with it.
  if (m_ownsDocument && IsVisible()) s_rootMenuShown = false;
  // The bindings go while their elements are alive: the holder is still
  // held here.
  RemoveAllEventBindings(m_backgroundBinding);
  RemoveAllEventBindings(m_bindings);
  if (m_holder != nullptr) {
    // Unloads only a document that this menu loaded and that still belongs to the same context.
    // The reference on the holder is a separate matter and is released in either case.
    if (m_ownsDocument && m_context != nullptr && m_holder->GetContext() == m_context)
      m_context->UnloadDocument(static_cast<Rocket::Core::ElementDocument*>(m_holder));
    m_holder->RemoveReference();
  }
}

float qixvMenu::PixelsToDp(float pixels) const
{
  Rocket::Core::Context* context = m_holder != nullptr && m_holder->GetContext() ? m_holder->GetContext() : m_context;
  if (Rocket::Core::RenderInterface* render = RenderInterfaceOf(context)) return render->PixelsToDp(pixels);
  return pixels / Rocket::Core::GetUiScale();
}

std::int32_t qixvMenu::DpToPixels(float dp) const
{
  // The holder's context comes first because the holder may have one while m_context is still
  // null. Without a render interface the result is rounded up: 5 dp at scale 1.5 is 7.5, so 8
  // pixels, but -1 dp is -1.5, so -1.
  Rocket::Core::Context* context = m_holder != nullptr && m_holder->GetContext() ? m_holder->GetContext() : m_context;
  if (Rocket::Core::RenderInterface* render = RenderInterfaceOf(context)) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp * Rocket::Core::GetUiScale()));
}

// ------------------------------------------------------------------ creation

void qixvMenu::HoldElement(Rocket::Core::Element* holder)
{
  // The new reference is taken before the old one is released; otherwise passing the current
  // holder again could destroy it in between.
  holder->AddReference();
  if (m_holder != nullptr) m_holder->RemoveReference();
  m_holder = holder;
}

void qixvMenu::SetMenuElement(Rocket::Core::Element* holder)
{
  Rocket::Core::Element* menu = Rocket::Core::Factory::InstanceElement(holder, "*", "div", {});
  if (menu == nullptr) throw qixViewException(8, "qixvMenu - the UI library made no menu element");
  menu->SetProperty("z-index", FormatString("%d", m_zIndex));
  menu->SetClassNames("menu");
  menu->SetId(AddressId(this));
  menu->SetInnerRML(kContentMarkup);
  holder->AppendChild(menu);
  // AppendChild takes a reference of its own, so dropping the one from InstanceElement leaves the
  // holder's document as the element's owner.
  menu->RemoveReference();
}

void qixvMenu::CreateAsRoot(Rocket::Core::Context* context)
{
  if (context == nullptr) throw qixViewException(8, "qixvMenu::CreateAsRoot - no context");
  if (m_holder != nullptr) throw qixViewException(8, "qixvMenu::CreateAsRoot - the menu exists");
  const qixFilename path = GetResourceFolder("gui").Join("menu.rml");
  Rocket::Core::ElementDocument* document = nullptr;
  auto* stream = new Rocket::Core::StreamFile();
  if (stream->Open(path)) document = context->LoadDocument(stream);
  // The stream is released before the result is checked, so success and failure both give back the
  // reference from new.
  stream->RemoveReference();
  if (document == nullptr) throw qixViewException(6, path, true);
  Rocket::Core::Element* background = document->GetElementById("menubackground");
  // No member has been set yet at this point, so after the document is given back the menu is
  // still uncreated and CreateAsRoot can be tried again.
  if (background == nullptr) {
    context->UnloadDocument(document);
    document->RemoveReference();
    throw qixViewException(6, FormatString("%s - no element 'menubackground'", path.c_str()));
  }
  m_context = context;
  m_holder = document;  // the reference LoadDocument gave
  m_ownsDocument = true;
  RemoveAllEventBindings(m_backgroundBinding);
  AddEventBinding(m_backgroundBinding, background, "click", this, false);
  m_rootMenu = this;
  m_parentMenu = nullptr;
  m_zIndex = kRootZIndex;
  m_isSubMenu = false;
  document->SetProperty("z-index", FormatString("%d", kRootZIndex));
  SetMenuElement(document);
}

void qixvMenu::CreateAsSubMenu(Rocket::Core::Context* context, Rocket::Core::Element* holder, qixvMenu* root,
                               qixvMenu* parent, std::int32_t zIndex)
{
  if (context == nullptr || holder == nullptr)
    throw qixViewException(8, "qixvMenu::CreateAsSubMenu - no context or holder");
  m_context = context;
  HoldElement(holder);
  m_rootMenu = root;
  m_parentMenu = parent;
  // The z-index must differ from kRootZIndex: IsRootMenu looks at nothing else, and Hide would
  // leave the element of a sub-menu at 30 displayed.
  m_zIndex = zIndex;
  m_isSubMenu = true;
  RemoveAllEventBindings(m_backgroundBinding);
  SetMenuElement(holder);
}

Rocket::Core::Element* qixvMenu::GetMenuElement() const
{
  if (m_holder == nullptr) return nullptr;
  // The element is looked up by id each time and no pointer to it is kept, so callers get null
  // once it is gone. Direct children are tried first, since that is where SetMenuElement puts it.
  const qixString id = AddressId(this);
  for (int i = 0; i < m_holder->GetNumChildren(); ++i)
    if (Rocket::Core::Element* child = m_holder->GetChild(i); child != nullptr && child->GetId() == id) return child;
  return m_holder->GetElementById(id);
}

Rocket::Core::Element* qixvMenu::GetBackground() const
{
  if (m_holder == nullptr) return nullptr;
  Rocket::Core::ElementDocument* document = m_holder->GetOwnerDocument();
  return document != nullptr ? document->GetElementById("menubackground") : nullptr;
}

// ------------------------------------------------------------------ showing

void qixvMenu::Show(std::int32_t x, std::int32_t y, std::int32_t flags)
{
  Rocket::Core::Element* menu = GetMenuElement();
  if (menu == nullptr) return;
  menu->SetProperty("z-index", FormatString("%d", m_zIndex));
  m_x = x;
  m_y = y;
  if (m_savedFocus != nullptr) m_savedFocus->RemoveReference();
  // The focus is read before the document is shown, because showing it can move the focus into the
  // menu. Close gives it back for root menus only.
  m_savedFocus = m_context != nullptr ? m_context->GetFocusElement() : nullptr;
  if (m_savedFocus != nullptr) m_savedFocus->AddReference();
  menu->SetProperty("display", "block");
  // The document has to be visible before Refresh runs. With a hidden holder IsVisible would be
  // false, and Refresh would end by setting the menu to "display: none".
  if (IsRootMenu()) {
    if (auto* document = dynamic_cast<Rocket::Core::ElementDocument*>(m_holder)) {
      document->Show(flags);
      document->PullToFront();
    }
    s_rootMenuShown = true;
    Hide();
  }
  Refresh();
}

void qixvMenu::ShowNear(const qixString&, std::int32_t x, std::int32_t y, std::int32_t w)
{
  // Displayed from here on, so that the sizes read below are laid out.
  Rocket::Core::Element* menu = GetMenuElement();
  if (menu != nullptr) menu->SetProperty("display", "block");
  m_x = x;
  m_y = y;
  // This first pass builds and sizes the entries so that the width can be read. Show then sets the
  // position again from the local x and y, which undoes any shift Refresh made to m_x.
  Refresh();
  Rocket::Core::Element* background = GetBackground();
  if (menu != nullptr && background != nullptr) {
    if (Rocket::Core::ElementDocument* document = menu->GetOwnerDocument()) document->UpdateLayout();
    // With x = 899, w = 200, a menu 180 wide and a window of 1000, 899 + 180 + 2 passes the edge,
    // so x becomes 899 - 200 - 182 = 517. The menu then ends at 697, just left of a parent that
    // starts at 700.
    if (menu->GetOffsetWidth() + static_cast<float>(x) + 2 > background->GetClientWidth())
      x = Truncate(static_cast<float>(x - w) - (menu->GetClientWidth() + 2));
  }
  Show(x, y, kFocus);
}

void qixvMenu::Refresh()
{
  Rocket::Core::Element* menu = GetMenuElement();
  if (menu == nullptr) return;
  const bool wasVisible = IsVisible();
  // An element that is not displayed has no layout to measure, so a hidden menu is displayed for
  // the measuring and hidden again at the end.
  if (!wasVisible) menu->SetProperty("display", "block");
  // BuildItems comes before UpdateSize because it decides which entries are visible, and the size
  // is taken from those.
  BuildItems();
  const bool scroll = UpdateSize();
  Rocket::Core::ElementDocument* document = menu->GetOwnerDocument();
  if (document != nullptr) document->UpdateLayout();
  if (Rocket::Core::Element* background = GetBackground()) {
    // A menu 200 wide at x = 900 in a window of 1000 would reach 1102 with the margin, so it moves
    // to 1000 - 202 = 798. The height is handled the same way.
    if (menu->GetOffsetWidth() + static_cast<float>(m_x) + 2 > background->GetClientWidth())
      m_x = Truncate(background->GetOffsetWidth() - (menu->GetClientWidth() + 2));
    if (menu->GetOffsetHeight() + static_cast<float>(m_y) + 2 > background->GetClientHeight())
      m_y = Truncate(background->GetOffsetHeight() - (menu->GetClientHeight() + 2));
  }
  menu->SetProperty("position", "absolute");
  menu->SetProperty("left", qixvGui::Length(static_cast<float>(m_x), "px"));
  menu->SetProperty("top", qixvGui::Length(static_cast<float>(m_y), "px"));
  menu->SetProperty("overflow-y", scroll ? "scroll" : "visible");
  if (!wasVisible) menu->SetProperty("display", "none");
  if (document != nullptr) document->UpdateLayout();
}

void qixvMenu::Hide()
{
  // Hiding runs down the whole tree through the entries; the test against this keeps an entry that
  // refers to its own menu from recursing forever.
  for (const qixvMenuItem& item : m_items)
    if (item.subMenu != nullptr && item.subMenu != this) item.subMenu->Hide();
  m_openSubMenu = nullptr;
  m_openItemId.clear();
  // A root menu's element keeps its display, since Close hides the entire document instead. This
  // lets Show call Hide on a root just to clear sub-menus left open.
  if (m_zIndex != kRootZIndex)
    if (Rocket::Core::Element* menu = GetMenuElement()) menu->SetProperty("display", "none");
}

void qixvMenu::Close()
{
  Hide();
  if (!IsRootMenu()) return;
  if (auto* document = dynamic_cast<Rocket::Core::ElementDocument*>(m_holder)) {
    // Showing without flags ends the modal state before the document is hidden.
    document->Show(Rocket::Core::ElementDocument::NONE);
    document->Hide();
  }
  s_rootMenuShown = false;
  if (m_context != nullptr) {
    const Rocket::Core::Vector2i mouse = m_context->GetMousePosition();
    m_context->ProcessMouseMove(mouse.x, mouse.y, 0);
  }
  // The reference keeps the element alive but not in a document, so one that has left its context
  // since Show gets no focus.
  if (m_savedFocus != nullptr && m_savedFocus->GetContext() != nullptr) m_savedFocus->Focus();
}

bool qixvMenu::IsVisible()
{
  if (m_holder == nullptr || !m_holder->IsVisible()) return false;
  Rocket::Core::Element* menu = GetMenuElement();
  return menu != nullptr && DisplaysBlock(menu);
}

// ------------------------------------------------------------------ events

void qixvMenu::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  const qixString id = current != nullptr ? qixString(current->GetId()) : qixString();
  qixString chosen;
  const bool background = id == "menubackground";
  if (!background) {
    if (event.GetType() == "mouseover") {
      qixvMenuItem* item = FindItem(id);
      if (item == nullptr) return;
      if (item->subMenu != nullptr) {
        // Both the sub-menu and the entry are compared, because two entries may share one
        // sub-menu, which then has to move. Moving within the same entry changes nothing.
        if (item->subMenu == m_openSubMenu && m_openItemId == id) return;
        if (m_openSubMenu != nullptr) m_openSubMenu->Close();
        Rocket::Core::Element* menu = GetMenuElement();
        const std::int32_t w = menu != nullptr ? Truncate(menu->GetClientWidth()) : 0;
        // At scale 1, a parent at 100 with a width of 200 gives 200 - 1 + 100 = 299, so the
        // sub-menu overlaps its parent by one pixel.
        const std::int32_t x = Truncate(static_cast<float>(w - DpToPixels(-1) + m_x));
        const std::int32_t y = Truncate(
            static_cast<float>(Truncate(current->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y) - DpToPixels(1)));
        qixvMenu* sub = item->subMenu;
        sub->ShowNear(id, x, y, w);
        m_openSubMenu = sub;
        m_openItemId = id;
      } else if (m_openSubMenu != nullptr && m_openSubMenu->IsVisible()) {
        m_openSubMenu->Close();
        m_openSubMenu = nullptr;
        m_openItemId.clear();
      }
      return;
    }
    if (event.GetType() != "click") return;
    if (qixvMenuItem* item = FindItem(id)) {
      // An entry with a sub-menu is no choice of its own, so clicking it leaves the tree open.
      if (item->subMenu != nullptr) return;
      chosen = id;
      event.StopPropagation();
    }
  }
  // Closing the tree (a click on a shortcut box leaves it open).
  if (!StartsWith(id, "shortcutkeys", false)) {
    // The flag is raised before Close because Close itself sends a mouse move, and it stays up
    // until the second move below is done.
    s_closingByClick = true;
    if (m_rootMenu != nullptr) m_rootMenu->Close();
    if (m_openSubMenu != nullptr) {
      m_openSubMenu->Close();
      m_openSubMenu = nullptr;
      m_openItemId.clear();
    }
    if (Rocket::Core::Context* context = m_holder != nullptr ? m_holder->GetContext() : m_context) {
      const Rocket::Core::Vector2i mouse = context->GetMousePosition();
      // Close has already sent the true position, so this move goes one pixel higher: with the
      // mouse at (300, 200) it sends (300, 199).
      context->ProcessMouseMove(mouse.x, mouse.y - 1, 0);
    }
    s_closingByClick = false;
  }
  // The listener is told last, when the flag is down again. No member is used after the call.
  if (m_listener == nullptr) return;
  if (background) {
    m_listener->OnMenuClosed();
  } else if (!chosen.empty()) {
    const int button = event.GetParameter<int>("button", -1);
    m_listener->OnMenuItem(this, chosen, button, event.GetTargetElement(), current);
  }
}
