#pragma once
// qixvOpening: the one way slides reach a view. Every opening names how it
// came (the command runner's word or line, a second start's hand-over, a
// drop, the browser, the go-to-URL window, a server link or a conference
// link) and where it goes:
//
//   position 0   the active pane when its document is empty, else a new tab
//            -1  a new tab
//            -2  the current tab, from its active pane
//            n   pane n - 1 of the current tab (one document only)
//
// One rule decides whether an opening waits in the view's URL queue, which
// looks at each text first (slide, side-car file, script, link file,
// folder, web link): every text that comes from outside the program (typed,
// handed over, dropped one at a time) is looked at, and so is every server
// address the program hands on to be opened (a browser page that must be
// signed in to first, a served slide's parent). What the program listed or
// built itself (browser entries, the slides of a link, a conference) and
// files the user laid out side by side in the multi-open menu are placed at
// once, as they are (IsQueued). Texts side by side set the tab's layout by
// their number (or the layout code given). The status cell, when given, is
// filled when the document has loaded or failed.
//
// Queued openings may be asked for from any thread; the others on the main
// thread only.
#include "foundation/qixString.h"

#include <cstdint>
#include <utility>
#include <vector>

class qixServeStandardConnection;

enum class qixvOpenWay {
  CommandWord,     // the command runner's "open"
  CommandLine,     // a bare path on the command line
  HandOver,        // a second start handed its paths over
  Drop,            // one file dropped on the window
  DropSeveral,     // several files dropped, placed by the multi-open menu
  Browser,         // a browser entry opened, or dropped on a pane or a drop zone
  BrowserCase,     // the browser's selection opened as one case
  BrowserPage,     // a server page the browser cannot list before a sign-in
  GoToUrl,         // the go-to-URL window
  ServerLink,      // the slides of a server link
  ServedParent,    // the object a served slide belongs to (its "contextid")
  ConferenceLink,  // a conference link joined
};

struct qixvOpenRequest {
  qixvOpenRequest() = default;
  qixvOpenRequest(qixvOpenWay way_, std::vector<qixString> texts_ = {}, std::int32_t position_ = 0,
                  bool sideBySide_ = false, std::int32_t layout_ = 0, std::int32_t* status_ = nullptr)
      : way(way_), texts(std::move(texts_)), position(position_), sideBySide(sideBySide_), layout(layout_),
        status(status_)
  {
  }

  qixvOpenWay way = qixvOpenWay::Browser;
  // One text (path, URL, "|" list or "Mandelbrot"), or several side by side.
  std::vector<qixString> texts;
  std::int32_t position = 0;
  // The texts side by side, pane by pane, the tab laid out for them: the
  // layout code given, or (0) the one for their number.
  bool sideBySide = false;
  std::int32_t layout = 0;
  std::int32_t* status = nullptr;
  // A conference link: its connection and ids.
  qixServeStandardConnection* connection = nullptr;
  qixString conferenceId;
  qixString objectId;
};

class qixvOpening {
 public:
  virtual ~qixvOpening() = default;
  // False when nothing could be placed (an unusable position, nothing
  // given). Errors of a conference link pass on to the caller.
  virtual bool Open(const qixvOpenRequest& request) = 0;

  // Whether the URL queue looks at the way's texts before they are placed
  // (the rule of the file comment).
  static bool IsQueued(qixvOpenWay way)
  {
    switch (way) {
      // From outside the program: a dropped link or script is the same link
      // or script typed on the command line.
      case qixvOpenWay::CommandWord:
      case qixvOpenWay::CommandLine:
      case qixvOpenWay::HandOver:
      case qixvOpenWay::Drop:
      case qixvOpenWay::GoToUrl:
      // Server addresses the program hands on: the queue signs in and asks
      // the server what they name.
      case qixvOpenWay::BrowserPage:
      case qixvOpenWay::ServedParent:
        return true;
      // Entries the browser listed as slides, slides a link named, and the
      // files the user placed side by side (each goes to its pane as it is).
      case qixvOpenWay::DropSeveral:
      case qixvOpenWay::Browser:
      case qixvOpenWay::BrowserCase:
      case qixvOpenWay::ServerLink:
      case qixvOpenWay::ConferenceLink:
        return false;
    }
    return false;
  }

 protected:
  qixvOpening() = default;
  qixvOpening(const qixvOpening&) = default;
  qixvOpening& operator=(const qixvOpening&) = default;
};
