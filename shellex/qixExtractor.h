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

  // IExtractImage and IExtractImage2. With Load they make the thumbnail;
  // the drawing is not part of this build yet, so the four answer E_NOTIMPL.
  HRESULT GetLocation(LPWSTR pathBuffer, DWORD pathBufferLength, DWORD* priority, const SIZE* size,
                      DWORD colourDepth, DWORD* flags) override;
  HRESULT Extract(HBITMAP* bitmap) override;
  HRESULT GetDateStamp(FILETIME* dateStamp) override;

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
