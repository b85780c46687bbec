#pragma once
// The browser's home page (local drives, optionally the network, the
// favourite folders and the recently opened slides, one titled group
// each), the favourites store and the providers of those two groups.
//
// Favourites are kept in the settings section "favourites" under
// "nofavourites" and "favourite%d.path" / "favourite%d.name".
//
// Recent slides are the viewer settings 78 to 87 ("recent"/"0" to "9"),
// each "<path>.|.<title>.|.<thumbnail source>". Reading never changes them:
// an empty key is skipped (the keys after it are still read), a value is
// split keeping its empty parts, a value that is not three parts or has no
// path is skipped, an empty title shows the file's name and an empty
// thumbnail source is the path.
//
// Thread-safety: the store belongs to the browser's main thread; the home
// page provider takes a copy of its items when it is made, so the store may
// change while a home page job runs.
#include "foundation/qixMap.h"
#include "viewer/browser/qixvBrowserProvider.h"

class qixSettingsManager;

using qixvFavouriteItems = qixObjectMap<qixString>;  // folder path -> name, keys without case

class qixvBrowserFavourites final {
 public:
  explicit qixvBrowserFavourites(qixSettingsManager* settings) : m_settings(settings) {}

  // Fills Items from the settings: pairs with an empty name are skipped; a
  // later path equal to an earlier one without case replaces its name.
  void Load();
  // Deletes the section and writes Items in ascending key order.
  void Save() const;

  qixvFavouriteItems Items;

 private:
  qixSettingsManager* m_settings;
};

class qixvFavouritesProvider final : public qixvBrowserProvider {
 public:
  qixvFavouritesProvider(const qixString& userName, qixvFavouriteItems items)
      : qixvBrowserProvider(userName), m_items(std::move(items))
  {
  }
  // One group "favourites" (left out when empty); returns "[BrowseFavourites]".
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;

 private:
  qixvFavouriteItems m_items;
};

class qixvRecentProvider final : public qixvBrowserProvider {
 public:
  qixvRecentProvider(const qixString& userName, qixSettingsManager* settings)
      : qixvBrowserProvider(userName), m_settings(settings)
  {
  }
  // One group "recent" (left out when empty); returns "[BrowseRecent]".
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;

 private:
  qixSettingsManager* m_settings;
};

class qixvHomePageProvider final : public qixvBrowserProvider {
 public:
  qixvHomePageProvider(const qixvBrowserFavourites& favourites, qixSettingsManager* settings, bool showNetwork,
                       const qixString& userName)
      : qixvBrowserProvider(userName), m_favourites(favourites.Items), m_settings(settings),
        m_showNetwork(showNetwork)
  {
  }
  // Drives, network (when shown), favourites (when any), recent; a part
  // that fails is left out. ParentPath "$null$"; returns "[BrowseHome]".
  qixString Browse(const qixString& path, const std::vector<qixString>& fileTypes, bool includeFolders,
                   const std::atomic<bool>* stop) override;

 private:
  qixvFavouriteItems m_favourites;
  qixSettingsManager* m_settings;
  bool m_showNetwork;
};

// The parts of a recent value split at every ".|.", empty parts kept.
std::vector<qixString> SplitRecentValue(const qixString& value);
