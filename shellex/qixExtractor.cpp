#include "shellex/qixExtractor.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/com/Bitmap.h"
#include "platform/com/ClassFactory.h"
#include "shellex/qixShellExRegistration.h"
#include "shellex/qixThumbnailFormats.h"
#include "image/qixThumbnailRenderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The host's other persistence calls have no meaning for a thumbnail
// handler. Inside a file manager nobody could answer a message box, so the
// call is noted in the log instead.
HRESULT NotOffered(const char* method)
{
  LogFormat("qixExtractor::%s is not implemented", method);
  return E_NOTIMPL;
}

std::size_t PathLength(LPCOLESTR text, std::size_t limit)
{
  std::size_t length = 0;
  while (length < limit && text[length] != u'\0')
    ++length;
  return length;
}

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

FILETIME FileTimeOf(const struct timespec& time)
{
  const std::int64_t ticks = static_cast<std::int64_t>(kUnixEpochAsFileTime) +
                             static_cast<std::int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100;
  const std::uint64_t value = ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
  return {static_cast<std::uint32_t>(value & 0xFFFFFFFFu), static_cast<std::uint32_t>(value >> 32)};
}

// Refuses what is not one local slide file (see Extract in the header).
void RequireLocalSlideFile(const qixString& path)
{
  auto refuse = [&](const char* why) {
    throw qixException(3, FormatString("%s: %s", why, path.c_str()), false);
  };
  if (path.empty() || path[0] != '/')
    refuse("not an absolute local path");
  if (path.find('\n') != qixString::npos || path.find('\r') != qixString::npos || path.find("://") != qixString::npos)
    refuse("not a local file name");
  if (IsSlideLinkFile(qixFilename(path)))
    refuse("slide link files are not drawn");
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    refuse("no such file");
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

HRESULT qixExtractor::Load(LPCOLESTR fileName, DWORD)
{
  m_path[0] = u'\0';
  if (fileName == nullptr)
    return E_INVALIDARG;
  const std::size_t length = PathLength(fileName, kPathLength);
  if (length >= kPathLength)
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(m_path, fileName, (length + 1) * sizeof(OLECHAR));
  return S_OK;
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

HRESULT qixExtractor::GetLocation(LPWSTR pathBuffer, DWORD pathBufferLength, DWORD*, const SIZE* size, DWORD,
                                  DWORD* flags)
{
  if (size == nullptr || flags == nullptr)
    return E_POINTER;
  m_requestedSize = *size;
  if (pathBuffer != nullptr && pathBufferLength > 0) {
    const std::size_t length = std::min<std::size_t>(PathLength(m_path, kPathLength), pathBufferLength - 1);
    std::memcpy(pathBuffer, m_path, length * sizeof(OLECHAR));
    pathBuffer[length] = u'\0';
  }
  return (*flags & IEIFLAG_ASYNC) != 0 ? E_PENDING : S_OK;
}

HRESULT qixExtractor::Extract(HBITMAP* bitmap)
{
  if (bitmap == nullptr)
    return E_POINTER;
  *bitmap = nullptr;
  try {
    const qixString path = Utf16ToUtf8(qixWideString(m_path, PathLength(m_path, kPathLength)));
    RequireLocalSlideFile(path);
    std::unique_ptr<qixFileImage> slide = OpenImage(path, 0, qixEmptyOptions);
    if (!slide)
      return E_FAIL;
    const qixString type = GetSetting(qixThumbnailSettingsManager::ThumbnailType);
    std::unique_ptr<qixRawBufferImage> working =
        RenderThumbnail(*slide, {m_requestedSize.cx, m_requestedSize.cy}, type,
                        [this] { return static_cast<int>(GetSetting(qixThumbnailSettingsManager::ThumbnailRotation)); });
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = working->GetPixelWidth();
    info.bmiHeader.biHeight = -working->GetPixelHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    const qixBuffer& block = working->GetBuffer();
    const std::uint64_t bitmapBytes =
        static_cast<std::uint64_t>(DibRowBytes(info.bmiHeader.biWidth, 24)) * working->GetPixelHeight();
    if (bitmapBytes != block.GetSize())
      return E_FAIL;
    HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (made == nullptr)
      return E_OUTOFMEMORY;
    std::memcpy(pixels, block.GetData(), block.GetSize());
    *bitmap = made;
    return S_OK;
  } catch (...) {
    return FailureFromException(std::current_exception());
  }
}

HRESULT qixExtractor::GetDateStamp(FILETIME* dateStamp)
{
  if (dateStamp == nullptr)
    return E_POINTER;
  const qixString path = Utf16ToUtf8(qixWideString(m_path, PathLength(m_path, kPathLength)));
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return E_FAIL;
  struct stat status;
  const bool known = fstat(file, &status) == 0;
  close(file);
  if (!known)
    return E_FAIL;
  *dateStamp = FileTimeOf(status.st_mtim);
  return S_OK;
}

qixVariant qixExtractor::GetSetting(int id)
{
  if (id != qixThumbnailSettingsManager::ThumbnailType && id != qixThumbnailSettingsManager::ThumbnailRotation)
    throw qixException(8, FormatString("setting ID %d", id));
  for (qixSettingsManager* store : {static_cast<qixSettingsManager*>(&m_shellExSettings),
                                    static_cast<qixSettingsManager*>(&m_viewerSettings)}) {
    const qixSettingsDefinition definition = store->GetDefinition(id);
    qixVariant held = store->GetSettingByName(definition.section, definition.key, qixVariant());
    if (held.IsSet())
      return held;
  }
  return m_kelvaroSettings.GetSetting(id);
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
