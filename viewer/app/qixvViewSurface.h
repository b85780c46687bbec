#pragma once
// What the services of one view share of the view root that built them:
// the window, render device and UI context the view draws in (set by the
// root as they come and go, so a part never holds a stale one), the view's
// size and the pointer, and the message line.
//
// The root owns the surface and outlives every part that borrows it.
// Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"

namespace Rocket::Core {
class Context;
}
class qixException;
class qixvRenderDevice;
class qixvTextureCache;
class qixvWindow;

struct qixvViewSurface {
  // None before Setup and after Detach.
  qixvWindow* window = nullptr;
  qixvRenderDevice* device = nullptr;
  // None without a UI system (or before it is built).
  Rocket::Core::Context* context = nullptr;
  // The device's texture pool (the view's own).
  qixvTextureCache* cache = nullptr;
  // Window pixels.
  qixSize size;
  // The pointer in window pixels, kept within the context.
  qixPoint mouse;
};

// The view's message line: the log and the terminal hear each message too,
// and the view keeps the last ones (qixvView::GetMessages).
class qixvViewMessages {
 public:
  virtual ~qixvViewMessages() = default;
  virtual void ShowMessage(const qixString& kind, const qixString& text) = 0;
  // The error's description in the user's language.
  virtual void ShowError(const qixString& kind, const qixException& error) = 0;
};
