// Registration of the extension into a temporary classes root and data
// folder: the script's entries, the type library, the desktop thumbnailer
// files, and what unregistration keeps.
#include "tests/shellex/ShellExTestSupport.h"

#include "platform/registry/Registry.h"
#include "shellex/qixDesktopThumbnailer.h"
#include "shellex/qixExtractor.h"
#include "shellex/qixShellExRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace reg = platform::registry;
using platform::com::GuidToRegistryString;

namespace {

// These identifiers are spelled out instead of being formatted from the GUID constants, so a
// changed constant shows up as a mismatch: the registered entries are compared with these
// literals, and ScriptAgreesWithTheIdentifiersAndMimeTypes looks for the constants in the script.
const std::string kClass = "{70358EC1-7808-4942-BFF2-BF41156EDEC7}";
const std::string kLib = "{7A2D09FE-CA90-4184-94C1-4866BCFECBF5}";
const std::string kHandler = "{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
// The order counts: ScriptAgreesWithTheIdentifiersAndMimeTypes compares this list with
// SlideMimeTypes() index by index, so a new extension has to go at the same position in both.
const char* const kExtensions[] = {".qixi", ".qixis", ".vms", ".vmu", ".dcm",
                                   ".czi",  ".scn",   ".svs", ".vsi", ".mrxs"};
const std::string kModule = "/opt/qix/lib/libqixShellEx.so";

// Fails chosen calls of the classes root.
class FailingTarget final : public qixRegistryTarget {
 public:
  // Calls pass straight through to the real classes root except for DeleteKey and SetString.
  // DeleteKeyTree is not filtered, so failDelete affects the deletion of single keys but not of
  // whole trees.
  HRESULT KeyExists(const std::string& p) override { return m_root.KeyExists(p); }
  HRESULT CreateKey(const std::string& p) override { return m_root.CreateKey(p); }
  HRESULT DeleteKeyTree(const std::string& p) override { return m_root.DeleteKeyTree(p); }
  HRESULT DeleteKey(const std::string& p) override
  {
    return Fails(failDelete, p) ? kInjected : m_root.DeleteKey(p);
  }
  HRESULT HasSubkeys(const std::string& p, bool& has) override { return m_root.HasSubkeys(p, has); }
  // The suffix is matched against the key path p, not the value name n, so failSet fails the
  // default value and the named values of a matching key alike.
  HRESULT SetString(const std::string& p, const std::string& n, const std::string& t) override
  {
    return Fails(failSet, p) ? kInjected : m_root.SetString(p, n, t);
  }
  HRESULT GetString(const std::string& p, const std::string& n, std::string& t) override
  {
    return m_root.GetString(p, n, t);
  }
  HRESULT DeleteValue(const std::string& p, const std::string& n) override { return m_root.DeleteValue(p, n); }

  static constexpr HRESULT kInjected = E_ACCESSDENIED;
  std::string failDelete;  // a path ending in this fails
  // Either suffix left empty injects nothing, so a test sets just the one it needs.
  std::string failSet;

