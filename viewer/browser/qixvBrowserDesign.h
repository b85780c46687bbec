#pragma once
// How the slide browser draws a listing: a design builds one element per
// entry in the browser's "browserlist", pages and filters them, and merges
// the metadata that the thumbnail loader delivers into the entries'
// tooltips. The factory (Create) picks the design: the home design on the
// home page, otherwise by the setting "browser"/"style" (0 overview cards,
// 1 large icons, 2 small icons, 3 details; any other value the home
// design).
//
// Filling: Fill builds the first page (PerPage entries, "windows\browse"/
// "itemsperpage", at least 30; no paging in the home design) at once and
// keeps the rest in Pending; AddPendingEntries, once a frame, builds
// PerUpdate more ("itemsperupdate" limited to 1..5, doubled for the icon
// designs), hidden when they are not on the current page. Changing page or
// filter only sets "display" on built elements.
//
// Entry markup: "div" id = the entry's Path, classes "bdentry <design
// class> bdfolder|clonable"; in it the check box ("input" type checkbox,
// id "bdcheckbox", class "bdcheckbox browserCheckbox", disabled for
// folders), the picture (a "div" of the icon's class for folders, an "img"
// of MakeThumbnailSource for slides; class ending in " bdicon") and the
// escaped name ("div", class "bdtext").
//
// Outside text (names, metadata labels and values) is escaped before it
// becomes markup. Main thread only.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"
#include "image/qixMetadataFormat.h"
#include "rocket/Core/EventListener.h"
#include "viewer/browser/qixvBrowserProvider.h"
#include "viewer/gui/qixvEventBinding.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core
class qixSettingsManager;
class qixvBrowser;

using qixvMetadataResults = qixObjectMap<std::vector<qixMetadataDisplayItem>>;

struct qixvBrowserDesignSlot {
  qixString Path;
  Rocket::Core::Element* Element = nullptr;
  bool Visible = true;
};

// The first field of the entry whose column key equals the text, or null.
const qixMetadataDisplayItem* FindEntryMetadata(const qixvBrowserEntry& entry, const qixString& columnKey);

class qixvBrowserDesign : public Rocket::Core::EventListener {
 public:
  // The browser may be null (tests of a design alone); settings borrowed.
  qixvBrowserDesign(qixvBrowser* browser, const qixString& thumbnailType, qixSettingsManager* settings);
  ~qixvBrowserDesign() override;
  qixvBrowserDesign(const qixvBrowserDesign&) = delete;
  qixvBrowserDesign& operator=(const qixvBrowserDesign&) = delete;

  // The design for the browser's location and settings.
  static std::unique_ptr<qixvBrowserDesign> Create(qixvBrowser* browser, qixSettingsManager* settings);

  // The paging arrows.
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  // 1 large icons, 2 small icons, 4 home.
  virtual int GetKind() const = 0;
  virtual bool UsesPaging() const { return true; }
  // Sizes the entries to the container (width: the document's client width).
  virtual void Layout(Rocket::Core::Element* /*container*/, float /*width*/) {}
  // Results: thumbnail key source ("path|user") -> fields.
  virtual void OnMetadata(const qixvMetadataResults& results);
  // The text, lower-cased; whether anything matched.
  virtual bool Filter(const qixString& text);
  virtual void GoToPage(std::int32_t page);
  virtual void UpdatePagination(bool measure);
  virtual void Begin(Rocket::Core::Element* /*container*/, bool /*newRequest*/) {}
  virtual void AfterBuild(Rocket::Core::Element* /*container*/) {}
  // The element of "file:" + path, else of "folder:" + path, in Container.
  virtual Rocket::Core::Element* FindEntryElement(const qixString& path);
  virtual void SetEntryMetadata(Rocket::Core::Element* /*element*/, const qixString& /*key*/,
                                const std::vector<qixMetadataDisplayItem>& /*fields*/)
  {
  }
  virtual Rocket::Core::Element* CreateEntryElement(Rocket::Core::Element* container, const qixvBrowserGroup& group,
                                                    const qixvBrowserEntry& entry) = 0;
  virtual bool Matches(Rocket::Core::Element* element, const qixString& text) = 0;
  // The column choice of the sort menu changed (empty key: every key).
  virtual void UpdateColumnVisibility(const qixString& /*columnKey*/) {}
  // The sort state of designs that show it (the details design): whether
  // the user chose another since the last call, which, and showing one.
  virtual bool SortChanged() { return false; }
  virtual qixString GetSort(bool& ascending) const
  {
    ascending = true;
    return {};
  }
  virtual void SetSort(const qixString& /*column*/, bool /*ascending*/) {}

  void Fill(Rocket::Core::Element* container, const qixvBrowserGroups& groups, bool newRequest);
  void AddPendingEntries();
  void ResetPagination(std::uint64_t total, bool keepPage);
  // "thumbnail://" references get the type, format, size, home flag and
  // browser digit at characters 12 to 18; icon names pass unchanged.
  qixString MakeThumbnailSource(const qixString& image) const;
  // Tooltip "<b>label: </b>value" joined by "<br />" on the element and
  // everything below it; values of 100 or more UTF-16 units are cut to 98
  // and "…". The background colour (-5000) is left out.
  static void SetEntryTooltip(Rocket::Core::Element* element, const std::vector<qixMetadataDisplayItem>& fields);
  static void SetEntryTooltip(Rocket::Core::Element* element, const std::map<std::int32_t, qixMetadataDisplayItem>& fields);
  // "background-color" and a readable text colour ("#d0d0d0" on dark,
  // "#404040" on light) from a 0x00BBGGRR value.
  static void ApplyBackgroundColour(Rocket::Core::Element* element, const qixVariant& value);

