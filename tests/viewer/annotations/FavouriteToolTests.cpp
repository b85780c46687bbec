// The favourite tool over a document double: the copy that follows the
// pointer, placing, dropping and the sticky repeat.
#include "FavouriteTestSupport.h"
#include "MouseToolTestSupport.h"

#include "viewer/annotationtools/qixvToolAnnotationFavourite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using favtest::Template;

// Drives the favourite tool through the tool manager and checks the copy that follows the pointer
// and what reaches the document double. SetUp writes two built-in favourites, Disc at position 0
// and Outline at position 1, loads them and attaches their manager to the tool manager. Choose
// then starts the tool with a favourite's own document, and Send moves the pointer or clicks. A
// copy is the tool manager's current state until a click adds it to the document's states or the
// tool drops it; the last test calls MakeCopy directly.
class FavouriteToolTest : public tooltest::ViewToolTest, public favtest::FolderSetup {
 protected:
  void SetUp() override
  {
    StartFolders();
    Write(builtIn / "disc.ano", Template("circle", "Disc"));
    Write(builtIn / "outline.ano", Template("freehand", "Outline"));
    favourites = Load();
    favourites->AttachTools(manager.get());
    Send({1, 300, 200});  // the pointer rests over the document
  }
  void TearDown() override
  {
    // The favourites go while their folders and the changed environment are still there;
    // StopFolders then deletes the folders and restores the variables.
    favourites.reset();
    StopFolders();
  }

  // Switches to the favourite tool as a menu does.
  void Choose(std::size_t position, bool sticky)
  {
    // The position must exist, as the result is not checked for null. The tool is given a pointer
    // into this favourite, so the favourites have to outlive its use.
    const qixvAnnotationFavourite& favourite = *favourites->GetFavourite(position);
    manager->SetTool(qixvToolFavouriteId,
                     new qixvToolAnnoationFavouriteConstructParams(&favourite.document, "", favourite.id), sticky);
  }
  std::string Following() const
  {
    // The result is also empty for a copy without a title, so the favourites used here have
    // titles.
    qixvState* state = manager->GetCurrentState();
    return state != nullptr ? std::string(state->GetTitle()) : std::string();
  }
  qixvToolAnnotationFavourite& Tool() const
  {
    return *static_cast<qixvToolAnnotationFavourite*>(manager->GetTool(qixvToolFavouriteId));
  }

  std::unique_ptr<qixvAnnotationFavouritesManager> favourites;
};

TEST_F(FavouriteToolTest, ASecondActivationLeavesOneCopyFollowing)
{
  Choose(0, false);
  qixvState* first = manager->GetCurrentState();
  ASSERT_NE(first, nullptr);
  tooltest::CountingWatcher watcher;
  first->AddWatcher(&watcher);
  EXPECT_TRUE(manager->MovesWithPointer());
  EXPECT_TRUE(settings.GetSetting(72).GetBool()) << "annotations are shown";
  EXPECT_EQ(Tool().name, "tfaveannotationannoCircleW-0");

  Choose(1, false);
  EXPECT_EQ(watcher.told, 1) << "the first copy is deleted";
  EXPECT_EQ(Following(), "Outline");
  EXPECT_TRUE(document.states.empty());
  // The copy sits under the pointer, as a new annotation.
  const qixPointF centre = manager->GetCurrentState()->GetAnnotation()->GetCentre();
  // The pointer last moved to (300, 200) in SetUp; choosing the tool puts the copy there without a
  // further move.
  EXPECT_NEAR(centre.x, 300.0f, 0.5f);
  EXPECT_NEAR(centre.y, 200.0f, 0.5f);
  EXPECT_TRUE(manager->GetCurrentState()->GetIdentifier().empty());
}

TEST_F(FavouriteToolTest, ARightClickDropsTheCopy)
{
  Choose(0, true);
  // The tool was chosen as sticky, yet the right button ends it.
  Send({4, 300, 200, 1});
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_EQ(manager->GetCurrentState(), nullptr);
  EXPECT_TRUE(document.states.empty());
}

TEST_F(FavouriteToolTest, StickyClicksPlaceOneCopyEach)
{
  Choose(0, true);
  const qixPointF points[] = {{100, 100}, {250, 120}, {400, 330}};
  for (const qixPointF& p : points) {
    Send({1, p.x, p.y});
    Send({4, p.x, p.y});
  }
  ASSERT_EQ(document.states.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const qixPointF centre = document.states[i]->GetAnnotation()->GetCentre();
    EXPECT_NEAR(centre.x, points[i].x, 0.5f) << i;
    EXPECT_NEAR(centre.y, points[i].y, 0.5f) << i;
    EXPECT_TRUE(document.added[i].detailsFlag);
    EXPECT_FALSE(document.added[i].offerDetails);
  }
  EXPECT_EQ(Following(), "Disc") << "the next copy follows";
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolFavouriteId);

  // Not sticky: one copy, then the pointer tool.
  Choose(1, false);
  Send({4, 50, 50});
  // Three sticky copies and this one; the "Disc" copy still following when the tool was chosen
  // again is not stored.
  EXPECT_EQ(document.states.size(), 4u);
  EXPECT_EQ(manager->GetCurrentToolId(), qixvToolPointerId);
  EXPECT_EQ(Following(), "");
}

TEST_F(FavouriteToolTest, AToolbarButtonNamesTheFavouriteById)
{
  const std::int32_t id = favourites->GetFavourite(1)->id;
  // Without a document the favourite has to be found by its id, here that of Outline.
  manager->SetTool(qixvToolFavouriteId,
                   new qixvToolAnnoationFavouriteConstructParams(nullptr, "tfaveannotationx-1", id), true);
  EXPECT_EQ(Tool().name, "tfaveannotationx-1");
  EXPECT_EQ(Following(), "Outline");

  // A favourite the manager no longer has: nothing follows, nothing placed.
  manager->SetTool(qixvToolPointerId, nullptr, true);
  manager->SetTool(qixvToolFavouriteId, new qixvToolAnnoationFavouriteConstructParams(nullptr, "b", 99), true);
  EXPECT_EQ(Following(), "");
  Send({4, 10, 10});
  EXPECT_TRUE(document.states.empty());
}

TEST_F(FavouriteToolTest, TheCopyTurnsWithTheView)
{
  // The same outline saved at 90 and at 0 degrees, placed in a view turned
  // by 90: the second is turned by a quarter.
  qixXmlDocument xml;
  xml.Parse(Template("freehand", "Line", "90"), true);
  auto same = qixvToolAnnotationFavourite::MakeCopy(FindXmlElement(&xml, ""), {}, 90.0f, std::nullopt);
  xml.Parse(Template("freehand", "Line"), true);
  // The first copy is read after xml has been parsed again, so a copy must not depend on the
  // document it was made from.
  auto turned = qixvToolAnnotationFavourite::MakeCopy(FindXmlElement(&xml, ""), {}, 90.0f, std::nullopt);
  ASSERT_TRUE(same && turned);
  const qixRect a = same->GetAnnotation()->GetBoundingRect();
  const qixRect b = turned->GetAnnotation()->GetBoundingRect();
  const auto width = [](const qixRect& r) { return r.right - r.left; };
  const auto height = [](const qixRect& r) { return r.bottom - r.top; };
  // The template outline spans 40 by 10, so the unturned copy passes with 40 > 3 * 10, while the
  // turned one is about 10 wide and 40 high.
  EXPECT_GT(width(a), 3 * height(a));
  EXPECT_NEAR(width(b), height(a), 1);
  EXPECT_NEAR(height(b), width(a), 1);
}

}  // namespace
