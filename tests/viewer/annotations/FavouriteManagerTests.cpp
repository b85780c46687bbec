// The favourites manager: which files it reads and in which order, how a
// favourite is saved (titles, file names, the file's form), removing, and
// the shortcut slots.
#include "FavouriteTestSupport.h"
#include "MouseToolTestSupport.h"

#include "annotations/qixAnnotationState.h"
#include "files/qixFileSystem.h"
#include "foundation/qixException.h"
#include "foundation/qixVersionBlock.h"
#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using favtest::FavouriteFolders;
using favtest::Template;

// Builds a state from the same template text that the tests write to files, so saved and loaded
// favourites start from equal content.
std::unique_ptr<qixAnnotationState> State(const std::string& shape, const std::string& title)
{
  return ParseAnnotationStateText(Template(shape, title), qixAnnotationTransform{});
}

// Lists the titles in the manager's order. A favourite without a title appears as "(none)", which
// keeps it visible in the comparisons.
std::vector<std::string> Titles(const qixvAnnotationFavouritesManager& manager)
{
  std::vector<std::string> titles;
  for (std::size_t p = 0; p < manager.GetCount(); ++p)
    titles.push_back(manager.GetFavourite(p)->GetTitle().value_or("(none)"));
  return titles;
}

// Saves a favourite of the shape under the name.
void Save(qixvAnnotationFavouritesManager& manager, const std::string& name, const std::string& shape = "circle")
{
  // Saving takes two steps: BeginSave puts a pending favourite into the list, and the answer from
  // the input box names and writes it. The state passed here is a temporary that ends with this
  // statement, so the manager can't rely on it afterwards.
  manager.BeginSave(*State(shape, "proposed"));
  manager.OnInputBox(name, true);
}

using FavouriteManagerTest = FavouriteFolders;

TEST_F(FavouriteManagerTest, TheUserFolderLiesBelowXdgDataHome)
{
  const qixFilename expected =
      qixFilename((root / "home" / "data").string())
          .JoinParts({GetShortCompanyName(), GetProductName(), "annotations"});
  EXPECT_EQ(qixvAnnotationFavouritesManager::GetDefaultUserFolder(), expected);
  EXPECT_EQ(qixvAnnotationFavouritesManager::GetDefaultBuiltInFolder(), GetProgramFile("annotations"));
  auto manager = Load();
  EXPECT_EQ(manager->GetCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(UserFolder())) << "created only when a favourite is saved";
  // The folder and its missing parents have to be created by this save, since nothing else in the
  // test makes them.
  Save(*manager, "Tumour");
  EXPECT_TRUE(std::filesystem::exists(UserFolder() / "Tumour.ano"));
}

TEST_F(FavouriteManagerTest, ReadsAnoFilesBuiltInFirstThenByTitle)
{
  Write(builtIn / "b.ano", Template("circle", "Zeta"));
  Write(builtIn / "c.ano", Template("circle", "Tumour"));
  Write(UserFolder() / "u1.ano", Template("circle", "Tumour"));
  Write(UserFolder() / "u2.ANO", Template("freehand", "apple"));
  Write(UserFolder() / "u3.ano", Template("pin", ""));
  Write(UserFolder() / "u4.ano", Template("circle", "Zebra"));
  // Skipped: other extensions, malformed XML, nesting beyond the limit, a
  // file beyond the size limit (its size alone decides), a hidden file.
  Write(UserFolder() / "other.xml", Template("circle", "xml"));
  Write(UserFolder() / "bad.ano", "<qixviewstate><title>bad</title>");
  // The elements are never closed, and their depth of 300 is what takes the file past the nesting
  // limit.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  Write(UserFolder() / "deep.ano", deep);
  Write(UserFolder() / ".hidden.ano", Template("circle", "hidden"));
  Write(UserFolder() / "big.ano", Template("circle", "big"));
  // One byte more than the limit is the smallest size that has to be refused.
  std::filesystem::resize_file(UserFolder() / "big.ano", qixvAnnotationFavouritesManager::kMaxFileBytes + 1);

  auto manager = Load();
  // Built-in titles come first, then the user's, each group sorted on its own. Capitals sort
  // before small letters, so "apple" follows "Zebra", and the untitled one leads its group.
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"Tumour", "Zeta", "(none)", "Tumour", "Zebra", "apple"}));
  std::vector<std::string> names;
  for (std::size_t p = 0; p < manager->GetCount(); ++p) {
    const qixvAnnotationFavourite* favourite = manager->GetFavourite(p);
    // Right after loading, ids equal positions. They drift apart once a favourite is removed.
    EXPECT_EQ(favourite->id, static_cast<std::int32_t>(p));
    EXPECT_EQ(favourite->builtIn, p < 2);
    names.push_back(favourite->baseName);
  }
  // "c" before "b" shows that the title decides and not the file name. The names also tell the two
  // favourites called "Tumour" apart.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "u3", "u1", "u4", "u2"}));
}

