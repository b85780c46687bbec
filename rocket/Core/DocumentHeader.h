#pragma once
// What the head of an RML document declares, as the parser found it.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

struct DocumentHeader {
  struct InlineStyle {
    String text;   // the content of a <style> element, as written
    int line = 0;  // line of the <style> element in the source
  };

  String source;                         // the document's source URL
  String title;                          // <title>, translated
  StringList rcss_external;              // <link type="text/rcss" href=...>, resolved paths
  std::vector<InlineStyle> rcss_inline;  // <style> blocks in order
};

}  // namespace Rocket::Core