 private:
  // Compares the end of path with suffix. The length check has to come first, because path.size()
  // - suffix.size() would wrap round for a shorter path. A leading backslash in the suffix pins a
  // whole key name: "\ProgID" matches "CLSID\{...}\ProgID" but not
  // "CLSID\{...}\VersionIndependentProgID".
  static bool Fails(const std::string& suffix, const std::string& path)
  {
    return !suffix.empty() && path.size() >= suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  qixClassesRootTarget m_root;
};

class Registration : public shellextest::TempRegistry {
 protected:
  void SetUp() override
  {
    // The base goes first: it points the registry store and the data folder at temporary places,
    // which must be in force before anything registers.
    TempRegistry::SetUp();
    m_module.Init(qixShellExObjectMap(), nullptr, &LIBID_QIXSHELLEXLib);
    UseModulePath(kModule);
  }
  void TearDown() override
  {
    // Undone in the reverse order of SetUp: the context goes while the module and the temporary
    // store are still in place.
    m_context.reset();
    m_module.Term();
    TempRegistry::TearDown();
  }
  // Replaces the registration context. The old one is destroyed before the next is built, so the
  // two do not overlap, and the lambda holds its own copy of the path. With the default null
  // target the entries land in the classes root that DumpClassesRoot reads.
  void UseModulePath(const std::string& path, qixRegistryTarget* target = nullptr)
  {
    m_context.reset();
    m_context.emplace(qixRegistrationContext{[path] { return path; }, target});
  }
  // A file that cannot be opened yields an empty string, so the caller's searches in the text fail
  // rather than this helper.
  static std::string ReadFile(const std::filesystem::path& path)
  {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  platform::com::Module m_module;
  std::optional<qixScopedRegistrationContext> m_context;
};

// What the script writes, for a library at the given path.
std::vector<std::string> ScriptEntries(const std::string& module)
{
  // Lines take the form DumpClassesRoot gives: a bare path for a key and "path|name=value" for a
  // value. The default value has an empty name, hence "|=". Parent keys such as "CLSID" need a
  // line of their own, since the dump lists them too.
  const std::string c = "CLSID\\" + kClass;
  std::vector<std::string> lines = {
      "qixShellEx.Extractor.1", "qixShellEx.Extractor.1|=QIX Extractor Class",
      "qixShellEx.Extractor.1\\CLSID", "qixShellEx.Extractor.1\\CLSID|=" + kClass,
      "qixShellEx.Extractor", "qixShellEx.Extractor|=QIX Extractor Class",
      "qixShellEx.Extractor\\CLSID", "qixShellEx.Extractor\\CLSID|=" + kClass,
      "qixShellEx.Extractor\\CurVer", "qixShellEx.Extractor\\CurVer|=qixShellEx.Extractor.1",
      "CLSID", c, c + "|=QIX Extractor Class",
      c + "\\ProgID", c + "\\ProgID|=qixShellEx.Extractor.1",
      c + "\\VersionIndependentProgID", c + "\\VersionIndependentProgID|=qixShellEx.Extractor",
      c + "\\Programmable",
      c + "\\InprocServer32", c + "\\InprocServer32|=" + module, c + "\\InprocServer32|ThreadingModel=Apartment",
      c + "\\TypeLib", c + "\\TypeLib|=" + kLib,
  };
  // An extension adds three keys and one value: for ".svs" the keys are ".svs", ".svs\shellex" and
  // the handler key below that, whose default value names the class.
  for (const char* extension : kExtensions) {
    const std::string e = extension;
    lines.insert(lines.end(), {e, e + "\\shellex", e + "\\shellex\\" + kHandler,
                               e + "\\shellex\\" + kHandler + "|=" + kClass});
  }
  // The dump is sorted the same way, so the two vectors can be compared whole, and an entry too
  // many fails as surely as a missing one.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(Registration, WritesExactlyTheScriptsEntries)
{
  ASSERT_EQ(UpdateExtractorRegistry(1), S_OK);
  const std::vector<std::string> dump = shellextest::DumpClassesRoot();
  EXPECT_EQ(dump, ScriptEntries(kModule));
  // 12 keys for the two program identifiers and the class, counting "CLSID" itself, plus 3 for
  // each of the 10 extensions: 12 + 30 = 42.
  EXPECT_EQ(shellextest::CountKeys(dump), 42u);
}

TEST_F(Registration, ScriptAgreesWithTheIdentifiersAndMimeTypes)
{
  const std::string script = ExtractorRegistrarScript();
  EXPECT_NE(script.find(GuidToRegistryString(CLSID_qixExtractor)), std::string::npos);
  EXPECT_NE(script.find(GuidToRegistryString(LIBID_QIXSHELLEXLib)), std::string::npos);
  // Asserted rather than expected, because the loop below uses one index for both lists and would
  // run past the shorter one.
  ASSERT_EQ(SlideMimeTypes().size(), std::size(kExtensions));
  for (std::size_t i = 0; i < SlideMimeTypes().size(); ++i)
    EXPECT_STREQ(SlideMimeTypes()[i].extension, kExtensions[i]);
}

TEST_F(Registration, AgainGivesTheSameEntriesAndRebuildsTheClassKey)
{
  ASSERT_EQ(UpdateExtractorRegistry(1), S_OK);
  // A stray subkey plays the part of leftovers below the class key. Its absence after the second
  // registration shows that the key is removed and written anew, not merely overwritten.
  ASSERT_TRUE(reg::CreateKey(reg::Root::ClassesRoot, "CLSID\\" + kClass + "\\Added").ok());
  ASSERT_EQ(UpdateExtractorRegistry(1), S_OK);
  EXPECT_EQ(shellextest::DumpClassesRoot(), ScriptEntries(kModule));
}

TEST_F(Registration, UnregistrationKeepsSharedAndForeignKeys)
{
  const std::string foreign = "{11111111-2222-3333-4444-555555555555}";
  ASSERT_EQ(UpdateExtractorRegistry(1), S_OK);
  // Another product's handler of another kind beside ours, and one that
  // took over the thumbnails of ".svs" after we registered.
  ASSERT_TRUE(reg::CreateKey(reg::Root::ClassesRoot, ".czi\\shellex\\{OtherKind}").ok());
  ASSERT_TRUE(reg::SetValue(reg::Root::ClassesRoot, ".svs\\shellex\\" + kHandler, "",
                            reg::Value::FromString(foreign))
                  .ok());
  ASSERT_EQ(UpdateExtractorRegistry(0), S_OK);
  // Our values are gone everywhere, but a key stays if it is shared or still in use. "CLSID" and
  // the extension keys remain even when empty; ".czi\shellex" remains because another handler
  // lives below it; the ".svs" handler key remains because its value no longer names our class.
  // For the other eight extensions "shellex" disappears.
  std::vector<std::string> expected = {"CLSID",
                                       ".czi\\shellex",
                                       ".czi\\shellex\\{OtherKind}",
                                       ".svs\\shellex",
                                       ".svs\\shellex\\" + kHandler,
                                       ".svs\\shellex\\" + kHandler + "|=" + foreign};
  for (const char* extension : kExtensions)
    expected.push_back(extension);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shellextest::DumpClassesRoot(), expected);
}

TEST_F(Registration, ReplacesAForeignHandlerAndThenRemovesOurs)
{
  ASSERT_TRUE(reg::CreateKey(reg::Root::ClassesRoot, ".svs\\shellex\\" + kHandler).ok());
  ASSERT_TRUE(reg::SetValue(reg::Root::ClassesRoot, ".svs\\shellex\\" + kHandler, "",
                            reg::Value::FromString("{11111111-2222-3333-4444-555555555555}"))
                  .ok());
  // Registration overwrites the other handler's value and keeps no copy of it, so the
  // unregistration that follows does not bring it back: ".svs" ends up as a bare key.
  ASSERT_EQ(UpdateExtractorRegistry(1), S_OK);
  EXPECT_EQ(shellextest::DumpClassesRoot(), ScriptEntries(kModule));
  ASSERT_EQ(UpdateExtractorRegistry(0), S_OK);
  EXPECT_EQ(shellextest::DumpClassesRoot(".svs"), std::vector<std::string>{".svs"});
}

TEST_F(Registration, UnregistrationOfNothingPassesOverMissingKeys)
{
  EXPECT_EQ(UnregisterShellExServer(m_module), S_OK);
  // Not even a shared parent such as "CLSID" may be created by an unregistration that finds
  // nothing.
  EXPECT_TRUE(shellextest::DumpClassesRoot().empty());
}

TEST_F(Registration, ModulePathWithAQuoteRoundTrips)
{
  // Single quotes and a space in the path must reach the InprocServer32 value unchanged when the
  // path is put into the script.
  const std::string path = "/opt/o'brien's lib/libqixShellEx.so";
  UseModulePath(path);
  ASSERT_EQ(UpdateExtractorRegistry(1), S_OK);
  EXPECT_EQ(shellextest::DumpClassesRoot(), ScriptEntries(path));
}

TEST_F(Registration, ModulePathRules)
{
  struct Case {
    const char* name;
    std::string path;
    HRESULT expected;
  };
  // The prefix is 1 + 240 + 1 = 242 units long, so the first case adds 17 letters to reach 259,
  // the longest path accepted, and the second adds 18. In the third, 15 letters and a surrogate
  // pair make 259 units but 261 bytes; it passes, which a count of bytes would not allow.
  const std::string prefix = "/" + std::string(240, 'a') + "/";
  const Case cases[] = {
      {"259 units", prefix + std::string(259 - prefix.size(), 'b'), S_OK},
      {"260 units", prefix + std::string(260 - prefix.size(), 'b'), STRSAFE_E_INSUFFICIENT_BUFFER},
      // U+1F52C takes two UTF-16 units (and four bytes): units count.
      {"257 units and a pair", prefix + std::string(257 - prefix.size(), 'b') + "\xF0\x9F\x94\xAC", S_OK},
      {"258 units and a pair", prefix + std::string(258 - prefix.size(), 'b') + "\xF0\x9F\x94\xAC",
       STRSAFE_E_INSUFFICIENT_BUFFER},
      {"unknown", "", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseModulePath(c.path);
    EXPECT_EQ(UpdateExtractorRegistry(1), c.expected);
    // For a path that is refused, the error must come before any write. The dump is checked right
    // after the first call, and then both server entry points must give the same code,
    // unregistration included.
    if (FAILED(c.expected)) {
      EXPECT_TRUE(shellextest::DumpClassesRoot().empty()) << "the registry is not touched";
      EXPECT_EQ(RegisterShellExServer(m_module), c.expected);
      EXPECT_EQ(UnregisterShellExServer(m_module), c.expected);
    }
    // Accepted paths leave their entries behind, and the next case may expect an empty registry,
    // so the root is cleared here. The names are collected first, so no key is deleted while the
    // listing is still running.
    std::vector<std::string> keys;
    ASSERT_TRUE(reg::ListSubkeys(reg::Root::ClassesRoot, "", keys).ok());
    for (const std::string& key : keys)
      ASSERT_TRUE(reg::DeleteKeyTree(reg::Root::ClassesRoot, key).ok());
  }
}

TEST_F(Registration, FailedRegistrationTakesBackWhatItWrote)
{
  FailingTarget target;
  // By the time InprocServer32 is written, the program identifiers and part of the class key
  // exist, so there is something to take back. failDelete stays empty, which lets the clean-up
  // itself succeed.
  target.failSet = "\\InprocServer32";
  UseModulePath(kModule, &target);
  EXPECT_EQ(RegisterShellExServer(m_module), FailingTarget::kInjected);
  // The shared "CLSID" key is left, as after an ordinary unregistration, and the caller gets the
  // injected error rather than the result of the clean-up.
  EXPECT_EQ(shellextest::DumpClassesRoot(), std::vector<std::string>{"CLSID"});
  EXPECT_FALSE(std::filesystem::exists(m_dataHome / "thumbnailers"));
}

TEST_F(Registration, UnregistrationAnswersTheFirstFailure)
{
  // Registered through the plain context first; the failing target is put in afterwards so that it
  // affects the unregistration alone.
  ASSERT_EQ(RegisterShellExServer(m_module), S_OK);
  FailingTarget target;
  target.failDelete = "\\ProgID";
  UseModulePath(kModule, &target);
  EXPECT_EQ(UnregisterShellExServer(m_module), FailingTarget::kInjected);
  // The run stopped there: the key, its parents and what follows stay, and
  // so do the type library and the desktop files.
  const std::vector<std::string> dump = shellextest::DumpClassesRoot();
  EXPECT_NE(std::find(dump.begin(), dump.end(), "CLSID\\" + kClass + "\\ProgID"), dump.end());
  // The version-independent program identifier is deleted before the class key's children, so its
  // absence shows that the run had begun and was cut short at ProgID, not refused at the start.
  EXPECT_EQ(std::find(dump.begin(), dump.end(), "qixShellEx.Extractor"), dump.end());
  EXPECT_FALSE(shellextest::DumpClassesRoot("TypeLib\\" + kLib).empty());
  EXPECT_TRUE(std::filesystem::exists(m_dataHome / "thumbnailers" / "qixview2.thumbnailer"));
}

TEST_F(Registration, TypeLibraryKeysComeAndGoExactly)
{
  // Another version under the same library identifier must survive both the registration and the
  // unregistration of 1.0.
  ASSERT_TRUE(reg::CreateKey(reg::Root::ClassesRoot, "TypeLib\\" + kLib + "\\2.0").ok());
  ASSERT_EQ(RegisterExtractorTypeLibrary(), S_OK);
  const std::string v = "TypeLib\\" + kLib + "\\1.0";
  const std::string i = "Interface\\" + GuidToRegistryString(IID_IqixExtractor);
  std::vector<std::string> expected = {
      "Interface",       i,
      i + "|=IqixExtractor", "TypeLib",
      "TypeLib\\" + kLib, "TypeLib\\" + kLib + "\\2.0",
      v,                 v + "|=qixShellEx 1.0 Type Library",
      v + "\\0",         v + "\\0\\win32",
      v + "\\0\\win32|=" + kModule, v + "\\FLAGS",
      v + "\\FLAGS|=0",  v + "\\HELPDIR",
      v + "\\HELPDIR|=",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shellextest::DumpClassesRoot(), expected);
  ASSERT_EQ(UnregisterExtractorTypeLibrary(), S_OK);
  // The library key stays as long as version 2.0 is below it.
  EXPECT_EQ(shellextest::DumpClassesRoot(),
            (std::vector<std::string>{"Interface", "TypeLib", "TypeLib\\" + kLib, "TypeLib\\" + kLib + "\\2.0"}));
  // With 2.0 gone, removing 1.0 leaves the library key without children, and this time it is
  // deleted as well. The shared "Interface" and "TypeLib" keys stay in both rounds.
  ASSERT_TRUE(reg::DeleteKeyTree(reg::Root::ClassesRoot, "TypeLib\\" + kLib + "\\2.0").ok());
  ASSERT_EQ(RegisterExtractorTypeLibrary(), S_OK);
  ASSERT_EQ(UnregisterExtractorTypeLibrary(), S_OK);
  EXPECT_EQ(shellextest::DumpClassesRoot(), (std::vector<std::string>{"Interface", "TypeLib"}));
}

TEST_F(Registration, DesktopThumbnailerFilesComeAndGo)
{
  ASSERT_EQ(RegisterShellExServer(m_module), S_OK);
  const auto entry = m_dataHome / "thumbnailers" / "qixview2.thumbnailer";
  const auto package = m_dataHome / "mime" / "packages" / "qixview2.xml";
  ASSERT_TRUE(std::filesystem::exists(entry));
  ASSERT_TRUE(std::filesystem::exists(package));
  const std::string text = ReadFile(entry);
  EXPECT_NE(text.find("[Thumbnailer Entry]\n"), std::string::npos);
  // The program is looked for in the folder of the registered library: kModule lies in
  // /opt/qix/lib, and so does the thumbnailer. The newline before the key name keeps this from
  // matching in the middle of a line.
  EXPECT_NE(text.find("\nTryExec=/opt/qix/lib/qixshellex-thumbnailer\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=/opt/qix/lib/qixshellex-thumbnailer -s %s %i %o\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=image/x-qix-qixi;"), std::string::npos) << text;
  EXPECT_NE(text.find(";application/dicom;"), std::string::npos) << text;
  const std::string xml = ReadFile(package);
  for (const char* extension : kExtensions)
    EXPECT_NE(xml.find(std::string("<glob pattern=\"*") + extension + "\"/>"), std::string::npos) << extension;
  // The MIME cache is built by an external tool, so it is checked just where that tool is
  // installed.
  if (std::system("command -v update-mime-database >/dev/null 2>&1") == 0) {
    EXPECT_TRUE(std::filesystem::exists(m_dataHome / "mime" / "mime.cache")) << "the MIME database was rebuilt";
  }
  EXPECT_FALSE(shellextest::DumpClassesRoot("TypeLib\\" + kLib).empty());
  // The type library adds 9 keys: "Interface" and the interface below it, "TypeLib", the library,
  // "1.0", "0", "win32", "FLAGS" and "HELPDIR".
  EXPECT_EQ(shellextest::CountKeys(shellextest::DumpClassesRoot()), 42u + 9u) << "the script's and the type library's";

  ASSERT_EQ(UnregisterShellExServer(m_module), S_OK);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(package));
  EXPECT_EQ(UnregisterShellExServer(m_module), S_OK) << "files already gone are no error";
}

TEST(DesktopThumbnailer, ExecLineQuotesAwkwardPaths)
{
  struct Case {
    const char* program;
    const char* exec;
  };
  // A space makes the path quoted, while a percent sign is doubled without quotes, since a single
  // one starts a field code. A dollar or a double quote needs quotes and two backslashes in the
  // file: the desktop entry format unescapes the string first and the Exec quoting second, so one
  // backslash would be used up too early.
  const Case cases[] = {
      {"/opt/qix/qixshellex-thumbnailer", "Exec=/opt/qix/qixshellex-thumbnailer -s %s %i %o\n"},
      {"/opt/my qix/qixshellex-thumbnailer", "Exec=\"/opt/my qix/qixshellex-thumbnailer\" -s %s %i %o\n"},
      {"/opt/100%/qixshellex-thumbnailer", "Exec=/opt/100%%/qixshellex-thumbnailer -s %s %i %o\n"},
      {"/opt/a$b\"c/qixshellex-thumbnailer", "Exec=\"/opt/a\\\\$b\\\\\"c/qixshellex-thumbnailer\" -s %s %i %o\n"},
  };
  // "TryExec=" also contains "Exec=", but the expected text runs on through the arguments to the
  // end of the line, so it can match the Exec line alone.
  for (const Case& c : cases)
    EXPECT_NE(DesktopThumbnailerEntry(c.program).find(c.exec), std::string::npos)
        << DesktopThumbnailerEntry(c.program);
}

TEST_F(Registration, DesktopFilesRefuseALibraryPathTheyCannotCarry)
{
  // A line break would split the entry's lines, and a relative path gives no fixed place for the
  // program. Both are refused before the thumbnailers folder is created.
  EXPECT_EQ(InstallDesktopThumbnailer("/opt/a\nb/libqixShellEx.so"), E_INVALIDARG);
  EXPECT_EQ(InstallDesktopThumbnailer("relative/libqixShellEx.so"), E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(m_dataHome / "thumbnailers"));
}

}  // namespace