TEST_F(FavouriteManagerTest, SavedNamesAreUniqueAndSafe)
{
  const std::string sixty(60, 'x');
  // The single leading byte shifts the two-byte characters to odd offsets. The text has 61 bytes,
  // and the 49 that are kept are the "x" and 24 whole characters.
  const std::string umlauts = "x" + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\xC3\xA4";  // "ä", two bytes each
    return s;
  }();
  // The cases run in order against one manager, and some depend on earlier ones. The second
  // "Tumour" gets its number because the title is taken. "TUMOUR" keeps its title, but its file
  // name equals an existing one apart from case and gets a 0 appended.
  const struct {
    std::string name;
    std::string title;
    std::string file;
  } cases[] = {
      {"Tumour", "Tumour", "Tumour.ano"},
      {"Tumour", "Tumour 2", "Tumour 2.ano"},
      {"a/b:c", "a/b:c", "a b-c.ano"},
      {sixty, sixty, std::string(50, 'x') + ".ano"},
      // Cut at 49 bytes: the fiftieth would split a character.
      {umlauts, umlauts, umlauts.substr(0, 49) + ".ano"},
      // A leading dot would hide the file from the next reading.
      {".hidden", ".hidden", "hidden.ano"},
      // Another title, the same file name (compared without case).
      {"TUMOUR", "TUMOUR", "TUMOUR0.ano"},
  };
  auto manager = Load();
  for (const auto& c : cases) {
    Save(*manager, c.name);
    // A newly saved favourite stands at the end of the list whatever its title. Sorting belongs to
    // loading.
    const qixvAnnotationFavourite& saved = *manager->GetFavourite(manager->GetCount() - 1);
    EXPECT_EQ(saved.GetTitle().value_or(""), c.title) << c.name;
    EXPECT_EQ(saved.baseName + ".ano", c.file) << c.name;
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / c.file)) << c.name;
  }
  // A restart reads them back under the same titles.
  auto again = Load();
  // An equal count shows that no file overwrote another and that none was skipped as hidden.
  EXPECT_EQ(again->GetCount(), std::size(cases));
}

TEST_F(FavouriteManagerTest, TheWrittenFileIsThePrintedStateAndReadsBack)
{
  auto manager = Load();
  auto state = State("circle", "proposed");
  state->SetOwner("u1", "Ann", "", "");
  // The state's own title comes back as the proposal for the input box.
  EXPECT_EQ(manager->BeginSave(*state), "proposed");
  manager->OnInputBox("Ring", true);

  const std::string text = Read(UserFolder() / "Ring.ano");
  qixXmlDocument expected;
  expected.Parse(text, true);
  // Finding the text at position 0 means that the file starts with the root element.
  EXPECT_EQ(text.rfind("<qixviewstate", 0), 0u) << "no declaration, no byte-order mark";
  // Parsing the file and printing it again must give the same bytes, so the manager writes exactly
  // what PrintXmlNode produces.
  EXPECT_EQ(text, std::string(PrintXmlNode(FindXmlElement(&expected, ""))));
  EXPECT_NE(text.find("\n\t<title>Ring</title>"), std::string::npos) << text;
  const qixXmlNode* element = FindXmlElement(&expected, "qixviewstate");
  EXPECT_EQ(GetXmlAttribute(element, "id").GetString(), "0");
  EXPECT_EQ(GetXmlAttribute(element, "owner").GetString(), "u1");

  // Reads the text through the annotation parser as well, since well-formed XML alone doesn't
  // prove that the shape survives.
  auto read = ParseAnnotationStateText(text, qixAnnotationTransform{});
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetTitle(), "Ring");
  ASSERT_NE(read->GetAnnotation(), nullptr);
  EXPECT_EQ(read->GetAnnotation()->GetTypeName(), "circle");
}

