/*
 * Turns the window system's events into calls on the borrowed view and passes window-wide
 * requests, such as synchronisation, on to the application. Events enter through WindowProc, which
 * puts an exception boundary around the virtual HandleEvent; from there they go to the view, the
 * gesture handler, the drop target or the input-method handler. State links the events: the
 * minimised flag decides whether sizes are passed on, the active flag follows OnActivateApp, and
 * mouse capture spans a button press and its release.
 */
#include "viewer/app/qixvWin32WindowBase.h"

#include "foundation/qixException.h"
#include "rocket/Core/Input.h"
#include "viewer/app/qixvKeyTable.h"
#include "viewer/gui/rocket/qixvImeHandler.h"

#include <SDL_keycode.h>

#include <exception>

namespace win = platform::window;

namespace {

// The code points of UTF-8 text; a broken sequence gives U+FFFD.
std::u32string CodePoints(const std::string& utf8)
{
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a character, such as a stray 0x80, which gives one U+FFFD by itself.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six more. For E2
    // 82 AC: 0xE2 & 0x0F = 0x2, then 0x82, then 0x20AC, the euro sign.
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    bool ok = extra >= 0;
    for (int k = 0; ok && k < extra; ++k, ++i) {
      if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    out.push_back(ok ? cp : U'\uFFFD');
  }
  return out;
}

}  // namespace

qixvWin32WindowBase::qixvWin32WindowBase(qixvWindowApp& app, qixvWindowView& view)
    : m_app(app), m_view(view), m_system(app.GetWindowSystem())
{
}

qixvWin32WindowBase::~qixvWin32WindowBase()
{
  // Synchronisation spans all windows, so it ends before this one disappears. m_window is still 0
  // if no subclass created a window, and then there is nothing to destroy.
  m_app.StopSynchronisingWindows();
  if (m_window != 0) m_system.Destroy(m_window);
  m_window = 0;
}

qixvWindow* qixvWin32WindowBase::GetCurrentWindow() { return m_app.GetCurrentWindow(); }

void qixvWin32WindowBase::SetRect(const qixRect& rect)
{
  // The system takes a position and a size, not two corners: left 100, right 900 becomes x 100,
  // width 800.
  const qixSize size = RectSize(rect);
  m_system.SetRect(m_window, {rect.left, rect.top, size.width, size.height});
  m_system.Raise(m_window);
}

bool qixvWin32WindowBase::CanSyncAll()
{
  // Not offered while synchronisation already runs. Otherwise two windows with documents are
  // needed, and this window's own view must show an image document.
  if (m_app.IsSynchronisingAllWindows()) return false;
  int withDocuments = 0;
  for (qixvWindow* w : m_app.GetWindows())
    if (w != nullptr && w->GetView().HasDocuments()) ++withDocuments;
  return withDocuments >= 2 && m_view.HasImageDocument();
}

bool qixvWin32WindowBase::IsSyncedAll() { return m_app.IsSynchronisingAllWindows(); }
void qixvWin32WindowBase::SyncAll() { m_app.SynchroniseAllWindows(); }
void qixvWin32WindowBase::DesyncAll() { m_app.StopSynchronisingWindows(); }

void qixvWin32WindowBase::SetCursor(int type)
{
  // The type is recorded even when it is outside 0 to 7, but then the system cursor stays as it
  // was; the range check also keeps the cast within the values passed on.
  m_cursorType = type;
  if (type >= 0 && type <= 7) m_system.SetCursor(static_cast<win::Cursor>(type));
}

void qixvWin32WindowBase::GrabFocus()
{
  // Does nothing for an inactive window, so a focus request cannot bring up a window whose active
  // flag was cleared.
  if (m_active) OnActivateApp(true);
}

void qixvWin32WindowBase::OnActivateApp(bool active)
{
  if (active) {
    m_system.Show(m_window);
    m_active = true;
  } else {
    if (m_app.GetCurrentWindow() != nullptr) m_app.SetCurrentWindow(nullptr);
    m_active = false;
  }
}

int qixvWin32WindowBase::Modifiers() { return qixvKeyModifiers(m_system.GetKeyState()); }

int qixvWin32WindowBase::Modifiers(const win::Event& event)
{
  win::KeyState keys = m_system.GetKeyState();
  // A negative value means that the event carries no modifiers, and the live state stands.
  // Otherwise the event's flags win, because a key may be released between the event and its
  // handling.
  if (event.modifiers >= 0) {
    keys.ctrl = (event.modifiers & win::kModCtrl) != 0;
    keys.shift = (event.modifiers & win::kModShift) != 0;
    keys.alt = (event.modifiers & win::kModAlt) != 0;
    keys.capsLock = (event.modifiers & win::kModCapsLock) != 0;
    keys.numLock = (event.modifiers & win::kModNumLock) != 0;
  }
  return qixvKeyModifiers(keys);
}

