#pragma once
// The component-object layer of the thumbnail extension: the types, result
// codes, identifiers and interfaces through which a host (a file manager's
// thumbnailer program) talks to an in-process server loaded as a shared
// library.
//
// The interfaces are pure-virtual classes whose virtual functions appear in
// the published slot order, so a table pointer obtained from the library
// answers slot for slot as the host expects. Texts cross the interfaces as
// NUL-terminated UTF-16 (char16_t). Results are HRESULT values: negative
// for failures; S_OK and S_FALSE for the two kinds of success.
//
// Reference counts: AddRef and Release return the count after the change.
// Interfaces have no public destructor; an object goes when its last
// reference is released.
#include <cstddef>
#include <cstdint>
#include <string>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = char16_t*;

// A 128-bit identifier in its binary layout: one 32-bit, two 16-bit and
// eight 8-bit fields. Identifiers compare in all 16 bytes.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

bool operator==(const GUID& a, const GUID& b);

// The host's size and time types.
struct SIZE {
  std::int32_t cx;
  std::int32_t cy;
};
// 100-nanosecond intervals since 1 January 1601 (UTC), low word first.
struct FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};
// The handle of a bitmap handed to the host, which owns it from then on.
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

// Result codes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);

// System error numbers of the host platform that results are made from.
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
  return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                          : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Flags of IExtractImage::GetLocation.
inline constexpr DWORD IEIFLAG_ASYNC = 0x0001;
inline constexpr DWORD IEIFLAG_CACHE = 0x0002;
inline constexpr DWORD IEIFLAG_ASPECT = 0x0004;
inline constexpr DWORD IEIFLAG_OFFLINE = 0x0008;
inline constexpr DWORD IEIFLAG_GLEAM = 0x0010;
inline constexpr DWORD IEIFLAG_SCREEN = 0x0020;
inline constexpr DWORD IEIFLAG_ORIGSIZE = 0x0040;
inline constexpr DWORD IEIFLAG_NOSTAMP = 0x0080;
inline constexpr DWORD IEIFLAG_NOBORDER = 0x0100;
inline constexpr DWORD IEIFLAG_QUALITY = 0x0200;
inline constexpr DWORD IEIFLAG_REFRESH = 0x0400;

// Interface identifiers.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory2 = {0xB196B28F, 0xBAB4, 0x101A,
                                           {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IExtractImage = {0xBB2E617C, 0x0920, 0x11D1,
                                          {0x9A, 0x0B, 0x00, 0xC0, 0x4F, 0xC2, 0xD6, 0xC1}};
inline constexpr IID IID_IExtractImage2 = {0x953BB1EE, 0x93B4, 0x11D1,
                                           {0x98, 0xA3, 0x00, 0xC0, 0x4F, 0xB6, 0x87, 0xDA}};

// The interfaces, slots in published order.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  // outer: the controlling IUnknown of an aggregate, or null.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  // A non-zero flag keeps the server loaded until a call with zero.
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

class IPersist : public IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* classId) = 0;

 protected:
  ~IPersist() = default;
};

class IPersistFile : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
  virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
  virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
  // The callee allocates the text; the caller frees it.
  virtual HRESULT GetCurFile(LPOLESTR* fileName) = 0;

 protected:
  ~IPersistFile() = default;
};

class IExtractImage : public IUnknown {
 public:
  // pathBuffer holds pathBufferLength UTF-16 units; size in pixels;
  // flags: IEIFLAG_* in and out.
  virtual HRESULT GetLocation(LPWSTR pathBuffer, DWORD pathBufferLength, DWORD* priority, const SIZE* size,
                              DWORD colourDepth, DWORD* flags) = 0;
  virtual HRESULT Extract(HBITMAP* bitmap) = 0;

 protected:
  ~IExtractImage() = default;
};

class IExtractImage2 : public IExtractImage {
 public:
  virtual HRESULT GetDateStamp(FILETIME* dateStamp) = 0;

 protected:
  ~IExtractImage2() = default;
};

namespace platform::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": 38 characters, upper-case
// hexadecimal digits, hyphens after the 8th, 12th, 16th and 20th digit.
std::string GuidToRegistryString(const GUID& guid);

// Tells an observer of the module's life about an event ("module init",
// "class hook 1", ...). An observer is a function with C linkage named
// qixComModuleEvent, visible in the process (a test host defines one);
// without it nothing happens. Never throws.
void NoteModuleEvent(const char* event);

}  // namespace platform::com
