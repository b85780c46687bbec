#pragma once
// A dialog backend for tests: answers are queued beforehand (paths, or a
// cancel) and taken one per dialog; with none queued a dialog is cancelled.
// Every request is kept, field by field, for the test to read back.
// Install() makes it the layer's backend; the object must outlive that
// (the destructor removes it again when it is still installed).
// Thread-safe.
#include "platform/dialogs/Dialogs.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::dialogs {

class ScriptedDialogs final {
 public:
  ScriptedDialogs() = default;
  ~ScriptedDialogs();
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  void Install();

  // The next dialog answers these paths (an empty list: cancelled).
  void QueueAnswer(std::vector<std::string> paths);
  void QueueCancel() { QueueAnswer({}); }
  // The next dialog reports that it cannot be shown.
  void QueueUnavailable(std::string reason);
  // The next dialog reports a change of file type to the request's
  // callback (with the given dialog window) before it answers.
  void QueueTypeChange(std::uint64_t dialogWindow);

  // The requests in the order received; the last one; how many.
  std::vector<Request> Requests() const;
  std::optional<Request> LastRequest() const;
  std::size_t Calls() const;

 private:
  struct Scripted {
    std::vector<std::string> paths;
    std::string unavailable;
  };
  Answer Reply(const Request& request);

  mutable std::mutex m_mutex;
  std::deque<Scripted> m_answers;
  std::deque<std::uint64_t> m_typeChanges;
  std::vector<Request> m_requests;
  bool m_installed = false;
};

}  // namespace platform::dialogs
