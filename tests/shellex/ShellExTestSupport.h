#pragma once
// Helpers of the thumbnail extension's tests: a temporary registry, a dump
// of the classes root, and the record of module events.
#include "platform/com/Com.h"
#include "shellex/qixExtractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace shellextest {

// Every registry root in a fresh folder for the test (also for a loaded
// library, through QIX_CONFIG_DIR), and $XDG_DATA_HOME in a fresh folder.
class TempRegistry : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path m_folder;
  std::filesystem::path m_dataHome;
};

// The classes root as sorted lines: "key" for each key and
// "key|name=text" for each String value (name "" for the default value).
std::vector<std::string> DumpClassesRoot();
// The same, for the lines below the given key only (the key included).
std::vector<std::string> DumpClassesRoot(const std::string& below);

// Number of keys in a dump.
std::size_t CountKeys(const std::vector<std::string>& dump);

// The module events seen since the last call, in order.
std::vector<std::string> TakeModuleEvents();

// The process log's text (the tests log into a folder of their own).
std::string ReadProcessLog();

// An extractor made on the stack, outside the component forms, with its
// members in view. Its reference counting does nothing.
class OpenExtractor final : public qixExtractor {
 public:
  HRESULT QueryInterface(REFIID, void** object) override
  {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  const OLECHAR* Path() const { return m_path; }
  SIZE RequestedSize() const { return m_requestedSize; }
};

}  // namespace shellextest
