#pragma once
// A search of the slide browser and the location text that carries it:
//
//   "search?for=" Text "&like=" L "&and=" A [ "&metadata=" Metadata ] "&in=" Location
//
// L and A are "1" or "0". The "&metadata=" part is left out only when
// Metadata is exactly "everywhere". Text, Metadata and the location are
// URL-encoded (UrlEncode), so words holding "&", "#", "=" or "%" come back
// as typed. A location taken from an earlier search path is kept as
// written there (already encoded once).
//
// Reading: the parameters are the text after the first "?", up to a "#";
// split at "&", parts without "=" dropped, names compared without case, a
// later name replacing an earlier one, values trimmed. Missing parameters
// read as: Text and Metadata empty, Like and And false, location empty. A
// location whose escapes do not decode ("%" without two hexadecimal digits)
// reads as empty. Reading never fails.
//
// A plain value; the functions keep no state and may run on any thread.
#include "foundation/qixString.h"

struct qixvBrowserSearchQuery {
  bool IsSearch = false;  // read from a search path
  qixString Text;         // "for": the words as typed
  bool Like = true;       // "like"
  bool And = true;        // "and"
  qixString Metadata;     // "metadata": the scope; empty or "everywhere": anywhere

  // The search path up to, not including, "&in=".
  qixString ToPath() const;
};

// Fills the query from a search path (IsSearch := true) and returns the
// location of its "in" parameter, URL-decoded.
qixString ParseSearchPath(qixvBrowserSearchQuery& query, const qixString& path);

// The URL-decoded "in" location of a search path.
qixString GetSearchLocation(const qixString& path);

// True when the first seven characters are "search?" without case.
bool IsSearchPath(const qixString& path);
