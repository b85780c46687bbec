// Well-known folders, the log file's place and the date texts of slide
// files (files/qixFileSystem.h).
#include "files/qixFile.h"
#include "files/qixFileSystem.h"
#include "foundation/qixException.h"
#include "foundation/qixVariant.h"
#include "foundation/qixVersionBlock.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

qixString Environment(const char* name)
{
  const char* value = std::getenv(name);
  return value ? qixString(value) : qixString();
}

qixFilename HomeFolder()
{
  qixString home = Environment("HOME");
  if (home.empty()) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir)
      home = found->pw_dir;
  }
  return qixFilename(home.empty() ? qixString("/") : home);
}

// An XDG variable that must hold an absolute path to count.
qixFilename XdgFolder(const char* variable, const char* fallbackUnderHome)
{
  const qixString value = Environment(variable);
  if (!value.empty() && value[0] == '/')
    return qixFilename(value);
  return HomeFolder().Join(fallbackUnderHome);
}

// A user folder from $XDG_CONFIG_HOME/user-dirs.dirs (lines such as
// XDG_DESKTOP_DIR="$HOME/Desktop"), else ~/fallback.
qixFilename UserDirectory(const char* key, const char* fallback)
{
  const qixFilename config = XdgFolder("XDG_CONFIG_HOME", ".config").Join("user-dirs.dirs");
  qixSimpleFile file(config, FileRead | FileNoThrow);
  if (file.IsOpen()) {
    const qixString text = file.ReadString(0, 65536);
    const qixString prefix = qixString(key) + "=";
    for (qixString line : qixString::Split(text, "\n", false)) {
      TrimLeft(line);
      TrimRight(line);
      if (!StartsWith(line, prefix.c_str(), true))
        continue;
      qixString value = line.substr(prefix.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (StartsWith(value, "$HOME", true))
        value = HomeFolder() + value.substr(5);
      if (!value.empty() && value[0] == '/')
        return qixFilename(value);
    }
  }
  return HomeFolder().Join(fallback);
}

qixDateTime LocalDateFromFields(int year, int month, int day, int hour, int minute, int second)
{
  return qixDateTime(UtcSecondsFromFields(year, month, day, hour, minute, second),
                     qixDateTime::KindLocal);
}

int NumberField(const qixString& text, size_t start, size_t count)
{
  return qixVariant(text.substr(start, count)).GetInt();
}

}  // namespace

qixFilename GetSpecialFolder(int id)
{
  switch (id) {
    case FolderDesktop:
      return UserDirectory("XDG_DESKTOP_DIR", "Desktop");
    case FolderTemporary:
      return GetTemporaryFolder();
    case FolderDocuments:
      return UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
    case FolderFonts:
      return qixFilename("/usr/share/fonts");
    case FolderAppData:
      return XdgFolder("XDG_DATA_HOME", ".local/share");
    case FolderCommonAppData: {
      for (const qixString& dir : qixString::Split(Environment("XDG_DATA_DIRS"), ":", false)) {
        if (!dir.empty() && dir[0] == '/')
          return qixFilename(dir);
      }
      return qixFilename("/usr/local/share");
    }
    case FolderProgramFiles:
      return qixFilename("/opt");
    case FolderProfile:
      return HomeFolder();
    default:
      return qixFilename();
  }
}

qixFilename::qixFilename(int specialFolder, bool appendCompanyFolders)
{
  assign(GetSpecialFolder(specialFolder));
  if (appendCompanyFolders && !empty())
    assign(AppendCompanyProductFolders(*this));
}

qixFilename AppendCompanyProductFolders(const qixFilename& folder)
{
  return folder.JoinParts({GetShortCompanyName(), GetProductName()});
}

qixFilename GetLogFilename()
{
  return GetLogFilenameFor(GetModuleFilename());
}

qixFilename GetLogFilenameFor(const qixFilename& module)
{
  const qixString logName = module.GetNameWithoutExtension() + ".log";
  if (ContainsText(module, "Orbisync", true) || ContainsText(module, "Brenwick IMS", true)) {
    const qixFilename candidate = qixFilename(FolderCommonAppData, true).JoinParts({"Logs", logName});
    if (!candidate.Exists())
      candidate.GetFolder().CreateFolder();
    qixSimpleFile probe(candidate, FileWrite | FileNoThrow);
    if (probe.IsOpen())
      return candidate;
  }
  return GetSpecialFolder(FolderTemporary).Join(logName);
}

qixDateTime ParseBuildDate(const qixString& text)
{
  if (text.size() < 11)
    return qixDateTime::Invalid();
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (text.compare(0, 3, MonthNames[i]) == 0)
      month = i + 1;
  }
  if (month == 0)
    return qixDateTime::Invalid();
  const int day = qixVariant(text.substr(4, 2)).GetInt();
  const int year = qixVariant(text.substr(text.size() - 4)).GetInt();
  return LocalDateFromFields(year, month, day, 0, 0, 0);
}

qixDateTime GetBuildDate()
{
  return ParseBuildDate(__DATE__);
}

qixDateTime ParseTiffDateTime(const qixString& text)
{
  if (text.size() != 19)
    throw qixException(8, text);
  return LocalDateFromFields(NumberField(text, 0, 4), NumberField(text, 5, 2), NumberField(text, 8, 2),
                             NumberField(text, 11, 2), NumberField(text, 14, 2), NumberField(text, 17, 2));
}

qixDateTime ParseDayFirstDateTime(const qixString& text)
{
  if (text.size() != 19)
    throw qixException(8, text);
  return LocalDateFromFields(NumberField(text, 6, 4), NumberField(text, 3, 2), NumberField(text, 0, 2),
                             NumberField(text, 11, 2), NumberField(text, 14, 2), NumberField(text, 17, 2));
}
