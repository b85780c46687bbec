#pragma once
// The thumbnail handler: the extension's one component class. A host gets
// it from the class object of CLSID_qixExtractor, binds it to a file
// through IPersistFile::Load, sizes it through IExtractImage::GetLocation
// and asks for the bitmap with Extract (and the file's time with
// IExtractImage2::GetDateStamp), then releases it.
//
// Identity: IUnknown and IPersistFile answer with the IPersistFile table;
// IExtractImage and IExtractImage2 with the IExtractImage2 table; every
// other interface (IPersist, IDispatch, IqixExtractor included) gives
// E_NOINTERFACE and a null pointer.
//
// The object is made only in the forms of platform/com/ComObject.h
// (standalone or aggregated), each of which holds one module lock while it
// lives. It is single-threaded: a host calls one extractor on one thread at
// a time. Construction reads no registry value and writes none; it enables
// the thumbnail formats of the format registry (qixThumbnailFormats.h).
#include "foundation/qixSettingsManagerWin32.h"
#include "platform/com/ComObject.h"
#include "shellex/qixShellExIds.h"

class qixExtractor : public platform::com::ObjectRootSingleThread, public IPersistFile, public IExtractImage2 {
 public:
  // Characters of the path buffer, terminator included.
  static constexpr int kPathLength = 500;

  // Builds the three settings stores, then adjusts the format registry.
  // Failures leave as exceptions, after what was built is destroyed.
  qixExtractor();
  ~qixExtractor();
  qixExtractor(const qixExtractor&) = delete;
  qixExtractor& operator=(const qixExtractor&) = delete;

  static const platform::com::InterfaceEntry<qixExtractor>* GetInterfaceMap();
  // E_OUTOFMEMORY for lack of memory (std::bad_alloc or the library's
  // allocation failure, code 2), E_FAIL for any other failure.
  static HRESULT FailureFromException(std::exception_ptr failure);
  // The class's start and end hook: nothing to do.
  static void ObjectMain(bool starting);
  // Registers (TRUE) or unregisters (FALSE) the class through the
  // registrar script (qixShellExRegistration.h).
  static HRESULT UpdateRegistry(BOOL registerClass);

  // IPersist and IPersistFile. GetClassID, IsDirty, Save, SaveCompleted and
  // GetCurFile are not offered: each writes one log line naming itself and
  // answers E_NOTIMPL, reading and writing none of its arguments.
  HRESULT GetClassID(CLSID* classId) override;
  HRESULT IsDirty() override;
  HRESULT Load(LPCOLESTR fileName, DWORD mode) override;
  HRESULT Save(LPCOLESTR fileName, BOOL remember) override;
  HRESULT SaveCompleted(LPCOLESTR fileName) override;
  HRESULT GetCurFile(LPOLESTR* fileName) override;

  // Load records the path (opening nothing): S_OK, E_INVALIDARG for a null
  // name, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) for one of
  // kPathLength units or more. A refused name leaves the path empty. The
  // open mode is ignored.
  //
  // GetLocation records the size (any value, unchecked; the last call wins)
  // and writes the recorded path into the buffer, cut to its length and
  // always terminated (nothing for a null buffer or length 0); priority,
  // colour depth and flags are left alone. Answers E_PENDING when
  // IEIFLAG_ASYNC is among the flags, else S_OK; E_POINTER, recording
  // nothing, for a null size or flags.
  HRESULT GetLocation(LPWSTR pathBuffer, DWORD pathBufferLength, DWORD* priority, const SIZE* size,
                      DWORD colourDepth, DWORD* flags) override;
  // Draws the recorded file at the recorded size (qixThumbnailRenderer.h)
  // into a new 24-bit top-down bitmap (platform/com/Bitmap.h) that the
  // caller owns and frees with DeleteObject. *bitmap is null on entry and
  // stays so unless the answer is S_OK. Only local files are read: a path
  // that is not absolute, names no regular file, holds a line break or a
  // "://", or is a slide link file ("qixh") is refused, so browsing a
  // folder never reaches a server. Every failure is caught here: E_FAIL
  // when no bitmap was made, E_OUTOFMEMORY when memory ran out, E_POINTER
  // for a null out argument.
  HRESULT Extract(HBITMAP* bitmap) override;
  // The file's last modification time (100 ns units since 1601, UTC), read
  // afresh each call; E_FAIL, the stamp unwritten, when the file cannot be
  // opened for reading; E_POINTER for a null stamp.
  HRESULT GetDateStamp(FILETIME* dateStamp) override;

  // The thumbnail settings: 1000 the type, 1001 the rotation. The first
  // value held (as text) by the extension's own store, else by the viewer's
  // store, else the value or registered default of the second viewer's
  // store: "default" and the integer 0 when none holds one. A held empty
  // text ends the lookup; values of another registry type count as not
  // held. Other ids raise qixException 8 "setting ID <id>" before any store
  // is read.
  qixVariant GetSetting(int id);

 protected:
  // Asked first: the extension's own thumbnail settings.
  qixShellExSettingsManager m_shellExSettings;
  // Then the viewer's, then those of the maker's second viewer program.
  qixThumbnailSettingsManager m_viewerSettings;
  qixThumbnailSettingsManager m_kelvaroSettings;
  SIZE m_requestedSize{0, 0};
  OLECHAR m_path[kPathLength]{};
};

// The object map of the extension: the extractor's class entry, then the
// end marker. Its cached class object is filled by the module.
platform::com::ClassEntry* qixShellExObjectMap();
