#include "viewer/app/qixvSpaceNavigator.h"

#include "foundation/qixGeometry.h"

#include <dlfcn.h>

#include <cmath>
#include <numbers>

namespace {

// libspnav's event records (spnav.h of libspnav 0.2 to 1.0): a union led by
// the type; later versions add event kinds with larger members, so the
// union is padded well beyond what is read.
constexpr int kSpnavMotion = 1;
constexpr int kSpnavButton = 2;

struct SpnavMotion {
  int type;
  int x, y, z;
  int rx, ry, rz;
  unsigned int period;
  int* data;
};

struct SpnavButton {
  int type;
  int press;
  int bnum;
};

union SpnavEvent {
  int type;
  SpnavMotion motion;
  SpnavButton button;
  unsigned char padding[256];
};

// spacenavd's frame is the device maker's own (it also serves the Magellan
// X11 protocol unchanged): x to the right, y up, z toward the user, each
// rotation counter-clockwise seen from the positive end of its axis. That
// is the frame of the navigator's TX ... RZ, so the values pass one to one:
// pushing the cap right pans right (TX > 0), lifting it pans up (TY > 0,
// the pan's y is -1.5 TY in screen pixels, which grow downwards), pulling
// it toward the user zooms out (TZ > 0 gives a factor below 1), twisting it
// counter-clockwise turns the view (RZ > 0) and tilting it back lowers the
// elevation (RX > 0 gives -RX / 50).
qixvSpaceEvent MapSpnavEvent(const SpnavEvent& e)
{
  qixvSpaceEvent out;
  if (e.type == kSpnavMotion) {
    out.type = qixvSpaceEvent::kMotion;
    out.tx = e.motion.x;
    out.ty = e.motion.y;
    out.tz = e.motion.z;
    out.rx = e.motion.rx;
    out.ry = e.motion.ry;
    out.rz = e.motion.rz;
  } else if (e.type == kSpnavButton) {
    out.type = qixvSpaceEvent::kButton;
    out.button = e.button.bnum;
    out.pressed = e.button.press != 0;
  }
  return out;
}

class SpnavLibrary final : public qixvSpaceLibrary {
 public:
  using OpenFn = int (*)();
  using PollFn = int (*)(SpnavEvent*);
  using CloseFn = int (*)();

  explicit SpnavLibrary(void* handle)
      : m_open(reinterpret_cast<OpenFn>(dlsym(handle, "spnav_open"))),
        m_poll(reinterpret_cast<PollFn>(dlsym(handle, "spnav_poll_event"))),
        m_close(reinterpret_cast<CloseFn>(dlsym(handle, "spnav_close")))
  {
  }
  // The library stays loaded for the process's life: it keeps state of its
  // own (also after a failed open) that unloading would strand.
  ~SpnavLibrary() override { Close(); }
  bool Usable() const { return m_open != nullptr && m_poll != nullptr && m_close != nullptr; }

  bool Open() override
  {
    if (!Usable() || m_connected) return m_connected;
    m_connected = m_open() != -1;
    return m_connected;
  }
  bool Next(qixvSpaceEvent& event) override
  {
    if (!m_connected) return false;
    SpnavEvent e{};
    if (m_poll(&e) == 0) return false;
    event = MapSpnavEvent(e);
    return true;
  }
  void Close() override
  {
    if (m_connected) m_close();
    m_connected = false;
  }

 private:
  OpenFn m_open;
  PollFn m_poll;
  CloseFn m_close;
  bool m_connected = false;
};

const char* const kSpnavPaths[] = {
#if defined(__x86_64__)
    "/usr/lib/x86_64-linux-gnu/libspnav.so.0",
#elif defined(__aarch64__)
    "/usr/lib/aarch64-linux-gnu/libspnav.so.0",
#elif defined(__i386__)
    "/usr/lib/i386-linux-gnu/libspnav.so.0",
#endif
    "/usr/lib/libspnav.so.0",
};

}  // namespace

std::unique_ptr<qixvSpaceLibrary> LoadSpnavLibrary()
{
  for (const char* path : kSpnavPaths) {
    if (void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
      auto library = std::make_unique<SpnavLibrary>(handle);
      if (library->Usable()) return library;
    }
  }
  return nullptr;
}

qixvSpaceNavigator::qixvSpaceNavigator(std::unique_ptr<qixvSpaceLibrary> library) : m_library(std::move(library)) {}

qixvSpaceNavigator::~qixvSpaceNavigator()
{
  if (m_library) m_library->Close();
}

void qixvSpaceNavigator::Open(platform::window::WindowId)
{
  if (!m_library) m_library = LoadSpnavLibrary();
  m_open = m_library && m_library->Open();
}

bool qixvSpaceNavigator::HandleMessage(const platform::window::Event&, qixvNavigatorTarget*) { return false; }

bool qixvSpaceNavigator::Poll(qixvNavigatorTarget* navigator)
{
  if (!m_open) return false;
  bool any = false;
  qixvSpaceEvent event;
  while (m_library->Next(event)) {
    any = true;
    Apply(event, navigator);
  }
  return any;
}

void qixvSpaceNavigator::Apply(const qixvSpaceEvent& e, qixvNavigatorTarget* navigator)
{
  if (navigator == nullptr) return;
  switch (e.type) {
    case qixvSpaceEvent::kMotion: {
      if (e.tx == 0 && e.ty == 0 && e.tz == 0 && e.rx == 0 && e.ry == 0 && e.rz == 0) {
        navigator->Stop(true);  // the cap is back at rest
        return;
      }
      navigator->SetInertia(false);
      const bool mirrored = navigator->IsMirrored();
      const double x = mirrored ? -static_cast<double>(e.tx) : static_cast<double>(e.tx);
      const double y = -1.5 * static_cast<double>(e.ty);
      const qixPointF pan =
          RotatePoint({static_cast<float>(x), static_cast<float>(y)}, {0.0f, 0.0f}, navigator->GetAngle());
      const float panX = pan.x;
      const float panY = pan.y;
      const double step = 0.03 * static_cast<double>(e.tz) / 75.0;
      const float scale = static_cast<float>(e.tz > 0 ? 1.0 - step : 1.0 / (1.0 + step));
      if (!navigator->IsLocked()) {
        navigator->SetPanRate(panX, panY, 0);
        navigator->SetScaleRate(scale, 0);
      }
      const float rotation = static_cast<float>(e.rz) / 50.0f;
      navigator->SetRotationRate(mirrored ? -rotation : rotation, 0);
      navigator->SetElevationRate(-static_cast<float>(e.rx) / 50.0f, 0);
      return;
    }
    case qixvSpaceEvent::kButton:
      if (e.pressed && e.button == kFitButton)
        navigator->MoveTo(0, 0, navigator->GetFitScale(), 0, kFitFrames);
      return;
    case qixvSpaceEvent::kNone:
      return;
  }
}