TEST_F(FavouriteManagerTest, TheProgramsFavouritesAreInTheWrittenForm)
{
  const std::filesystem::path folder = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "resources" / "annotations";
  qixvAnnotationFavouritesManager manager(qixFilename(folder.string()), qixFilename());
  manager.Load();
  // The complete list in title order. Adding or renaming a favourite in that folder means changing
  // this line too.
  EXPECT_EQ(Titles(manager), (std::vector<std::string>{"Marker", "Outline", "Region of interest"}));
  for (std::size_t p = 0; p < manager.GetCount(); ++p) {
    const qixvAnnotationFavourite& favourite = *manager.GetFavourite(p);
    // The comparison is byte for byte, so a file edited by hand with other indentation fails even
    // if its content is the same.
    EXPECT_EQ(Read(folder / (std::string(favourite.baseName) + ".ano")),
              std::string(PrintXmlNode(favourite.GetElement())))
        << favourite.baseName;
    auto state = ParseAnnotationStateText(PrintXmlNode(favourite.GetElement()), qixAnnotationTransform{});
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->GetAnnotation(), nullptr) << favourite.baseName;
  }
}

TEST_F(FavouriteManagerTest, ARefusedOrEmptyNameRestoresTheList)
{
  Write(UserFolder() / "u1.ano", Template("circle", "Tumour"));
  auto manager = Load();
  const std::vector<std::string> before = Titles(*manager);
  // Two ways to give up: a name that was typed but refused, and an empty name that was accepted.
  for (const auto& [text, accepted] : {std::pair<std::string, bool>{"New", false}, {"", true}}) {
    manager->BeginSave(*State("circle", "proposed"));
    // The pending favourite is already listed before the answer arrives, next to the one that was
    // loaded.
    EXPECT_EQ(manager->GetCount(), 2u);
    manager->OnInputBox(text, accepted);
    EXPECT_EQ(Titles(*manager), before) << text;
  }
  // Counts the entries in the folder. Neither attempt may leave a file beside u1.ano.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(UserFolder()), {}), 1);
  // An answer without a pending favourite changes nothing.
  manager->OnInputBox("Late", true);
  EXPECT_EQ(Titles(*manager), before);
}

TEST_F(FavouriteManagerTest, AFavouriteThatCannotBeWrittenIsReported)
{
  // A file where the user folder should be: the folder cannot be made.
  Write(UserFolder(), "in the way");
  auto manager = Load();
  std::vector<int> reported;
  manager->reportFailure = [&](const qixException& e) { reported.push_back(e.GetErrorCode()); };
  int stored = 0;
  manager->onStored = [&] { ++stored; };

  manager->BeginSave(*State("circle", "proposed"));
  // OnInputBox lets the exception out, while OnInputBoxResult below passes it to reportFailure.
  // That is why two failed saves give a single report.
  EXPECT_THROW(manager->OnInputBox("Ring", true), qixException);
  manager->BeginSave(*State("circle", "proposed"));
  manager->OnInputBoxResult("Disc", true, "ok");
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(stored, 0);
  // Both stay listed for this session, under their new titles, unsaved.
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"Ring", "Disc"}));
  // An empty base name marks a favourite that has no file.
  EXPECT_TRUE(manager->GetFavourite(1)->baseName.empty());
}

TEST_F(FavouriteManagerTest, RemovingDeletesOnlyUserFavourites)
{
  Write(builtIn / "b.ano", Template("circle", "Built"));
  Write(UserFolder() / "u1.ano", Template("circle", "One"));
  Write(UserFolder() / "u2.ANO", Template("circle", "Two"));
  auto manager = Load();
  int stored = 0;
  manager->onStored = [&] { ++stored; };
  // Kept as a reference value. The later checks ask whether the count moved, not by how much.
  const std::int32_t changes = manager->GetChangeCount();

  // In turn: a built-in favourite, a position past the end, no number, trailing text, and a
  // negative number. None may change the list, the files or the change count.
  for (const char* ignored : {"annosubmenu0", "annosubmenu9", "annosubmenu", "annosubmenu1x", "annosubmenu-1"})
    manager->Remove(ignored);
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"Built", "One", "Two"}));
  EXPECT_TRUE(std::filesystem::exists(builtIn / "b.ano"));
  EXPECT_EQ(manager->GetChangeCount(), changes);

  // The number is a position. Once "One" is gone, "Two" moves up to position 1, so the same item
  // id removes "Two" next and later "Three".
  manager->Remove("annosubmenu1");
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"Built", "Two"}));
  EXPECT_FALSE(std::filesystem::exists(UserFolder() / "u1.ano"));
  EXPECT_TRUE(std::filesystem::exists(UserFolder() / "u2.ANO"));
  EXPECT_NE(manager->GetChangeCount(), changes);
  // A single notification so far, so the ignored items above sent none.
  EXPECT_EQ(stored, 1);
  // The file of another extension case goes too; so does a saved one.
  manager->Remove("annosubmenu1");
  EXPECT_FALSE(std::filesystem::exists(UserFolder() / "u2.ANO"));
  Save(*manager, "Three");
  ASSERT_TRUE(std::filesystem::exists(UserFolder() / "Three.ano"));
  manager->Remove("annosubmenu1");
  EXPECT_FALSE(std::filesystem::exists(UserFolder() / "Three.ano"));
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"Built"}));
}

