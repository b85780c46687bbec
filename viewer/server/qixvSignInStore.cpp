/*
 * Remembers one-time-code tokens per server in the settings and finds the one that belongs to a
 * user name. Each call reads the server's whole text value and parses it into a list of entries; a
 * sign-in that brought a token changes the list, joins it again and writes it back. Both paths
 * hold the same lock from the read on, so that one thread's write cannot drop an entry another has
 * just added.
 */
#include "viewer/server/qixvSignInStore.h"

#include "files/qixInternetConnection.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"

#include <vector>

namespace {

struct TokenEntry {
  qixString userId;
  qixString userName;
  qixString token;
  qixString raw;  // an entry in another form, kept as written
};

// Splits before decoding, so that a separator encoded inside a name does not cut it. "7:ann:abc"
// gives an entry with three fields; "abc" alone, or ":ann:abc" with its empty id, goes into raw.
std::vector<TokenEntry> ParseEntries(const qixString& text)
{
  std::vector<TokenEntry> entries;
  for (const qixString& piece : qixString::Split(text, ",", false)) {
    if (piece.empty())
      continue;
    const std::vector<qixString> parts = qixString::Split(piece, ":", true);
    if (parts.size() == 3 && !parts[0].empty())
      entries.push_back({UrlDecode(parts[0]), UrlDecode(parts[1]), UrlDecode(parts[2]), qixString()});
    else
      entries.push_back({qixString(), qixString(), qixString(), piece});
  }
  return entries;
}

qixString JoinEntries(const std::vector<TokenEntry>& entries)
{
  qixString text;
  for (const TokenEntry& entry : entries) {
    if (!text.empty())
      text += ",";
    // An empty raw marks a parsed entry, since ParseEntries skips empty pieces and so never stores
    // an empty raw.
    if (entry.raw.empty())
      text += UrlEncode(entry.userId) + ":" + UrlEncode(entry.userName) + ":" + UrlEncode(entry.token);
    else
      text += entry.raw;
  }
  return text;
}

}  // namespace

void qixvSignInStore::SetSettings(qixSettingsManager* settings)
{
  qixScopedLock lock(m_lock);
  m_settings = settings;
}

qixString qixvSignInStore::ServerKey(qixServeConnection& connection)
{
  return connection.GetInternetConnection().GetUrl().GetUrl(true, true);
}

qixString qixvSignInStore::GetOtpToken(qixServeConnection& connection, const qixString& userName)
{
  qixScopedLock lock(m_lock);
  if (!m_settings || userName.empty())
    return qixString();
  const qixString text =
      m_settings->GetSettingByName(kSignInTokenSection, ServerKey(connection), qixVariant("")).GetString();
  for (const TokenEntry& entry : ParseEntries(text))
    if (entry.raw.empty() && EqualsNoCase(entry.userName, userName))
      return entry.token;
  return qixString();
}

void qixvSignInStore::OnSignIn(qixServeConnection& connection, const qixServeSignInResult& result)
{
  qixScopedLock lock(m_lock);
  if (!m_settings || result.otpToken.empty() || result.userId.empty())
    return;
  const qixString key = ServerKey(connection);
  std::vector<TokenEntry> entries =
      ParseEntries(m_settings->GetSettingByName(kSignInTokenSection, key, qixVariant("")).GetString());
  const TokenEntry fresh{result.userId, connection.GetUserName(), result.otpToken, qixString()};
  bool replaced = false;
  for (TokenEntry& entry : entries) {
    // The match is by id while GetOtpToken looks up by name, so a user who signs in under a new
    // name has the old entry rewritten and gets no second one.
    if (entry.raw.empty() && EqualsNoCase(entry.userId, result.userId)) {
      entry = fresh;
      replaced = true;
    }
  }
  if (!replaced)
    entries.push_back(fresh);
  m_settings->SetSettingByName(kSignInTokenSection, key, qixVariant(JoinEntries(entries)),
                               qixSettingsSecret | qixSettingsDirect);
}