void qixvWin32WindowBase::ResizeClient(int width, int height) { m_view.OnResize(width, height); }

bool qixvWin32WindowBase::WindowProc(const win::Event& event)
{
  try {
    return HandleEvent(event);
  } catch (const qixException& e) {
    // This handler has to stay ahead of the general ones, which would reduce the exception to a
    // plain message.
    m_view.ShowError("error", e);
  } catch (const std::exception& e) {
    m_view.ShowMessage("error", e.what());
  } catch (...) {
    m_view.ShowMessage("error", "An unexpected error occurred");
  }
  return false;
}

bool qixvWin32WindowBase::HandleEvent(const win::Event& e)
{
  using Rocket::Core::Input::KI_SNAPSHOT;
  switch (e.type) {
    case win::EventType::Size:
      if (!m_minimized) ResizeClient(e.x, e.y);
      return true;
    case win::EventType::Minimized:
      m_minimized = true;
      return true;
    case win::EventType::Restored:
    case win::EventType::Maximized: {
      m_minimized = false;
      // Sizes that arrived while minimised were skipped, so the current one is asked for here
      // instead of being taken from the event. Without a rectangle the view keeps its old size.
      if (const auto r = m_system.GetRect(m_window)) ResizeClient(r->w, r->h);
      return true;
    }
    case win::EventType::Close:
      m_app.RemoveWindow(this, false);
      return true;
    case win::EventType::Activate:
    case win::EventType::Deactivate:
      OnActivateApp(e.type == win::EventType::Activate);
      return false;
    case win::EventType::MouseMove:
      m_view.OnMouseMove({e.x, e.y}, Modifiers());
      return true;
    case win::EventType::ButtonDown:
      m_view.OnMouseButtonDown(e.button, Modifiers());
      m_system.SetCapture(true);
      return true;
    case win::EventType::ButtonUp:
      // Released before the context is checked, so a view without a GUI context does not keep the
      // mouse captured.
      if (!e.nonClient) m_system.SetCapture(false);
      if (m_view.HasContext()) m_view.ProcessMouseButtonUp(e.button, Modifiers());
      return true;
    case win::EventType::Wheel:
      if (m_view.HasContext()) m_view.ProcessMouseWheel(e.wheel, Modifiers());
      return true;
    case win::EventType::KeyDown: {
      const int modifiers = Modifiers(e);
      m_view.OnKeyDown(qixvKeyIdentifier(e.key), modifiers);
      if ((e.key == SDLK_RETURN || e.key == SDLK_KP_ENTER) && m_view.HasContext()) m_view.ProcessTextInput(U'\n');
      // A held key repeats its key-down; the repeat test makes one press give one command. Keys
      // without a command yield a negative number.
      if (const int command = qixvAppCommandOfKey(e.key); command >= 0 && !e.repeat) m_view.OnAppCommand(command);
      return false;
    }
    case win::EventType::KeyUp: {
      const int modifiers = Modifiers(e);
      // Sent for every released key, Print Screen included, and before the key itself is handled,
      // so the view already has the new modifiers.
      m_view.OnModifiersChanged(modifiers);
      const int key = qixvKeyIdentifier(e.key);
      if (key == KI_SNAPSHOT) m_view.RequestScreenshot();
      else if (m_view.HasContext()) m_view.ProcessKeyUp(key, modifiers);
      return false;
    }
    case win::EventType::TextInput:
      if (!m_view.HasContext()) return false;
      for (char32_t c : CodePoints(e.text)) {
        // A line feed in the text is itself below 32 and is dropped; a line break reaches the
        // context from a carriage return here or from the Return key in KeyDown.
        if (c >= 32) m_view.ProcessTextInput(c);
        else if (c == U'\r') m_view.ProcessTextInput(U'\n');
      }
      return false;
    case win::EventType::GestureBegin:
    case win::EventType::GestureEnd:
    case win::EventType::Gesture:
      return m_gestures.Handle(e, m_view);
    case win::EventType::TextEditing: {
      if (m_ime == nullptr || !m_ime->HandleComposition(e.text, e.x)) return false;
      int x = 0, y = 0, w = 0, h = 0;
      // Asked after the composition was handled, so that the caret position belongs to the new
      // text. Without a caret the system keeps the previous rectangle.
      if (m_ime->GetCaretRect(x, y, w, h)) m_system.SetTextInputRect({x, y, w, h});
      return true;
    }
    case win::EventType::KeymapChanged:
      if (m_ime != nullptr) m_ime->HandleInputLanguageChanged();
      return false;
    case win::EventType::DropBegin:
    case win::EventType::DropFile:
    case win::EventType::DropText:
    case win::EventType::DropComplete:
      return m_drop.Handle(e);
    default:
      return false;
  }
}
