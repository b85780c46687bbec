/*
 * Supplies the default host services: messages go to stderr, texts stay untranslated, the
 * clipboard is one static string, and paths are joined purely as text without looking at the disk.
 * JoinPath hands absolute paths through and sends others, with the document's folder in front, to
 * NormalisePath. When the last reference goes, Release runs and the object is not deleted here.
 */
#include "rocket/Core/SystemInterface.h"

#include "rocket/Core/StringUtilities.h"

#include <cstdio>

namespace Rocket::Core {
namespace {

bool IsAbsolutePath(const String& path)
{
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  // "c:/..." or "c:\...": a drive before the first separator.
  const size_t colon = path.find(':');
  const size_t slash = path.find_first_of("/\\");
  return colon != String::npos && colon < slash;
}

// Joins segments, dropping "." and resolving ".." against earlier segments.
// A ".." with nothing left to climb stays, so the result stays relative.
String NormalisePath(const String& path)
{
  StringList out;
  for (const String& part : StringUtilities::ExpandString(path, '/')) {
    if (part == ".") continue;
    // A ".." that was kept is no folder to climb out of, so "../../a" keeps both.
    if (part == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return StringUtilities::JoinString(out, "/");
}

String& EngineClipboard()
{
  static String clipboard;
  return clipboard;
}

}  // namespace

SystemInterface::SystemInterface() : ReferenceCountable(0) {}

SystemInterface::~SystemInterface() = default;

void SystemInterface::GetClipboardText(String& text)
{
  text = EngineClipboard();
}

void SystemInterface::SetClipboardText(const String& text)
{
  EngineClipboard() = text;
}

int SystemInterface::TranslateString(String& translated, const String& input)
{
  translated = input;
  return 0;
}

void SystemInterface::JoinPath(String& translated_path, const String& document_path,
                               const String& path)
{
  if (IsAbsolutePath(path)) {
    translated_path = path;
    return;
  }
  String folder = document_path;
  for (char& c : folder)
    if (c == '\\') c = '/';
  const size_t slash = folder.rfind('/');
  const bool rooted = !folder.empty() && folder[0] == '/';
  // Cuts the file name but keeps the slash. "ui/menus/main.rml" leaves "ui/menus/", and with
  // "../img/a.png" the result is "ui/img/a.png".
  folder = slash == String::npos ? String() : folder.substr(0, slash + 1);
  String relative = path;
  for (char& c : relative)
    if (c == '\\') c = '/';
  // Splitting drops the empty segment before a leading slash, so the slash has to be put back for
  // a rooted document path.
  translated_path = (rooted ? "/" : "") + NormalisePath(folder + relative);
}

bool SystemInterface::LogMessage(Log::Type type, const String& message)
{
  static const char* const kPrefix[] = {"", "[error] ", "[assert] ", "[warning] ", "[info] ",
                                        "[debug] "};
  // The type indexes kPrefix, so the table needs an entry for each type below LT_MAX, in the order
  // of the enum. Other values print without a prefix.
  const int index = (type >= Log::LT_ALWAYS && type < Log::LT_MAX) ? type : 0;
  std::fprintf(stderr, "%s%s\n", kPrefix[index], message.c_str());
  return true;
}

void SystemInterface::ActivateKeyboard() {}

void SystemInterface::DeactivateKeyboard() {}

void SystemInterface::Release() {}

void SystemInterface::OnReferenceDeactivate()
{
  Release();
}

}  // namespace Rocket::Core
