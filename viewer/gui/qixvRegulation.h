#pragma once
// The banner in a corner of an image document's pane that tells under
// which medical regulation the open slide may be used: a general notice, a
// research-use-only notice, or a notice that the slide's status is
// unknown, each with a longer explanation as tooltip.
//
// Codes: the server code is the regulation that the slide server reports
// for a server image (empty for any other image); the image code is the
// image's metadata "qixImage"/"MedicalRegulation". The banner is hidden
// for research-use-only material (server code "RUO", or no server code and
// image code "RUO"); otherwise it follows setting 99 ("advanced"
// "showdiagnosticavailability"), changes of which it hears at once. The
// settings 97 and 98 are heard and change nothing.
//
// Elements, built inside the owner's element: "mdArea" > "mdProgress" >
// (".mdProgressIcon", ".ivdProgressText"); gui/widgets.rcss styles them.
//
// Owner: the image document (through qixvDocumentRegulationBanner), which
// builds the banner when it first renders its image and destroys it with
// itself. The area holds a reference of its own until then, so the
// bindings never outlive the elements they sit on. The owner reads
// IsPointerOver: while true the pointer belongs to the banner.
// Main thread only.
#include "foundation/qixSettingsManager.h"
#include "rocket/Core/EventListener.h"
#include "viewer/documents/qixvDocumentOverlays.h"
#include "viewer/gui/qixvEventBinding.h"

class qixImage;

class qixvRegulationMessage final : public Rocket::Core::EventListener,
                                    public qixSettingsChangeListener,
                                    public qixvDocumentRegulationBanner {
 public:
  // What a refresh decides from the two codes and setting 99.
  struct Decision {
    bool hidden = false;
    bool unknown = false;
  };
  static Decision Decide(const qixString& serverCode, const qixString& imageCode, bool showSetting);
  // The server code of a slide-server image, else empty.
  static qixString ServerCode(qixImage* image);
  // The image's "MedicalRegulation" metadata as text; empty when missing.
  static qixString ImageCode(qixImage* image);
  // The text and tooltip keys for a shown banner.
  static qixString TextKey(bool unknown, const qixString& imageCode);
  static qixString TooltipKey(bool unknown, const qixString& imageCode);

  // The settings manager is borrowed and must outlive the banner.
  explicit qixvRegulationMessage(qixSettingsManager& settings);
  ~qixvRegulationMessage() override;
  qixvRegulationMessage(const qixvRegulationMessage&) = delete;
  qixvRegulationMessage& operator=(const qixvRegulationMessage&) = delete;

  // Creates the elements inside the parent, refreshes and binds the events.
  // The image is borrowed until the banner goes. Throws qixViewException 8
  // for a null parent, or for a second build.
  void Build(Rocket::Core::Element* parent, qixImage* image) override;
  // Reads the codes and shows or hides the banner.
  void Refresh();
  // Widgets at the pane's right edge: the banner keeps 75 dp clear of it.
  void SetRightOffset(bool offset) override;

  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}
  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  // Shown with the mouse over it: by the area's "mouseover" and "mouseout",
  // or by the context's hover chain, since a "mouseout" bubbling up from a
  // child also comes when the pointer moves from the child onto the area.
  bool IsPointerOver() const;
  bool IsUnderPointer() const override { return IsPointerOver(); }
  bool IsDisplayed() const { return m_displayed; }
  bool IsHidden() const { return m_hidden; }
  bool IsUnknown() const { return m_unknown; }
  Rocket::Core::Element* GetArea() const { return m_area; }
  Rocket::Core::Element* GetProgress() const { return m_progress; }
  Rocket::Core::Element* GetText() const { return m_text; }

 private:
  void ApplyRightOffset();

  qixSettingsManager& m_settings;
  qixImage* m_image = nullptr;
  qixvEventBindingList m_bindings;
  bool m_mouseOver = false;
  bool m_displayed = false;
  Rocket::Core::Element* m_area = nullptr;
  Rocket::Core::Element* m_progress = nullptr;
  Rocket::Core::Element* m_icon = nullptr;
  Rocket::Core::Element* m_text = nullptr;
  bool m_rightOffset = false;
  bool m_hidden = false;
  bool m_unknown = false;
};
