#pragma once
// qixvAnnotationSizeWindow: the small window ("annosize") that makes an
// annotation of exact physical size - a ruler of a typed length and angle,
// a rectangle of a typed width and height, or a circle of a typed radius -
// and hands it to the pointer tool to be placed, centred under the pointer,
// like a pasted annotation.
//
// The document has one section per shape ("asRuler", "asRectangle",
// "asCircle"), each chosen by an entry of class "annoSizeEntry" whose id is
// one character followed by the section's id; the chosen entry carries
// "annoSizeActive" and its section "annoSizeActiveSection". Lengths are in
// micrometres when their unit select says "microns", else millimetres;
// angles in degrees when "degrees", else radians. Widths turn into pixels
// with the image's x resolution, heights with its y resolution, a ruler's
// length along its angle with both (on square pixels one and the same).
//
// Main thread only; made by the view's window set on first use.
#include "viewer/gui/qixvGuiWindow.h"

#include <map>
#include <memory>

struct qixAnnotationTransform;
class qixvAnnotation;
class qixvImageDocument;
class qixvWindowHost;

class qixvAnnotationSizeWindow final : public qixvGuiWindow {
 public:
  // Not addressable.
  qixvAnnotationSizeWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  qixString GetName() const override { return "annosize"; }
  // Icon "setSquare"; the bindings and the section map; automatic height.
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Shows the window modal, at its stored place, its toolbar button on.
  void Open();

  // The shape of the active section with the image's transform (a
  // rectangle upright at the view angle), not yet moved to the pointer;
  // null without an active section or for another section.
  std::unique_ptr<qixvAnnotation> MakeAnnotation(const qixAnnotationTransform& transform, float viewAngle) const;
  Rocket::Core::Element* GetActiveSection() const { return m_active; }

 private:
  qixvWindowHost* View() const;
  qixvImageDocument* ActiveImageDocument() const;
  float ReadNumber(const char* id) const;
  qixString ReadValue(const char* id) const;
  // Micrometres of the number field by its unit select.
  double Micrometres(const char* number, const char* unit) const;
  void PlaceAnnotation(qixvImageDocument& document, std::unique_ptr<qixvAnnotation> annotation);
  void Close();

  std::map<Rocket::Core::Element*, Rocket::Core::Element*> m_sections;
  Rocket::Core::Element* m_active = nullptr;
};
