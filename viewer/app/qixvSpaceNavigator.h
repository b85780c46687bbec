#pragma once
// qixvSpaceNavigator: the 3D mouse (a six-axis controller) through
// spacenavd's client library libspnav, loaded at run time.
//
// The library is loaded with dlopen by its full path (the system's
// multiarch library folder, then /usr/lib where Debian puts it), never by a
// bare name. Without the library, or when spacenavd does not answer, the
// device stays inert: it claims nothing and changes nothing, and nothing is
// logged or shown.
//
// The device's events arrive over spacenavd's socket, not as window events;
// the application polls them (Poll) before the windows see the events of a
// pass. Each event drives the navigator of the current document:
//   motion   pan rate (TX, -1.5 TY) turned by the view's angle (x negated
//            when mirrored), scale rate 1 - 0.03 TZ / 75 (TZ > 0) or
//            1 / (1 + 0.03 TZ / 75), rotation rate RZ / 50 (negated when
//            mirrored), elevation rate -RX / 50, all with decay 0; RY is not
//            used; inertia is switched off first; pan and scale are left
//            alone while the navigator is locked
//   rest     (a motion of six zeros) Stop with notification
//   button   button 31 pressed glides over 30 frames to the fitted whole
//            image (centre, fit scale, elevation 0); other buttons nothing
// Without a navigator an event is consumed and changes nothing.
//
// Main thread only.
#include "viewer/app/qixvInputDevice.h"

#include <memory>

// One event of the device, in the navigator's frame (see MapSpnavMotion).
struct qixvSpaceEvent {
  enum Type { kNone, kMotion, kButton };
  Type type = kNone;
  int tx = 0, ty = 0, tz = 0, rx = 0, ry = 0, rz = 0;
  int button = 0;
  bool pressed = false;
};

// What the navigator needs of the device's library.
class qixvSpaceLibrary {
 public:
  virtual ~qixvSpaceLibrary() = default;
  // Connects to the device's daemon; false when it does not answer.
  virtual bool Open() = 0;
  // The next waiting event; false when none is waiting.
  virtual bool Next(qixvSpaceEvent& event) = 0;
  virtual void Close() = 0;
};

// libspnav from the system's library folders; null when it is not installed.
std::unique_ptr<qixvSpaceLibrary> LoadSpnavLibrary();

class qixvSpaceNavigator final : public qixvInputDevice {
 public:
  // Frames of the glide of button 31, and the button itself.
  static constexpr int kFitFrames = 30;
  static constexpr int kFitButton = 31;

  // Without a library, Open loads libspnav.
  explicit qixvSpaceNavigator(std::unique_ptr<qixvSpaceLibrary> library = nullptr);
  // Closes the connection.
  ~qixvSpaceNavigator() override;

  void Open(platform::window::WindowId window) override;
  // Window events never belong to the device: false.
  bool HandleMessage(const platform::window::Event& event, qixvNavigatorTarget* navigator) override;
  // Handles every waiting device event; true when there was one.
  bool Poll(qixvNavigatorTarget* navigator) override;
  bool NeedsPolling() const override { return m_open; }
  bool IsOpen() const { return m_open; }

  // One event applied to the navigator (null: consumed without effect).
  static void Apply(const qixvSpaceEvent& event, qixvNavigatorTarget* navigator);

 private:
  std::unique_ptr<qixvSpaceLibrary> m_library;
  bool m_open = false;
};
