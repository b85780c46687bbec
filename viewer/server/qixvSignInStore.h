#pragma once
// The viewer's keeper of remembered one-time-code tokens: the listener the
// connection registry hands to every current-protocol connection.
//
// Stored in the settings section "signin\otptokens", one value per server
// whose key is the connection's base URL (with query and fragment). The
// value holds one entry per user, entries joined by ",": the user id, the
// user name and the token, each URL-encoded, joined by ":". It is written
// as a confidential value (enciphered by the store). An entry in any other
// form (tokens of older versions, which carry no owner) is kept as it is
// but never offered.
//
// GetOtpToken offers only the token of the user signing in (the name as
// typed, compared without case); OnSignIn replaces the entry of the same
// user id (the whole id, compared without case) or appends one.
//
// Thread-safety: called by the threads that sign in; one lock serialises
// the read-change-write of a server's value.
#include "foundation/qixCriticalSection.h"
#include "viewer/server/qixServeConnection.h"

class qixSettingsManager;

class qixvSignInStore final : public qixServeSignInResponseListener {
 public:
  // The settings may be set later (SetSettings); without them nothing is
  // offered or kept.
  explicit qixvSignInStore(qixSettingsManager* settings = nullptr) : m_settings(settings) {}
  void SetSettings(qixSettingsManager* settings);

  qixString GetOtpToken(qixServeConnection& connection, const qixString& userName) override;
  void OnSignIn(qixServeConnection& connection, const qixServeSignInResult& result) override;

  // The settings key of the connection's server.
  static qixString ServerKey(qixServeConnection& connection);

 private:
  qixSettingsManager* m_settings;
  qixCriticalSection m_lock;
};

// The section of the remembered tokens.
inline constexpr const char* kSignInTokenSection = "signin\\otptokens";
