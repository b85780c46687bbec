/*
 * Answers dialog requests from queues filled beforehand. Install makes Reply the backend; Reply
 * records each request, then takes at most one answer and one type change. One mutex guards the
 * record and both queues.
 */
#include "platform/dialogs/ScriptedDialogs.h"

namespace platform::dialogs {

ScriptedDialogs::~ScriptedDialogs()
{
  // The installed backend holds a pointer to this object, so it is removed before the object goes;
  // an object never installed leaves the current backend alone.
  if (m_installed)
    SetBackend({});
}

void ScriptedDialogs::Install()
{
  SetBackend([this](const Request& request) { return Reply(request); });
  m_installed = true;
}

void ScriptedDialogs::QueueAnswer(std::vector<std::string> paths)
{
  std::lock_guard lock(m_mutex);
  m_answers.push_back({std::move(paths), {}});
}

void ScriptedDialogs::QueueUnavailable(std::string reason)
{
  std::lock_guard lock(m_mutex);
  m_answers.push_back({{}, std::move(reason)});
}

void ScriptedDialogs::QueueTypeChange(std::uint64_t dialogWindow)
{
  std::lock_guard lock(m_mutex);
  m_typeChanges.push_back(dialogWindow);
}

std::vector<Request> ScriptedDialogs::Requests() const
{
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::optional<Request> ScriptedDialogs::LastRequest() const
{
  std::lock_guard lock(m_mutex);
  if (m_requests.empty())
    return std::nullopt;
  return m_requests.back();
}

std::size_t ScriptedDialogs::Calls() const
{
  std::lock_guard lock(m_mutex);
  return m_requests.size();
}

Answer ScriptedDialogs::Reply(const Request& request)
{
  Scripted scripted;
  std::optional<std::uint64_t> typeChange;
  {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    // With no answer queued, scripted stays empty and the call reads as cancelled.
    if (!m_answers.empty()) {
      scripted = std::move(m_answers.front());
      m_answers.pop_front();
    }
    if (!m_typeChanges.empty()) {
      typeChange = m_typeChanges.front();
      m_typeChanges.pop_front();
    }
  }
  // Runs outside the lock, so the callback may itself queue answers or read Requests.
  if (typeChange && request.onTypeChange)
    request.onTypeChange(*typeChange);
  Answer answer;
  answer.paths = std::move(scripted.paths);
  answer.unavailable = std::move(scripted.unavailable);
  return answer;
}

}  // namespace platform::dialogs
