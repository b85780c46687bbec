#pragma once
// qixvDropTarget: what a top-level window does with things dropped on it.
// The window system reports a drop as DropBegin, the dropped files
// (DropFile, one path each) or text (DropText), then DropComplete with the
// pointer's client position. Nothing is reported while the drag moves over
// the window, so whether the drop is taken is decided at the drop, and the
// view shows no feedback during the drag.
//
// Two kinds of drop are taken:
//  - slide files: every file's extension (any case) must be one of the
//    file-type list (the openable formats of the format registry, in the
//    settings window's order); one file of another type refuses the whole
//    drop;
//  - a JSON object list of slide-server objects, dragged as text:
//      {"type":"objectList","address":A,"session":S,"auth":T,
//       "conference":C,"context":X,"objects":[{"type":"slide","id":7},...]}
//    each "slide" becomes A joined with "serve/view?" + its query (auth,
//    conferenceid, contextid, sessionid, then objectid, values URL-encoded,
//    empty ones left out); the last "collection" becomes the folder the
//    browser shows next, and with a collection the context is left out.
//    Texts over 1 MiB or nested deeper than 64 levels are refused before
//    they are parsed.
// A taken drop points the browser at the collection (or the first item's
// folder) and hands the items to the view at the drop point; nothing is
// copied or moved. Refused drops say nothing.
//
// Main thread only.
#include "foundation/qixGeometry.h"
#include "foundation/qixString.h"
#include "platform/window/Window.h"

#include <cstddef>
#include <vector>

class qixvWindowView;

class qixvDropTarget final {
 public:
  static constexpr std::size_t kMaxTextBytes = 1048576;
  static constexpr int kMaxNesting = 64;

  // Each entry: a description and its extensions (without dots).
  struct FileType {
    qixString description;
    std::vector<qixString> extensions;
  };

  // The view is borrowed. Without a list, the registry's openable formats
  // (read at the first dropped file).
  explicit qixvDropTarget(qixvWindowView& view);
  qixvDropTarget(qixvWindowView& view, std::vector<FileType> fileTypes);

  // The file-type list as the settings window builds it: the maker's slide
  // formats, other vendors' slide formats, then plain pictures.
  static std::vector<FileType> RegistryFileTypes();

  // The Drop* events; false for any other event.
  bool Handle(const platform::window::Event& event);

  void Begin();
  void AddFile(const qixString& path);
  // A piece of dropped text; the pieces of one drop (lines, when the window
  // system splits them) are joined with line feeds and read at Complete.
  void AddText(const qixString& text);
  // The drop at the client point: hands over what it took.
  void Complete(const qixPoint& point);

  // Whether the files and the text read so far are taken.
  bool IsDroppable() const { return !m_refused && (!m_items.empty() || !m_collection.empty()); }
  const std::vector<qixString>& GetItems() const { return m_items; }
  const qixString& GetCollectionUrl() const { return m_collection; }

  // The server URLs of an object list (false when the text is not one:
  // too long, too deep, not JSON, no object root, another "type", no
  // address, or "objects" missing, not an array or empty).
  static bool ParseObjectList(const qixString& text, std::vector<qixString>& slides, qixString& collection);

 private:
  bool Accepts(const qixString& path);
  // Reads the text dropped so far as an object list.
  void TakeText();

  qixvWindowView& m_view;
  std::vector<FileType> m_fileTypes;
  std::vector<qixString> m_items;
  qixString m_collection;
  qixString m_text;
  bool m_hasText = false;
  bool m_refused = false;
  // The registry's list is read at the first dropped file.
  bool m_typesKnown = false;
};
