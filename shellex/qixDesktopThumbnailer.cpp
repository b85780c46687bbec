#include "shellex/qixDesktopThumbnailer.h"

#include "foundation/qixLogger.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "qixview2.thumbnailer";
constexpr const char* kPackageName = "qixview2.xml";

fs::path EntryFile(const fs::path& home)
{
  return home / "thumbnailers" / kEntryName;
}

fs::path PackageFile(const fs::path& home)
{
  return home / "mime" / "packages" / kPackageName;
}

HRESULT FromErrno(int error)
{
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED
                                                                                     : ERROR_WRITE_FAULT);
}

// A desktop entry's string value: backslash and the leading blank escaped.
std::string EscapeValue(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

// One argument of an Exec line: quoted when it holds a reserved character,
// with ", `, $ and \ escaped inside the quotes; % doubled in any case.
std::string ExecArgument(const std::string& text)
{
  static const std::string reserved = " \t\"'\\><~|&;$*?#()`";
  std::string percent;
  for (char c : text) {
    percent += c;
    if (c == '%')
      percent += '%';
  }
  if (percent.find_first_of(reserved) == std::string::npos)
    return percent;
  std::string quoted = "\"";
  for (char c : percent) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool HasControlCharacter(const std::string& text)
{
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return true;
  }
  return false;
}

std::string XmlEscape(const char* text)
{
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return out;
}

// Writes beside the target and renames over it, so readers see the old
// file or the new one.
HRESULT WriteFileWhole(const fs::path& path, const std::string& text)
{
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error)
    return FromErrno(error.value());
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
      return FromErrno(errno);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    const int code = error.value();
    fs::remove(temporary, error);
    return FromErrno(code);
  }
  return S_OK;
}

HRESULT RemoveFile(const fs::path& path)
{
  std::error_code error;
  fs::remove(path, error);
  return error ? FromErrno(error.value()) : S_OK;
}

// Rebuilds the MIME database of the data folder when the tool is there.
// Its output is dropped; a failure is only noted, as the files are in place
// and the next rebuild picks them up.
void UpdateMimeDatabase(const fs::path& home)
{
  const std::string folder = (home / "mime").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "update-mime-database";
  std::string argument = folder;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    if (spawned != ENOENT)
      LogFormat("update-mime-database could not be started (error %d)", spawned);
    return;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    LogFormat("update-mime-database failed on %s", folder.c_str());
}

}  // namespace

const std::vector<qixSlideMimeType>& SlideMimeTypes()
{
  static const std::vector<qixSlideMimeType> types = {
      {".qixi", "image/x-qix-qixi", "Ostrel digital pathology slide", "image/tiff"},
      {".qixis", "image/x-qix-qixis", "Ostrel digital pathology image set", nullptr},
      {".vms", "image/x-qix-vms", "Virtual microscope specimen", nullptr},
      {".vmu", "image/x-qix-vmu", "Uncompressed virtual microscope specimen", nullptr},
      {".dcm", "application/dicom", "DICOM image", nullptr},
      {".czi", "image/x-qix-czi", "Zeiss slide", nullptr},
      {".scn", "image/x-qix-scn", "Leica SCN slide", "image/tiff"},
      {".svs", "image/x-qix-svs", "ScanScope virtual slide", "image/tiff"},
      {".vsi", "image/x-qix-vsi", "Olympus VSI slide", nullptr},
      {".mrxs", "image/x-qix-mrxs", "Mirax slide", nullptr},
  };
  return types;
}

fs::path DesktopDataHome()
{
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/')
    return data;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/')
    return {};
  return fs::path(home) / ".local" / "share";
}

std::string DesktopThumbnailerEntry(const fs::path& program)
{
  std::string types;
  for (const qixSlideMimeType& type : SlideMimeTypes())
    types += std::string(type.mimeType) + ";";
  return "[Thumbnailer Entry]\n"
         "TryExec=" + EscapeValue(program.string()) + "\n"
         "Exec=" + EscapeValue(ExecArgument(program.string())) + " -s %s %i %o\n"
         "MimeType=" + types + "\n";
}

std::string DesktopMimePackage()
{
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const qixSlideMimeType& type : SlideMimeTypes()) {
    text += "  <mime-type type=\"" + XmlEscape(type.mimeType) + "\">\n";
    text += "    <comment>" + XmlEscape(type.comment) + "</comment>\n";
    if (type.parentType != nullptr)
      text += "    <sub-class-of type=\"" + XmlEscape(type.parentType) + "\"/>\n";
    text += "    <glob pattern=\"*" + XmlEscape(type.extension) + "\"/>\n";
    text += "  </mime-type>\n";
  }
  return text + "</mime-info>\n";
}

HRESULT InstallDesktopThumbnailer(const std::string& libraryPath)
{
  if (HasControlCharacter(libraryPath) || libraryPath.empty() || libraryPath[0] != '/')
    return E_INVALIDARG;
  const fs::path home = DesktopDataHome();
  if (home.empty())
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const fs::path program = fs::path(libraryPath).parent_path() / kThumbnailerProgram;
  HRESULT result = WriteFileWhole(PackageFile(home), DesktopMimePackage());
  if (FAILED(result))
    return result;
  result = WriteFileWhole(EntryFile(home), DesktopThumbnailerEntry(program));
  UpdateMimeDatabase(home);
  return result;
}

HRESULT RemoveDesktopThumbnailer()
{
  const fs::path home = DesktopDataHome();
  if (home.empty())
    return S_OK;
  HRESULT result = RemoveFile(EntryFile(home));
  const HRESULT package = RemoveFile(PackageFile(home));
  if (SUCCEEDED(result))
    result = package;
  UpdateMimeDatabase(home);
  return result;
}
