/*
 * Routes dialog requests to one process-wide backend kept behind a mutex. The four convenience
 * calls set the kind and go through Show, which runs the backend, trims surplus paths and filters
 * repeated failure reasons. SetBackend starts the failure reporting afresh.
 */
#include "platform/dialogs/Dialogs.h"

#include <mutex>

namespace platform::dialogs {
namespace {

struct Store {
  std::mutex mutex;
  Backend backend;
  bool failureGiven = false;
};

Store& TheStore()
{
  static Store store;
  return store;
}

// Keeps the reason for the first failure since the backend was installed.
void FilterFailure(Answer& answer)
{
  if (answer.unavailable.empty())
    return;
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  // A repeated failure loses its reason here and, if it has no paths, reads as a cancel.
  if (s.failureGiven)
    answer.unavailable.clear();
  s.failureGiven = true;
}

Answer WithKind(Request& request, Kind kind)
{
  request.kind = kind;
  return Show(request);
}

}  // namespace

void SetBackend(Backend backend)
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  s.backend = std::move(backend);
  s.failureGiven = false;
}

bool HasBackend()
{
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  return static_cast<bool>(s.backend);
}

Answer Show(const Request& request)
{
  // The copy lets the backend run after the lock is released; the mutex is not recursive, so a
  // callback that calls this layer could otherwise deadlock.
  Backend backend;
  {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    backend = s.backend;
  }
  Answer answer;
  if (backend)
    answer = backend(request);
  else
    answer.unavailable = "no file dialogs in this program (no dialog backend installed)";
  if (request.kind != Kind::OpenFiles && answer.paths.size() > 1)
    answer.paths.resize(1);
  FilterFailure(answer);
  return answer;
}

Answer OpenFile(Request request)
{
  return WithKind(request, Kind::OpenFile);
}

Answer OpenFiles(Request request)
{
  return WithKind(request, Kind::OpenFiles);
}

Answer ChooseFolder(Request request)
{
  return WithKind(request, Kind::Folder);
}

Answer SaveFile(Request request)
{
  return WithKind(request, Kind::Save);
}

}  // namespace platform::dialogs