  const qixString& GetThumbnailType() const { return m_thumbnailType; }
  const std::vector<qixMetadataDisplayItem>& GetKnownFields() const { return m_knownFields; }
  const std::vector<qixvBrowserDesignSlot>& GetSlots() const { return m_slots; }
  const std::vector<std::uint64_t>& GetShown() const { return m_shown; }
  const qixvBrowserGroups& GetPending() const { return m_pending; }
  std::int32_t GetPage() const { return m_page; }
  std::int32_t GetPerPage() const { return m_perPage; }
  std::int32_t GetPerUpdate() const { return m_perUpdate; }
  std::uint64_t GetTotal() const { return m_total; }
  Rocket::Core::Element* GetContainer() const { return m_container; }
  Rocket::Core::Element* GetPagingBar() const { return m_pagingBar; }
  Rocket::Core::Element* GetPageLabel() const { return m_pageLabel; }

 protected:
  // The shared entry markup; the entry class is "bdentryicon128" etc.
  Rocket::Core::Element* BuildEntry(Rocket::Core::Element* parent, const qixvBrowserEntry& entry,
                                    const qixString& entryClass, const qixString& textClass = "bdtext");
  // Brings the key's store up to date; true when a field was inserted or
  // replaced. The background colour colours the element instead.
  static bool MergeFields(std::map<std::int32_t, qixMetadataDisplayItem>& store, Rocket::Core::Element* element,
                          const std::vector<qixMetadataDisplayItem>& fields);
  qixvBrowser* GetBrowser() const { return m_browser; }
  float DpToPixels(float dp) const;

 private:
  Rocket::Core::Element* m_container = nullptr;
  std::int32_t m_thumbnailSize = 256;
  std::int32_t m_thumbnailFormat = 50;
  qixString m_thumbnailType;
  char m_thumbnailTypeChar;
  qixvBrowser* m_browser;
  qixSettingsManager* m_settings;
  std::vector<qixMetadataDisplayItem> m_knownFields;
  std::vector<qixvBrowserDesignSlot> m_slots;
  std::uint64_t m_builtCount = 0;
  qixvBrowserGroups m_pending;
  std::vector<std::uint64_t> m_shown;
  qixvEventBindingList m_bindings;
  std::int32_t m_page = 0;
  std::int32_t m_perPage = 60;
  std::int32_t m_perUpdate = 10;
  std::uint64_t m_total = 0;
  Rocket::Core::Element* m_pagingBar = nullptr;
  Rocket::Core::Element* m_pageLabel = nullptr;
  float m_pageLabelWidth = 0;
  qixString m_filterText;
};

// The home page: "localdrives" and "network" in the left column as small
// icons, every other group in the right column as large icons; groups of
// the same Id share one box. No paging.
class qixvBrowserDesignFavourites final : public qixvBrowserDesign {
 public:
  using qixvBrowserDesign::qixvBrowserDesign;
  int GetKind() const override { return 4; }
  void Layout(Rocket::Core::Element* container, float width) override;
  void Begin(Rocket::Core::Element*, bool) override { m_columnB = nullptr; }
  void AfterBuild(Rocket::Core::Element* container) override;
  void SetEntryMetadata(Rocket::Core::Element* element, const qixString& key,
                        const std::vector<qixMetadataDisplayItem>& fields) override;
  Rocket::Core::Element* CreateEntryElement(Rocket::Core::Element* container, const qixvBrowserGroup& group,
                                            const qixvBrowserEntry& entry) override;
  bool Matches(Rocket::Core::Element* element, const qixString& text) override;

 private:
  Rocket::Core::Element* m_columnB = nullptr;
  std::map<qixString, std::map<std::int32_t, qixMetadataDisplayItem>, SSLNCA> m_entryMetadata;
};

// Tiles of at least 136 dp (large, image centred) or 208 dp (small) across
// the list's width.
class qixvBrowserDesignIcons : public qixvBrowserDesign {
 public:
  qixvBrowserDesignIcons(qixvBrowser* browser, const qixString& thumbnailType, qixSettingsManager* settings, bool large)
      : qixvBrowserDesign(browser, thumbnailType, settings), m_large(large)
  {
  }
  int GetKind() const override { return m_large ? 1 : 2; }
  void Layout(Rocket::Core::Element* container, float width) override;
  void Begin(Rocket::Core::Element*, bool) override { m_entryMetadata.clear(); }
  void SetEntryMetadata(Rocket::Core::Element* element, const qixString& key,
                        const std::vector<qixMetadataDisplayItem>& fields) override;
  Rocket::Core::Element* CreateEntryElement(Rocket::Core::Element* container, const qixvBrowserGroup& group,
                                            const qixvBrowserEntry& entry) override;
  bool Matches(Rocket::Core::Element* element, const qixString& text) override;

 private:
  bool m_large;
  std::map<qixString, std::map<std::int32_t, qixMetadataDisplayItem>, SSLNCA> m_entryMetadata;
};

class qixvBrowserDesignIcons128 final : public qixvBrowserDesignIcons {
 public:
  qixvBrowserDesignIcons128(qixvBrowser* browser, const qixString& thumbnailType, qixSettingsManager* settings)
      : qixvBrowserDesignIcons(browser, thumbnailType, settings, true)
  {
  }
};

class qixvBrowserDesignIcons32 final : public qixvBrowserDesignIcons {
 public:
  qixvBrowserDesignIcons32(qixvBrowser* browser, const qixString& thumbnailType, qixSettingsManager* settings)
      : qixvBrowserDesignIcons(browser, thumbnailType, settings, false)
  {
  }
};
