#include "viewer/browser/qixvHomePageProviders.h"

#include "foundation/qixFilename.h"
#include "foundation/qixSettingsManager.h"
#include "viewer/browser/qixvLocalProviders.h"

namespace {

constexpr const char* kFavourites = "favourites";
constexpr int kFirstRecentId = 78;
constexpr int kLastRecentId = 87;

}  // namespace

void qixvBrowserFavourites::Load()
{
  Items.clear();
  if (!m_settings)
    return;
  const int count = m_settings->GetSettingByName(kFavourites, "nofavourites", qixVariant(0)).GetInt();
  for (int i = 0; i < count; ++i) {
    const qixString path =
        m_settings->GetSettingByName(kFavourites, FormatString("favourite%d.path", i), qixVariant("")).GetString();
    const qixString name =
        m_settings->GetSettingByName(kFavourites, FormatString("favourite%d.name", i), qixVariant("")).GetString();
    if (!name.empty())
      Items[path] = name;
  }
}

void qixvBrowserFavourites::Save() const
{
  if (!m_settings)
    return;
  m_settings->DeleteSection(kFavourites);
  m_settings->SetSettingByName(kFavourites, "nofavourites", qixVariant(static_cast<int>(Items.size())));
  int i = 0;
  for (const auto& [path, name] : Items) {
    m_settings->SetSettingByName(kFavourites, FormatString("favourite%d.path", i), qixVariant(path));
    m_settings->SetSettingByName(kFavourites, FormatString("favourite%d.name", i), qixVariant(name));
    ++i;
  }
}

qixString qixvFavouritesProvider::Browse(const qixString&, const std::vector<qixString>&, bool,
                                         const std::atomic<bool>*)
{
  qixvBrowserGroups listing;
  qixvBrowserGroup group;
  for (const auto& [path, name] : m_items)
    group.Entries.push_back({name, "folder:" + path, "folder", true, {}});
  AppendNamedGroup(listing, std::move(group), "[BrowseFavourites]", "favourites");
  SetGroups(listing);
  return "[BrowseFavourites]";
}

std::vector<qixString> SplitRecentValue(const qixString& value)
{
  static const qixString kSeparator = ".|.";
  std::vector<qixString> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = value.find(kSeparator, start);
    if (at == qixString::npos) {
      parts.push_back(value.substr(start));
      return parts;
    }
    parts.push_back(value.substr(start, at - start));
    start = at + kSeparator.size();
  }
}

qixString qixvRecentProvider::Browse(const qixString&, const std::vector<qixString>&, bool,
                                     const std::atomic<bool>*)
{
  qixvBrowserGroups listing;
  qixvBrowserGroup group;
  for (int id = kFirstRecentId; m_settings && id <= kLastRecentId; ++id) {
    const qixString value = m_settings->GetSetting(id).GetString();
    if (value.empty())
      continue;
    const std::vector<qixString> parts = SplitRecentValue(value);
    if (parts.size() != 3 || parts[0].empty())
      continue;
    const qixString name = parts[1].empty() ? qixFilename(parts[0]).GetName() : parts[1];
    const qixString source = parts[2].empty() ? parts[0] : parts[2];
    group.Entries.push_back({name, "file:" + parts[0], MakeThumbnailReference(source, GetUserName()), false, {}});
  }
  AppendNamedGroup(listing, std::move(group), "[BrowseRecent]", "recent");
  SetGroups(listing);
  return "[BrowseRecent]";
}

qixString qixvHomePageProvider::Browse(const qixString& path, const std::vector<qixString>& fileTypes,
                                       bool includeFolders, const std::atomic<bool>* stop)
{
  qixvBrowserGroups listing;
  qixvLocalDrivesProvider(qixString()).RunBrowse(listing, path, fileTypes, includeFolders, stop);
  if (m_showNetwork)
    qixvNetworkProvider(qixString()).RunBrowse(listing, path, fileTypes, includeFolders, stop);
  if (!m_favourites.empty())
    qixvFavouritesProvider(GetUserName(), m_favourites).RunBrowse(listing, path, fileTypes, includeFolders, stop);
  qixvRecentProvider(GetUserName(), m_settings).RunBrowse(listing, path, fileTypes, includeFolders, stop);
  SetParentPath(kBrowserNoParent);
  SetGroups(listing);
  return "[BrowseHome]";
}
