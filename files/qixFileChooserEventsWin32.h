#pragma once
// qixFileChooserEventsWin32: the listener a chooser attaches to each dialog
// it shows. The dialog calls it as the platform's file dialogs call their
// event sinks: it is reference counted (atomically, as the dialog may call
// from another thread), answers the two interface identifiers it
// implements, and lets every event take its default course. Its one task:
// on a change of file type it hands the chooser the dialog window the
// backend reports (0 with a native chooser that has no window of ours).
//
// Life: made with a count of 1 (the chooser's reference); the dialog takes
// one more for the time it is shown; the last Release deletes the object.
#include <atomic>
#include <cstdint>

class qixFileChooserWin32;

// An interface identifier in the platform's GUID layout.
struct qixInterfaceId {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  bool operator==(const qixInterfaceId&) const = default;
};

// {00000000-0000-0000-C000-000000000046}
inline constexpr qixInterfaceId kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {973510DB-7D7F-452B-8975-74A85828D354}
inline constexpr qixInterfaceId kIidFileDialogEvents = {
    0x973510DB, 0x7D7F, 0x452B, {0x89, 0x75, 0x74, 0xA8, 0x58, 0x28, 0xD3, 0x54}};

inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultNoInterface = static_cast<std::int32_t>(0x80004002u);

class qixFileChooserEventsWin32 {
 public:
  // The chooser is borrowed and must outlive the dialog. Count 1.
  explicit qixFileChooserEventsWin32(qixFileChooserWin32* chooser) : m_chooser(chooser) {}
  qixFileChooserEventsWin32(const qixFileChooserEventsWin32&) = delete;
  qixFileChooserEventsWin32& operator=(const qixFileChooserEventsWin32&) = delete;

  // kIidUnknown and kIidFileDialogEvents: stores this object, adds a
  // reference, kResultOk. Any other id: stores null, kResultNoInterface.
  std::int32_t QueryInterface(const qixInterfaceId& iid, void** object);
  // The new count. Release deletes the object when it reaches zero.
  std::uint32_t AddRef();
  std::uint32_t Release();

  // The dialog proceeds as it would without a listener.
  std::int32_t OnFileOk() { return kResultOk; }
  std::int32_t OnFolderChanging() { return kResultOk; }
  std::int32_t OnFolderChange() { return kResultOk; }
  std::int32_t OnSelectionChange() { return kResultOk; }
  std::int32_t OnShareViolation() { return kResultOk; }
  // Tells the chooser the dialog's window (0: none). Always kResultOk.
  std::int32_t OnTypeChange(std::uint64_t dialogWindow);
  std::int32_t OnOverwrite() { return kResultOk; }

 protected:
  virtual ~qixFileChooserEventsWin32() = default;

 private:
  qixFileChooserWin32* m_chooser;
  std::atomic<std::uint32_t> m_refs{1};
};
