// The freedesktop thumbnailer of the extension: file managers run it from
// the thumbnailer entry that registration writes,
//   qixshellex-thumbnailer -s SIZE INPUT OUTPUT.png
// It loads the extension's library from its own folder by full path and
// makes the calls a shell makes (class object, instance, Load, GetLocation
// with SIZE x SIZE, Extract, GetDateStamp, releases), then writes the
// bitmap as an RGB PNG. Exit status: 0 when the PNG was written; 1 when no
// thumbnail was made (unreadable or unsupported file, a reader's failure,
// the time or memory cap reached), with one line on standard error naming
// the file and the reason, and no output file; 2 for a wrong command line.
//
//   qixshellex-thumbnailer --register | --unregister
// calls the library's registration export (as regsvr32 does) and exits 0
// on success, 1 otherwise.
//
// Slide files come from anywhere, so one run is capped: 60 seconds of
// wall-clock time and 2 GiB of address space (the address cap only outside
// sanitizer builds, whose shadow memory needs the address space). Outside
// sanitizer builds a fatal signal raised inside a reader also ends the run
// with status 1 and a message rather than a crash report.
#include "foundation/qixSanitizers.h"
#include "foundation/qixString.h"
#include "platform/com/Bitmap.h"
#include "shellex/qixShellExExports.h"
#include "shellex/qixShellExIds.h"
#include "shellex/thumbnailer/qixPngRgbWriter.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kProgram = "qixshellex-thumbnailer";
constexpr unsigned kTimeLimitSeconds = 60;
constexpr rlim_t kAddressSpaceLimit = rlim_t{2} << 30;
constexpr long kLargestSize = 4096;

constexpr bool kSanitizerBuild = QIX_SANITIZED != 0;

// The input's name for the signal handlers' messages (set once, before any
// handler can run).
char g_input[PATH_MAX + 1];

void WriteRaw(const char* text)
{
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void OnTimeLimit(int)
{
  WriteRaw(kProgram);
  WriteRaw(": ");
  WriteRaw(g_input);
  WriteRaw(": no thumbnail: the time limit of 60 seconds was reached\n");
  _exit(1);
}

void OnFatalSignal(int signal)
{
  WriteRaw(kProgram);
  WriteRaw(": ");
  WriteRaw(g_input);
  WriteRaw(signal == SIGSEGV || signal == SIGBUS ? ": no thumbnail: the reader failed (invalid memory access)\n"
                                                 : ": no thumbnail: the reader failed (fatal signal)\n");
  _exit(1);
}

void InstallCaps()
{
  struct sigaction action {};
  action.sa_handler = OnTimeLimit;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(kTimeLimitSeconds);
  if constexpr (!kSanitizerBuild) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kAddressSpaceLimit)) {
      limit.rlim_cur = kAddressSpaceLimit;
      setrlimit(RLIMIT_AS, &limit);
    }
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    sigemptyset(&fatal.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      sigaction(signal, &fatal, nullptr);
  }
}

int Usage()
{
  std::fprintf(stderr,
               "usage: %s -s SIZE INPUT OUTPUT.png\n"
               "       %s --register | --unregister\n",
               kProgram, kProgram);
  return 2;
}

std::string HresultText(HRESULT result)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// Why Extract made nothing, as a user reads it.
std::string ExtractFailure(HRESULT result)
{
  if (result == E_OUTOFMEMORY)
    return "not enough memory (" + HresultText(result) + ")";
  return "the file is not a slide this program reads, or it is damaged (" + HresultText(result) + ")";
}

class Library final {
 public:
  Library() = default;
  ~Library()
  {
    if (m_handle != nullptr)
      dlclose(m_handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The library in this program's own folder. It stays mapped until the
  // process ends (RTLD_NODELETE): objects that it keeps for the process's
  // life stay reachable, and a bitmap it made outlives the close.
  bool Open(std::string& error)
  {
    std::error_code code;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) {
      error = "cannot find this program's folder";
      return false;
    }
    m_path = (self.parent_path() / kShellExLibraryName).string();
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_handle == nullptr) {
      const char* reason = dlerror();
      error = "cannot load " + m_path + ": " + (reason != nullptr ? reason : "unknown error");
      return false;
    }
    return true;
  }
  template <class Function>
  Function Export(const char* name, std::string& error)
  {
    auto function = reinterpret_cast<Function>(dlsym(m_handle, name));
    if (function == nullptr)
      error = m_path + " has no " + name;
    return function;
  }

 private:
  void* m_handle = nullptr;
  std::string m_path;
};

