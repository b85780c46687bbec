#pragma once
// The browser's overview (style 0): wide cards of at least 500 dp, each
// with the check box, the picture, the name and one line per metadata field
// ("value (label)"), the lines shown as the sort menu's column choice says
// (fields it does not know yet are given their default choice there).
// A card is 22 dp per shown line plus 32 dp high, and after every build
// all cards take the height of the tallest. Every metadata call rebuilds a
// card's lines from the fields it is given. Main thread only.
#include "viewer/browser/qixvBrowserDesign.h"

class qixvBrowserDesignOverview final : public qixvBrowserDesign {
 public:
  using qixvBrowserDesign::qixvBrowserDesign;
  int GetKind() const override { return 0; }
  void UpdateColumnVisibility(const qixString& columnKey) override;
  void Layout(Rocket::Core::Element* container, float width) override;
  void AfterBuild(Rocket::Core::Element* container) override;
  void SetEntryMetadata(Rocket::Core::Element* card, const qixString& key,
                        const std::vector<qixMetadataDisplayItem>& fields) override;
  Rocket::Core::Element* CreateEntryElement(Rocket::Core::Element* container, const qixvBrowserGroup& group,
                                            const qixvBrowserEntry& entry) override;
  bool Matches(Rocket::Core::Element* card, const qixString& text) override;

 private:
  // The column choice of the sort menu; a key it does not know is entered
  // as hidden.
  bool LineVisible(const qixString& key);
  void SetCardHeight(Rocket::Core::Element* card, std::int32_t lines);

  qixPodMap<bool> m_localVisibility;  // without a browser (a design alone)
};
