#pragma once
// qixvReviewSettings ("reviewsettings"): the window in which the user sets
// up a guided review of an image document and starts it. It chooses the
// area (the whole slide, a preset from the "reviewareas" resource folder,
// or the annotation the review was opened for), the magnification, the
// overlap of neighbouring fields, the direction, continuous or stepped
// motion and the speed of the transitions; on "start" it builds a
// qixvReviewPath and hands it to the document (qixvReviewHost).
//
// Elements of gui/reviewsettings.rml it uses by id: "start", "cancel",
// "lensslider", "reviewlenstext", "lensicon", "transitionslider",
// "transitiontext", "overlapslider", "overlaptext", "direction_<name>"
// radios, "motion_step", "areapanel" and the "area_<name>" radios it makes
// for the presets ("area_" alone is the whole slide). The three sliders
// are required; the rest may be missing.
//
// Settings in "windows\reviewsettings": "lens" (float, 10), "direction"
// (int, 1), "stepped" (bool), "transitionspeed" (int, 2), "overlap"
// (float, 0.05), "presetarea" (text); every event rewrites all six.
//
// Errors: a preset that is not valid XML or holds no outline fails
// CreateReviewPath with qixViewException 6 ("<name> - invalid XML
// annotation document", "<name> - no suitable annotation found"). When
// that happens on "start" or Return, the window is already hidden; the
// failure goes to the error reporter (the view's message box) and no
// exception leaves the UI library's event handling. Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

#include "foundation/qixMap.h"
#include "foundation/qixPolygon.h"
#include "viewer/documents/qixvReviewPath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class qixAnnotation;
class qixvReviewHost;

class qixvReviewSettings final : public qixvGuiWindow {
 public:
  using ErrorReporter = std::function<void(const qixString& text)>;

  // The magnification of each lens slider index.
  static const std::map<std::int32_t, float>& LensSteps();
  // The label key of each transition slider index.
  static const std::map<std::int32_t, qixString>& TransitionNames();
  // Frames of a transition of the slider index: floor(20 * 1.5^(5 - v))
  // below 5, 0 (no transitions) from 5.
  static std::int32_t TransitionFrames(std::int32_t index);
  // The name of each direction code.
  static const std::map<std::int32_t, qixString>& DirectionNames();

  qixvReviewSettings(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvReviewSettings() override;

  qixString GetName() const override { return "reviewsettings"; }
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Prepares the window for the document (borrowed until the next Open)
  // and the annotation (or null); with startAtOnce hands the path to the
  // document without showing the window, else shows it modally.
  void Open(qixvReviewHost* document, const qixAnnotation* annotation, bool startAtOnce);
  // Hides the window; with start builds the path and hands it over.
  void Close(bool start);
  // The document the window was opened for is going (its tab closed while
  // the window stands): the window hides without handing a path over and
  // forgets the document.
  void DocumentGoing(const qixvReviewHost* document);
  // A new path from the choices and the document's view; null when the
  // area has no point or yields no segment. Throws for a bad preset.
  std::unique_ptr<qixvReviewPath> CreateReviewPath();
  // The area: the annotation's outline, the chosen preset's first outline
  // or the whole slide.
  qixPolygon GetReviewArea();
  // One radio choice under the parent; returns its input.
  Rocket::Core::Element* AddRadioEntry(Rocket::Core::Element* parent, const qixString& group, const qixString& id,
                                       const qixString& value, const qixString& description,
                                       const qixString& label, const qixString& labelClass);

  // Where a failure of a start is reported; without one it is logged.
  void SetErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }
  const qixObjectMap<qixString>& GetAreaPresets() const { return m_areaPresets; }
  qixvReviewHost* GetHost() const { return m_document; }

  // The controls as the window reads them.
  std::int32_t GetCheckedDirection() const;
  bool IsStepped() const;
  qixString GetCheckedPreset() const;
  float GetChosenLens() const;

 private:
  void LoadAreaPresets();
  void LoadSettings();
  void SaveSettings();
  void UpdateLensText();
  void UpdateTransitionText();
  void UpdateOverlapText();
  std::int32_t SliderValue(const char* id) const;
  void SetSliderValue(const char* id, std::int32_t value);
  Rocket::Core::Element* Find(const qixString& id) const;
  void HandOver();
  void Report(const qixString& text);

  qixObjectMap<qixString> m_areaPresets;
  qixvReviewHost* m_document = nullptr;
  const qixAnnotation* m_annotation = nullptr;
  ErrorReporter m_reportError;
};