int Register(bool registering)
{
  Library library;
  std::string error;
  if (!library.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  auto call = library.Export<qixDllRegisterServer>(registering ? "DllRegisterServer" : "DllUnregisterServer", error);
  if (call == nullptr) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  const HRESULT result = call();
  if (FAILED(result)) {
    std::fprintf(stderr, "%s: %s failed (%s)\n", kProgram, registering ? "registration" : "unregistration",
                 HresultText(result).c_str());
    return 1;
  }
  return 0;
}

template <class Interface>
struct Released {
  Interface* object = nullptr;
  ~Released()
  {
    if (object != nullptr)
      object->Release();
  }
};

// The shell's calls. Returns the bitmap, or null with the reason.
HBITMAP ExtractThumbnail(Library& library, const std::string& input, int size, std::string& error)
{
  auto getClassObject = library.Export<qixDllGetClassObject>("DllGetClassObject", error);
  if (getClassObject == nullptr)
    return nullptr;
  Released<IClassFactory> factory;
  HRESULT result = getClassObject(CLSID_qixExtractor, IID_IClassFactory, reinterpret_cast<void**>(&factory.object));
  if (FAILED(result)) {
    error = "the thumbnail class is not available (" + HresultText(result) + ")";
    return nullptr;
  }
  Released<IPersistFile> file;
  result = factory.object->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file.object));
  if (FAILED(result)) {
    error = "the thumbnail object could not be made (" + HresultText(result) + ")";
    return nullptr;
  }
  const qixWideString path = Utf8ToUtf16(input);
  result = file.object->Load(path.c_str(), 0);
  if (FAILED(result)) {
    error = "the file name is not accepted (" + HresultText(result) + ")";
    return nullptr;
  }
  Released<IExtractImage2> image;
  result = file.object->QueryInterface(IID_IExtractImage2, reinterpret_cast<void**>(&image.object));
  if (FAILED(result)) {
    error = "the thumbnail object offers no image (" + HresultText(result) + ")";
    return nullptr;
  }
  OLECHAR location[PATH_MAX];
  DWORD priority = 0;
  const SIZE wanted{size, size};
  DWORD flags = IEIFLAG_ASPECT | IEIFLAG_ORIGSIZE;
  result = image.object->GetLocation(location, PATH_MAX, &priority, &wanted, 24, &flags);
  if (FAILED(result)) {
    error = "the thumbnail size is not accepted (" + HresultText(result) + ")";
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  result = image.object->Extract(&bitmap);
  if (FAILED(result) || bitmap == nullptr) {
    error = ExtractFailure(result);
    return nullptr;
  }
  FILETIME stamp{};
  image.object->GetDateStamp(&stamp);
  return bitmap;
}

int Thumbnail(const std::string& sizeText, const std::string& inputText, const std::string& output)
{
  char* end = nullptr;
  errno = 0;
  const long size = std::strtol(sizeText.c_str(), &end, 10);
  if (errno != 0 || end == sizeText.c_str() || *end != '\0' || size < 1 || size > kLargestSize) {
    std::fprintf(stderr, "%s: the size must be a whole number from 1 to %ld, not \"%s\"\n", kProgram, kLargestSize,
                 sizeText.c_str());
    return 2;
  }
  std::snprintf(g_input, sizeof g_input, "%s", inputText.c_str());
  InstallCaps();

  std::error_code code;
  const std::filesystem::path input = std::filesystem::absolute(inputText, code);
  struct stat status {};
  if (code || stat(input.c_str(), &status) != 0) {
    std::fprintf(stderr, "%s: %s: no thumbnail: %s\n", kProgram, inputText.c_str(), std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(status.st_mode)) {
    std::fprintf(stderr, "%s: %s: no thumbnail: not a regular file\n", kProgram, inputText.c_str());
    return 1;
  }

  Library library;
  std::string error;
  if (!library.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  HBITMAP bitmap = ExtractThumbnail(library, input.lexically_normal().string(), static_cast<int>(size), error);
  if (bitmap == nullptr) {
    std::fprintf(stderr, "%s: %s: no thumbnail: %s\n", kProgram, inputText.c_str(), error.c_str());
    return 1;
  }
  BITMAPINFOHEADER header{};
  const std::uint8_t* pixels = nullptr;
  bool written = false;
  if (platform::com::GetBitmapInfo(bitmap, header, pixels) && header.biBitCount == 24 && header.biHeight < 0) {
    written = WriteBgrAsRgbPng(output, pixels, header.biWidth, -header.biHeight,
                               DibRowBytes(header.biWidth, header.biBitCount), error);
  } else {
    error = "the bitmap is not a top-down 24-bit bitmap";
  }
  DeleteObject(bitmap);
  if (!written) {
    std::fprintf(stderr, "%s: %s: no thumbnail: %s\n", kProgram, inputText.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 2 && std::strcmp(argv[1], "--register") == 0)
    return Register(true);
  if (argc == 2 && std::strcmp(argv[1], "--unregister") == 0)
    return Register(false);
  if (argc == 5 && std::strcmp(argv[1], "-s") == 0)
    return Thumbnail(argv[2], argv[3], argv[4]);
  return Usage();
}
