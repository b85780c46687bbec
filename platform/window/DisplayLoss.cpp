/*
 * Installs an Xlib I/O error handler that reports the lost display once and ends the process from
 * the thread that noticed it.
 */
#include "platform/window/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

namespace platform::window {
namespace {

struct Loss {
  std::function<void(const std::string&)> report;
  int status = 1;
};

Loss& TheLoss()
{
  static Loss loss;
  return loss;
}

std::atomic<bool> ending{false};

int DisplayWentAway(::Display* display)
{
  // exchange gives false to the first caller alone; pause sits in a loop because it returns after
  // a handled signal.
  if (ending.exchange(true)) {
    // The first thread reports and ends the process; this one waits.
    for (;;) pause();
  }
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  Loss& loss = TheLoss();
  if (loss.report) loss.report(name != nullptr ? name : "");
  // Skips flushing stdio buffers, so `report` must flush what it writes.
  _exit(loss.status);
}

}  // namespace

void EndProcessOnDisplayLoss(std::function<void(const std::string& display)> report, int status)
{
  Loss& loss = TheLoss();
  loss.report = std::move(report);
  loss.status = status;
  XSetIOErrorHandler(DisplayWentAway);
}

}  // namespace platform::window
