#pragma once
// The program's own URL schemes. A link to a slide served over HTTP may carry
// a custom scheme word ("qix", "rvo", "ktmd") where "http" would stand, and
// the word with "s" appended ("qixs"...) where "https" would. The viewer
// accepts such links wherever it accepts slide paths; the URL type keeps the
// word and uses these functions when it parses, prints and sends a URL.
// Every function is pure and thread-safe; none throws.
#include "foundation/qixString.h"

// The custom scheme words in list order: "qix", "rvo", "ktmd".
extern const char* const CustomUrlSchemes[3];

// True when the text starts, without regard to case, with a custom word
// followed by "://" or "s://", or with "http://" or "https://".
bool IsSupportedUrl(const qixString& text);

// The custom word that a scheme stands for ("QIXS" and "qix" give "qix"), or
// the empty text when it stands for none.
qixString NormaliseUrlScheme(const qixString& scheme);

// When the URL's scheme is a custom one, rewrites it in place to "https" (a
// scheme ending in "s" or "S") or "http" and returns the custom word;
// otherwise leaves the URL alone and returns the empty text.
qixString SplitCustomUrl(qixString& url);

// The scheme to show for a URL that carries the custom word: "http" gives the
// word, "https" the word + "s"; other schemes, or no word, are returned as
// they are.
qixString MapUrlScheme(const qixString& customWord, const qixString& scheme);

// The scheme to use on the wire: with a custom word "https" when the scheme
// ends in "s" (either case), else "http"; without a word the scheme itself.
qixString HttpSchemeFor(const qixString& customWord, const qixString& scheme);
