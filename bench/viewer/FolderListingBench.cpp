// Listing a local folder in the slide browser: a generated folder of 5,000
// slide files (empty ".svs" names, so the listing measures the walk, the
// slide discovery and the entry building, not slide reading) and 200
// sub-folders, browsed by the local folder provider, and searched by name
// through the whole tree; beside them `find` over the same tree, the
// system's own walk of the folder.
#include "viewer/browser/qixvBrowserSearchQuery.h"
#include "viewer/browser/qixvLocalProviders.h"

#include "foundation/qixTextCodecs.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kFiles = 5000;
constexpr int kFolders = 200;

// The tree, made once per process in the temporary folder and removed when
// the process ends (by the static's destructor: a handler that asked for the
// tree at exit ran after the static was gone and left every tree behind).
struct TempTree {
  std::filesystem::path folder;
  ~TempTree()
  {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

std::filesystem::path MakeTree()
{
  const auto folder = std::filesystem::temp_directory_path() / ("qix-listing-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (int i = 0; i < kFolders; ++i)
    std::filesystem::create_directories(folder / ("case-" + std::to_string(i)));
  for (int i = 0; i < kFiles; ++i)
    std::ofstream(folder / ("slide-" + std::to_string(i) + ".svs"));
  return folder;
}

const std::filesystem::path& Tree()
{
  static const TempTree tree{MakeTree()};
  return tree.folder;
}

const std::vector<qixString> kTypes{"svs", "qixi", "dcm"};

void BrowseFolder(benchmark::State& state)
{
  const std::string root = Tree().string();
  std::size_t entries = 0;
  for (auto _ : state) {
    qixvLocalFolderProvider provider("");
    provider.SetPath(root);
    qixvBrowserGroups groups;
    provider.RunBrowse(groups, root, kTypes, true, nullptr);
    entries = groups.empty() ? 0 : groups.front().Entries.size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BrowseFolder)->Unit(benchmark::kMillisecond);

void SearchTree(benchmark::State& state)
{
  qixvBrowserSearchQuery query;
  query.IsSearch = true;
  query.Text = "slide-49";
  const qixString path = query.ToPath() + "&in=" + UrlEncode(Tree().string());
  std::size_t hits = 0;
  for (auto _ : state) {
    qixvLocalFolderProvider provider("");
    qixvBrowserGroups groups;
    provider.RunSearch(groups, query, path, kTypes, true, nullptr);
    hits = groups.empty() ? 0 : groups.front().Entries.size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(SearchTree)->Unit(benchmark::kMillisecond);

// The system's walk of the same tree, for scale.
void FindCommand(benchmark::State& state)
{
  const std::string command = "find '" + Tree().string() + "' -maxdepth 1 > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("find failed");
  }
}
BENCHMARK(FindCommand)->Unit(benchmark::kMillisecond);

}  // namespace

