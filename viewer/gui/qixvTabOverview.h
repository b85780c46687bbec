#pragma once
// qixvTabOverview: all tabs of a window at once ("gui/taboverview.rml"): a
// darkening layer over the window and a grid of sections, one per tab, each
// a live miniature of the tab's panes with the file name of the slide in
// its current pane underneath. A click on a section, or Return on the
// section chosen with Tab, Shift+Tab and the arrows, makes that tab current
// and closes the overview; a click on the free area closes it without
// switching.
//
// Grid: 5 x 3 when the free area is more than 1.25 times wider than high,
// 3 x 5 below 0.75, else 4 x 4; more tabs than cells scroll, with a scroll
// bar whose width the cells leave free. A resize lays the grid out again.
//
// The view owns one overview, opens it from the tab strip's tab-switch
// button and calls DrawPreviews once per frame after the GUI was drawn.
// Miniatures are drawn through the render device's viewport: each pane of
// a tab whose document shows an image gets its rectangle within the
// section, and the miniature drawer paints it (without a drawer the pane
// is cleared to a neutral grey).
//
// The document is loaded at the first Show and kept (it belongs to the
// context). Main thread only.
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"
#include "viewer/gui/qixvEventBinding.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class qixvDocument;
class qixvRenderDevice;
class qixvTab;
class qixvTabStripOwner;
namespace Rocket::Core {
class Context;
class Element;
class ElementDocument;
}  // namespace Rocket::Core

// Draws an image document small into the device's current viewport.
using qixvMiniatureDrawer = std::function<void(qixvDocument& imageDocument, qixvRenderDevice& device)>;

class qixvTabOverview final : public Rocket::Core::EventListener {
 public:
  struct Grid {
    std::int32_t columns = 4;
    std::int32_t rows = 4;
  };
  // The grid for a free area of width x height pixels.
  static Grid ChooseGrid(std::int32_t width, std::int32_t height);

  qixvTabOverview() = default;
  // Removes the bindings and gives up the overview's reference to its
  // document, which stays with its context: destroy the overview before
  // the context.
  ~qixvTabOverview() override;
  qixvTabOverview(const qixvTabOverview&) = delete;
  qixvTabOverview& operator=(const qixvTabOverview&) = delete;

  // Builds the sections for the tabs and shows the overview; the owner is
  // borrowed until the next Show. Nothing when the document cannot be
  // loaded (logged).
  void Show(Rocket::Core::Context* context, const std::vector<qixvTab*>& tabs, qixvTab* current,
            qixvTabStripOwner& owner);
  void Hide();
  // Lays the open overview out for the context's size: grid, section
  // sizes, scrolling and captions, with the chosen section in view. Show
  // does it, and so does a resize of the context while the overview is
  // open.
  void Layout();
  // A tab that closes while the overview is open loses its section (the
  // view calls this for every tab it releases).
  void ForgetTab(qixvTab* tab);
  void DrawPreviews(qixvRenderDevice& device);
  void SetMiniatureDrawer(qixvMiniatureDrawer drawer) { m_drawer = std::move(drawer); }

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  bool IsVisible() const { return m_visible; }
  Rocket::Core::ElementDocument* GetDocument() const { return m_document; }
  Rocket::Core::Element* GetOverviewElement() const { return m_overview; }
  Rocket::Core::Element* GetSection(qixvTab* tab) const;
  // The section with the class "tabSectionActive", or none.
  Rocket::Core::Element* GetActiveSection() const;
  std::uint8_t GetLayerAlpha() const { return m_alpha; }
  const Grid& GetGrid() const { return m_grid; }

 private:
  qixvTab* TabOf(const Rocket::Core::Element* section) const;
  void Choose(qixvTab* tab);
  void Move(bool forward);
  float DpRatio() const;

  Rocket::Core::Context* m_context = nullptr;
  Rocket::Core::ElementDocument* m_document = nullptr;
  Rocket::Core::Element* m_overview = nullptr;
  qixvEventBindingList m_bindings;
  std::map<qixvTab*, Rocket::Core::Element*> m_sections;
  qixvTabStripOwner* m_owner = nullptr;
  bool m_visible = false;
  std::uint8_t m_alpha = 0;
  Grid m_grid;
  qixvMiniatureDrawer m_drawer;
};
