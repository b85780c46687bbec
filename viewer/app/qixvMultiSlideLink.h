#pragma once
// qixvMultiSlideLink: the slides one server link names - several object
// ids ("objectid" = "a,b,c") with per-slide view values ("scale" = "1,,4":
// one value for all when it holds no ",", else value i for slide i) and an
// optional pane "layout".
#include "files/qixUrl.h"
#include "foundation/qixMap.h"
#include "foundation/qixVariant.h"

#include <cstdint>
#include <vector>

class qixvMultiSlideLink {
 public:
  qixvMultiSlideLink(const qixUrl& link, const qixString& objectIds);

  // One URL per slide: the link with its other parameters, the slide's
  // "objectid" and its own view values (a query written through
  // BuildQueryString, values encoded).
  std::vector<qixString> BuildUrls() const;

  bool HasLayout() const { return m_hasLayout; }
  std::int32_t GetLayout() const { return m_layout; }
  const std::vector<qixObjectMap<qixVariant>>& GetSlides() const { return m_slides; }

 private:
  qixUrl m_link;
  std::vector<qixObjectMap<qixVariant>> m_slides;
  bool m_hasLayout = false;
  std::int32_t m_layout = 11;
};
