/*
 * Keeps the listener's reference count in one atomic and forwards the window reported by a type
 * change to the chooser, if there is one.
 */
#include "files/qixFileChooserEventsWin32.h"

#include "files/qixFileChooserWin32.h"

std::int32_t qixFileChooserEventsWin32::QueryInterface(const qixInterfaceId& iid, void** object)
{
  if (!object)
    return kResultNoInterface;
  if (iid == kIidUnknown || iid == kIidFileDialogEvents) {
    *object = this;
    AddRef();
    return kResultOk;
  }
  *object = nullptr;
  return kResultNoInterface;
}

std::uint32_t qixFileChooserEventsWin32::AddRef()
{
  return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t qixFileChooserEventsWin32::Release()
{
  // The decision to delete uses fetch_sub's own result: with a second read of m_refs, two threads
  // could both see 0.
  const std::uint32_t count = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0)
    delete this;
  return count;
}

std::int32_t qixFileChooserEventsWin32::OnTypeChange(std::uint64_t dialogWindow)
{
  if (m_chooser)
    m_chooser->SetDialogWindow(dialogWindow);
  return kResultOk;
}
