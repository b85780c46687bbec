#pragma once
// What the favourite tests share: a temporary HOME with XDG_DATA_HOME inside
// it (the user's favourites folder lies below), a built-in folder beside it,
// and favourite files written from small templates.
#include "viewer/annotationtools/qixvAnnotationFavourites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace favtest {

// A "qixviewstate" with a circle ("circle"), a closed freehand outline
// ("freehand"), a pin ("pin") or no annotation (""); no title element when
// title is empty.
inline std::string Template(const std::string& shape, const std::string& title, const std::string& angle = "")
{
  std::string annotation;
  if (shape == "circle")
    annotation = "<annotation type='circle' color='#ff0000'><x>10</x><y>20</y><radius>5</radius>"
                 "<measuretype>2</measuretype></annotation>";
  else if (shape == "freehand")
    annotation = "<annotation type='freehand' color='#00ff00'><measuretype>3</measuretype><closed>1</closed>"
                 "<pointlist><point><x>0</x><y>0</y></point><point><x>40</x><y>0</y></point>"
                 "<point><x>40</x><y>10</y></point></pointlist></annotation>";
  else if (shape == "pin")
    annotation = "<annotation type='pin'><x>0</x><y>0</y><icon>pinred</icon></annotation>";
  return "<qixviewstate id='7'>" + (title.empty() ? std::string() : "<title>" + title + "</title>") +
         "<coordformat>pixels</coordformat><scale>1</scale><x>0</x><y>0</y><z>0</z>" +
         (angle.empty() ? std::string() : "<angle>" + angle + "</angle>") + annotation + "</qixviewstate>";
}

// The folders; fixtures call StartFolders and StopFolders.
class FolderSetup {
 protected:
  void StartFolders()
  {
    root = std::filesystem::temp_directory_path() /
           ("qixv-favourites-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    builtIn = root / "program" / "annotations";
    std::filesystem::create_directories(builtIn);
    std::filesystem::create_directories(root / "home");
    Remember("HOME");
    Remember("XDG_DATA_HOME");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
  }

  void StopFolders()
  {
    for (const auto& [name, value] : saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::filesystem::remove_all(root);
  }

  // The user folder as the manager names it from XDG_DATA_HOME.
  std::filesystem::path UserFolder() const
  {
    return std::string(qixvAnnotationFavouritesManager::GetDefaultUserFolder());
  }

  static void Write(const std::filesystem::path& file, const std::string& text)
  {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const std::filesystem::path& file)
  {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A manager over the built-in folder and the user folder, loaded.
  std::unique_ptr<qixvAnnotationFavouritesManager> Load()
  {
    auto manager = std::make_unique<qixvAnnotationFavouritesManager>(
        qixFilename(builtIn.string()), qixvAnnotationFavouritesManager::GetDefaultUserFolder());
    manager->Load();
    return manager;
  }

  std::filesystem::path root;
  std::filesystem::path builtIn;

 private:
  void Remember(const std::string& name)
  {
    const char* value = ::getenv(name.c_str());
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

class FavouriteFolders : public ::testing::Test, public FolderSetup {
 protected:
  void SetUp() override { StartFolders(); }
  void TearDown() override { StopFolders(); }
};

}  // namespace favtest
