#pragma once
// qixvHelp: the help window ("help"), one per view: ten categories, each a
// page of section titles, paragraphs and bullet points whose texts are
// translation keys. Selecting a category - also the current one again -
// empties its pane, scrolls to the top and queues its page; Update then
// appends one item per rendered frame (shown or hidden), followed by the
// spacer that suits it and the next item, so a long page never costs one
// frame much.
//
// Markup: a title is "<span class='helpsectiontitle'>key</span>", a
// paragraph the key alone, a bullet point a "helpbulletcontainer" holding
// "helpbulletpointspacer" (the bullet) and "helpbullettextcontainer" (the
// key). Spacers are empty "div"s of the classes "helptitleparagraphspacer"
// (after a title), "helpparagraphtitlespacer" (before a title),
// "helpparagraphparagraphspacer" (before a paragraph) and "helpbulletspacer"
// (a paragraph before a bullet point); none after the page's last item.
//
// Main thread only.
#include "viewer/gui/qixvCategorisedGuiWindow.h"

#include <cstdint>
#include <deque>
#include <vector>

// One item of a help page.
struct qixvHelpItem {
  enum Kind : std::int32_t { Title = 0, Paragraph = 1, Bullet = 2 };
  Kind kind = Paragraph;
  qixString text;  // a translation key with its brackets
};

// The category ids in the window's order and the page of each (empty for
// an id that is none of them; ids compare with case).
const std::vector<qixString>& HelpCategoryIds();
std::vector<qixvHelpItem> HelpPage(const qixString& category);
// The markup of the item, followed by the spacer for the next item's kind
// (none when there is no next item).
qixString HelpItemMarkup(const qixvHelpItem& item, const qixvHelpItem* next);

class qixvHelp final : public qixvCategorisedGuiWindow {
 public:
  qixvHelp(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvHelp() override;
  qixString GetName() const override { return "help"; }
  // The categories (selecting the first), then the icon "help".
  void BuildContent() override;
  // Queues the page of the category (a known id only).
  void OnCategorySelected(const qixString& name, Rocket::Core::Element* pane, bool paneWasEmpty) override;
  // Consumes nothing.
  bool ProcessCategoryEvent(const qixString& name, Rocket::Core::Event& event) override;
  // The window's fit, then the list and the page area as tall as the
  // content (the window is resizable).
  void FitContent() override;
  // Appends the next queued item to the current pane.
  void Update(qixvRenderDevice& device) override;

  // Starts showing the items: the queue replaced, the pane emptied, the
  // content area scrolled to the top.
  void ShowItems(const std::vector<qixvHelpItem>& items);
  std::size_t GetQueuedItems() const { return m_queue.size(); }
  // True while items wait or the last one appended is not laid out yet:
  // the view lays its documents out before the windows append, so the
  // last item needs one frame more.
  bool NeedsFrames() const { return !m_queue.empty() || m_settleFrames > 0; }

 private:
  std::deque<qixvHelpItem> m_queue;
  int m_settleFrames = 0;
};
