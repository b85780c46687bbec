#pragma once
// The lens widget: the view's magnification as an objective value ("20x")
// or, for a slide without one, a zoom percentage ("50%"), a coloured band
// by magnification range (the colour ring of a microscope objective), and
// a menu of objective or zoom steps that zooms the view there.
//
// qixvLensWidgetBase holds the lens logic without any widget: the main
// toolbar's lens button, the digit keys and the export window use it too.
// Its menu list (MakeLensMenuItems) and the digit keys' list
// (GetLensMagnifications) need no instance at all.
//
// Magnification m = L / s: L the slide's objective (the navigator's lens
// magnification, 0 when unknown), s the view scale (image pixels per view
// pixel). Main thread only.
#include "foundation/qixLanguageManager.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvWidget.h"

#include <vector>

class qixvLensWidgetBase {
 public:
  // The overview entry's caption is the language's "Overview" (the key
  // itself without languages).
  explicit qixvLensWidgetBase(const qixLanguageManager* languages);

  // Text, text class and band class (band may be null); nothing without a
  // navigator, and nothing written while m and s are unchanged.
  void UpdateLensText(Rocket::Core::Element* text, Rocket::Core::Element* band, const qixvNavigator* navigator);
  std::vector<qixvMenuItem> GetLensMenuItems() const { return MakeLensMenuItems(m_overviewCaption); }
  // Ticks and visibility of the entries for the slide and the stored scale.
  void UpdateLensMenu(qixvMenu& menu, const qixvNavigator* navigator) const;
  // Marks the history entry and zooms over 30 frames to the entry's
  // magnification (the overview and unknown ids: the whole slide).
  static void ZoomToLensItem(const qixString& id, qixvNavigator* navigator);

  // The 22 entries: "lensoverview", the twelve objective steps, the nine
  // percentages.
  static std::vector<qixvMenuItem> MakeLensMenuItems(const qixString& overviewCaption);
  // The entry's factor; 0 for the overview and unknown ids.
  static float GetLensFactor(const qixString& id);
  // The magnifications of the digit keys 1 to 9 for a slide of objective
  // L: the objective steps (63x slides: 63, 126, 252 in place of 80, 160,
  // 320), or for L = 0 the zoom factors 1/32 to 8.
  static std::vector<float> GetLensMagnifications(float lens);
  // "20x", "12.5x", or for L = 0 the percentage ("50%").
  static qixString LensText(float lens, float scale);
  // The band class of a magnification ("lensbandhidden" for 0).
  static const char* BandClass(float magnification);

  float GetCurrentMagnification() const { return m_magnification; }
  float GetCurrentScale() const { return m_scale; }

 private:
  float m_magnification = -1.0f;
  float m_scale = -1.0f;
  qixString m_overviewCaption;
};

class qixvLensWidget final : public qixvWidget, public qixvLensWidgetBase {
 public:
  static constexpr int kSetting = 54;

  qixvLensWidget(qixSettingsManager* settings, const qixLanguageManager* languages, qixvNavigator& navigator);

  void ProcessEvent(Rocket::Core::Event& event) override;
  qixSize GetSize() const override { return {70, 34}; }
  void Update() override;
  qixString GetName() const override { return "Lens"; }
  bool IsAvailable() override { return ReadBool(kSetting, true); }
  int GetSettingId() const override { return kSetting; }
  void Build() override;
  std::vector<qixvMenuItem> GetMenuItems() override { return GetLensMenuItems(); }
  void PrepareMenu(qixvWidgetMenu& menu) override { UpdateLensMenu(menu, &m_navigator); }
  void Hide(const qixString& itemId) override;

  Rocket::Core::Element* GetText() const { return m_text; }
  Rocket::Core::Element* GetBand() const { return m_band; }

 private:
  Rocket::Core::Element* m_text = nullptr;
  Rocket::Core::Element* m_band = nullptr;
  qixvNavigator& m_navigator;
};