TEST_F(FavouriteManagerTest, ItemIdsNamePositions)
{
  Write(UserFolder() / "u1.ano", Template("circle", "One"));
  Write(UserFolder() / "u2.ano", Template("circle", "Two"));
  auto manager = Load();
  manager->Remove("annosubmenu0");  // ids stay, positions move
  // After the removal, position 0 holds the favourite with id 1 and position 1 no longer exists.
  // Prefixes match without regard to case, and a missing or unreadable number gives -1.
  const struct {
    const char* item;
    std::int32_t id;
  } cases[] = {{"setfaveshortcut0", 1}, {"SETFAVEshortcut0", 1}, {"annosubmenu0", 1},
               {"setfaveshortcut1", -1}, {"setfaveshortcut", -1}, {"annosubmenuz", -1}};
  for (const auto& c : cases) EXPECT_EQ(manager->GetFavouriteId(c.item), c.id) << c.item;

  // The names "c3" and "c6" bind nothing in the slots checked below, while "C1" sets slot 5. The
  // digit in a name is therefore not the slot number.
  manager->SetShortcut("c3", 1);
  manager->SetShortcut("c6", 1);
  manager->SetShortcut("C1", 1);
  EXPECT_EQ(manager->GetShortcut(5), 1);
  for (std::int32_t key : {3, 4, 6, 7, 8}) EXPECT_EQ(manager->GetShortcut(key), -1) << key;
}

// The manager with the view's tools over a document double.
class FavouriteShortcutTest : public tooltest::ViewToolTest, public favtest::FolderSetup {
 protected:
  void SetUp() override
  {
    // The folders must exist before the files are written, and the files before Load reads them.
    StartFolders();
    Write(UserFolder() / "u1.ano", Template("circle", "One"));
    Write(UserFolder() / "u2.ano", Template("circle", "Two"));
    favourites = Load();
    favourites->AttachTools(manager.get());
  }
  void TearDown() override
  {
    // The favourites go first, while their folders and the tool manager they are attached to still
    // exist.
    favourites.reset();
    StopFolders();
  }

  // The title of the copy that follows the pointer, or "" for none.
  std::string Following() const
  {
    qixvState* state = manager->GetCurrentState();
    return state != nullptr ? std::string(state->GetTitle()) : std::string();
  }

  std::unique_ptr<qixvAnnotationFavouritesManager> favourites;
};

TEST_F(FavouriteShortcutTest, ARemovedFavouritesShortcutPlacesNothing)
{
  EXPECT_EQ(qixvAnnotationFavouritesManager::Of(manager.get()), favourites.get());
  // Position 1 holds "Two", so the slot is bound to that favourite's id. The binding is by id and
  // not by position, which matters once the list changes.
  favourites->SetShortcut("c2", favourites->GetFavouriteId("setfaveshortcut1"));
  favourites->ActivateShortcut(4);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolFavouriteId);
  EXPECT_EQ(Following(), "Two");
  manager->SetTool(qixvToolPointerId, nullptr, true);

  favourites->Remove("annosubmenu1");
  EXPECT_EQ(favourites->GetShortcut(4), -1);
  // The next favourite takes neither the removed id nor its binding.
  Save(*favourites, "Three");
  // "Three" takes over position 1 but must not get id 1, or an old reference to "Two" would lead
  // to it.
  EXPECT_NE(favourites->GetFavourite(1)->id, 1);
  // With the slot empty, the pointer tool stays current and no copy appears.
  favourites->ActivateShortcut(4);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_EQ(Following(), "");
}

TEST_F(FavouriteShortcutTest, ActivatingAMenuItemSwitchesTools)
{
  EXPECT_EQ(favourites->Activate("annosubmenu0"), 0);
  EXPECT_EQ(favourites->GetCurrentFavourite(), 0);
  EXPECT_EQ(Following(), "One");
  // Another favourite while the tool is current: its copy replaces the first.
  EXPECT_EQ(favourites->Activate("annosubmenu1"), 1);
  EXPECT_EQ(Following(), "Two");
  // A position that doesn't exist does more than return -1: it also ends the current placement and
  // goes back to the pointer tool.
  EXPECT_EQ(favourites->Activate("annosubmenu5"), -1);
  EXPECT_EQ(favourites->GetCurrentFavourite(), -1);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_EQ(Following(), "");
  // The copies of "One" and "Two" merely followed the pointer. Switching between them must not put
  // either into the document.
  EXPECT_TRUE(document.states.empty());
}

}  // namespace
