#pragma once
// Input below the window layer:
// - qixvInputDevice: an application-wide device (the 3D mouse) that takes
//   the first look at input, before any window sees an event;
// - qixvNavigatorTarget: the view state a device drives, the operations of
//   the navigator of the current document that a device calls;
// - qixvMouseHandler and qixvKeyHandler: how documents pass the GUI's mouse
//   and key events to whatever handles input in an image view (tools, the
//   map's input handler); a class that implements both lists the mouse
//   handler first.
// Main thread only.
#include "platform/window/Window.h"

#include <cstdint>

class qixvNavigatorTarget {
 public:
  virtual ~qixvNavigatorTarget() = default;
  // The view's angle in degrees and whether it is mirrored.
  virtual double GetAngle() const = 0;
  virtual bool IsMirrored() const = 0;
  // A locked navigator refuses every rate change and glide.
  virtual bool IsLocked() const = 0;
  virtual void SetInertia(bool on) = 0;
  // Rate changes tell the synchroniser and the listener first, then set the
  // rate and its decay and drop a running glide to a target.
  virtual void SetPanRate(float x, float y, float decay) = 0;
  // scale: factor per frame.
  virtual void SetScaleRate(float scale, float decay) = 0;
  // Degrees per frame, and elevation per frame.
  virtual void SetRotationRate(float rate, float decay) = 0;
  virtual void SetElevationRate(float rate, float decay) = 0;
  // Stops every motion (pan, scale, rotation, elevation, inertia).
  virtual void Stop(bool notify) = 0;
  // The scale at which the whole image, turned by the current angle, fits
  // the view.
  virtual float GetFitScale() const = 0;
  // Glides centre (image pixels from the image's centre), scale and
  // elevation to the target over the frames.
  virtual void MoveTo(float x, float y, float scale, float elevation, int frames) = 0;
};

class qixvInputDevice {
 public:
  virtual ~qixvInputDevice() = default;
  // Binds the device to the window; a device that cannot start stays inert.
  virtual void Open(platform::window::WindowId window) = 0;
  // The first look at a window event; true when it belonged to the device
  // (it then goes no further). navigator: the current document's, or null.
  virtual bool HandleMessage(const platform::window::Event& event, qixvNavigatorTarget* navigator) = 0;
  // The device's own events, taken before the windows' events of a pass;
  // true when one was handled.
  virtual bool Poll(qixvNavigatorTarget* /*navigator*/) { return false; }
  // True while the device's events wake no window: the idle loop then looks
  // at the device every frame.
  virtual bool NeedsPolling() const { return false; }
};

class qixvMouseHandler {
 public:
  // Kinds of OnMouseEvent.
  enum Kind { kMove = 1, kDown, kUp, kClick, kDoubleClick, kDragStart, kDrag, kDragEnd };

  virtual ~qixvMouseHandler() = default;
  // window: pixels; view: the view's position; true when handled.
  virtual bool OnMouseEvent(int /*kind*/, std::int32_t /*windowX*/, std::int32_t /*windowY*/, float /*viewX*/,
                            float /*viewY*/, int /*button*/, int /*modifiers*/)
  {
    return false;
  }
  virtual bool OnHover(float /*viewX*/, float /*viewY*/) { return false; }
  virtual void GetMousePosition(std::int32_t& x, std::int32_t& y) const = 0;
  virtual void GetMouseImagePosition(float& x, float& y) const = 0;
};

class qixvKeyHandler {
 public:
  // Kinds of OnKey.
  enum Kind { kKeyDown = 1, kKeyUp = 2 };

  virtual ~qixvKeyHandler() = default;
  // key: the GUI's key identifier; true when handled.
  virtual bool OnKey(int kind, int key, int modifiers) = 0;
};
