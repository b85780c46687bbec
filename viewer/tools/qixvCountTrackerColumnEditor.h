#pragma once
// qixvCountTrackerColumnEditor: the modal window ("counttrackercolumneditor")
// in which the user names a computed column of the count tracker and picks
// its kind and classes. The window set makes it on first use and keeps it;
// each Open fills the whole form again.
//
// Form (ids): name input "columnConfigCountName", kind select
// "columnConfigCountType" ("ratio" or "density"), the six class elements of
// "columnConfigCountNumerator" and of "columnConfigCountRatioDen" (inside
// "columnConfigCountDenominator", beside "columnConfigCountDensityDen",
// "mm²"), and the buttons "columnConfigConfirmBtn" and
// "columnConfigCancelBtn". A class element ("columnConfigCount" and the
// class's icon class) is selected while its "columnCountCheck" marker is
// hidden. The confirm button is "disabled" until the name is not empty and
// a numerator class is chosen.
//
// Result, told to the listener: the name (without "|" and "###", which
// separate the stored columns), the kind text ("ratio" + 12 digits or
// "density" + 6 digits, '1' selected, classes in class order) and the
// index the editor was opened with (0: a new column).
//
// Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

#include <cstdint>

class qixvCountTrackerColumnEditorListener {
 public:
  virtual ~qixvCountTrackerColumnEditorListener() = default;
  virtual void OnColumnEdited(const qixString& caption, const qixString& kind, std::int32_t index) = 0;

 protected:
  qixvCountTrackerColumnEditorListener() = default;
  qixvCountTrackerColumnEditorListener(const qixvCountTrackerColumnEditorListener&) = default;
  qixvCountTrackerColumnEditorListener& operator=(const qixvCountTrackerColumnEditorListener&) = default;
};

class qixvCountTrackerColumnEditor final : public qixvGuiWindow {
 public:
  qixvCountTrackerColumnEditor(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  qixString GetName() const override { return "counttrackercolumneditor"; }
  void BuildContent() override;
  void ProcessEvent(Rocket::Core::Event& event) override;

  // Fills the form from the caption and kind text and shows the window
  // modal. The listener is borrowed until the window closes.
  void Open(qixvCountTrackerColumnEditorListener* listener, const qixString& caption, const qixString& kind,
            std::int32_t index);
  // Sets the confirm button's state; true when the form may be confirmed.
  bool Validate();
  // The kind text the form holds now.
  qixString BuildKind() const;
  void Close();

  // The class elements: 0-5 numerator, 6-11 ratio denominator.
  Rocket::Core::Element* GetClassElement(std::int32_t index) const;
  static bool IsSelected(Rocket::Core::Element* classElement);
  static void SetSelected(Rocket::Core::Element* classElement, bool selected);
  std::int32_t GetEditIndex() const { return m_index; }

 private:
  void ShowDenominator(bool ratio);
  Rocket::Core::Element* Find(const char* id) const;

  qixvCountTrackerColumnEditorListener* m_listener = nullptr;
  std::int32_t m_index = 0;
};
