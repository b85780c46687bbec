#include "shellex/qixExtractor.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "platform/com/ClassFactory.h"
#include "shellex/qixShellExRegistration.h"
#include "shellex/qixThumbnailFormats.h"

namespace {

// The host's other persistence calls have no meaning for a thumbnail
// handler. Inside a file manager nobody could answer a message box, so the
// call is noted in the log instead.
HRESULT NotOffered(const char* method)
{
  LogFormat("qixExtractor::%s is not implemented", method);
  return E_NOTIMPL;
}

}  // namespace

qixExtractor::qixExtractor()
    : m_viewerSettings("QIX.view 2", "browser", "thumbnail", qixSettingsManagerWin32::CurrentUser),
      m_kelvaroSettings("Kelvaro", "browser", "thumbnail", qixSettingsManagerWin32::CurrentUser)
{
  AdjustFormatsForThumbnails();
}

qixExtractor::~qixExtractor() = default;

const platform::com::InterfaceEntry<qixExtractor>* qixExtractor::GetInterfaceMap()
{
  static const platform::com::InterfaceEntry<qixExtractor> map[] = {
      {&IID_IPersistFile, [](qixExtractor& self) -> IUnknown* { return static_cast<IPersistFile*>(&self); }},
      {&IID_IExtractImage, [](qixExtractor& self) -> IUnknown* { return static_cast<IExtractImage2*>(&self); }},
      {&IID_IExtractImage2, [](qixExtractor& self) -> IUnknown* { return static_cast<IExtractImage2*>(&self); }},
      {nullptr, nullptr},
  };
  return map;
}

HRESULT qixExtractor::FailureFromException(std::exception_ptr failure)
{
  try {
    std::rethrow_exception(failure);
  } catch (const qixException& e) {
    return e.GetErrorCode() == 2 ? E_OUTOFMEMORY : E_FAIL;
  } catch (...) {
    return ObjectRootSingleThread::FailureFromException(std::current_exception());
  }
}

void qixExtractor::ObjectMain(bool)
{
}

HRESULT qixExtractor::UpdateRegistry(BOOL registerClass)
{
  return UpdateExtractorRegistry(registerClass);
}

HRESULT qixExtractor::GetClassID(CLSID*)
{
  return NotOffered("GetClassID");
}

HRESULT qixExtractor::IsDirty()
{
  return NotOffered("IsDirty");
}

HRESULT qixExtractor::Load(LPCOLESTR, DWORD)
{
  return E_NOTIMPL;
}

HRESULT qixExtractor::Save(LPCOLESTR, BOOL)
{
  return NotOffered("Save");
}

HRESULT qixExtractor::SaveCompleted(LPCOLESTR)
{
  return NotOffered("SaveCompleted");
}

HRESULT qixExtractor::GetCurFile(LPOLESTR*)
{
  return NotOffered("GetCurFile");
}

HRESULT qixExtractor::GetLocation(LPWSTR, DWORD, DWORD*, const SIZE*, DWORD, DWORD*)
{
  return E_NOTIMPL;
}

HRESULT qixExtractor::Extract(HBITMAP*)
{
  return E_NOTIMPL;
}

HRESULT qixExtractor::GetDateStamp(FILETIME*)
{
  return E_NOTIMPL;
}

platform::com::ClassEntry* qixShellExObjectMap()
{
  static platform::com::ClassEntry map[] = {
      {&CLSID_qixExtractor, &qixExtractor::UpdateRegistry, &platform::com::CreateClassFactory,
       &platform::com::CreateInstance<qixExtractor>, nullptr, nullptr, &qixExtractor::ObjectMain},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return map;
}
