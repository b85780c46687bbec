#pragma once
// qixvNavigatorAdapter: the navigator of an image document as the target of
// an input device (the 3D mouse). The view binds it to the active
// document's navigator each time a device asks; it holds no state of its
// own and must not outlive the navigator it is bound to.
//
// A fling is the navigator's pan rate with a decay: the device's rates,
// which have decay 0, replace it, so switching inertia off needs nothing
// more. Rates are refused while the navigator is locked, as the navigator
// refuses them.
//
// Main thread only.
#include "viewer/app/qixvInputDevice.h"
#include "viewer/documents/qixvNavigator.h"

class qixvNavigatorAdapter final : public qixvNavigatorTarget {
 public:
  qixvNavigatorTarget* Bind(qixvNavigator* navigator)
  {
    m_navigator = navigator;
    return navigator != nullptr ? this : nullptr;
  }

  double GetAngle() const override { return m_navigator->GetPosition().angle; }
  bool IsMirrored() const override { return m_navigator->GetPosition().mirror != 0; }
  bool IsLocked() const override { return m_navigator->IsLocked(); }
  void SetInertia(bool /*on*/) override {}
  void SetPanRate(float x, float y, float decay) override { m_navigator->SetPanVelocity({x, y}, {decay, decay}); }
  void SetScaleRate(float scale, float decay) override { m_navigator->SetZoomRate(scale, decay, false, {}); }
  void SetRotationRate(float rate, float decay) override { m_navigator->SetRotationRate(rate, decay); }
  void SetElevationRate(float rate, float decay) override { m_navigator->SetElevationRate(rate, decay); }
  void Stop(bool notify) override { m_navigator->Stop(notify); }
  float GetFitScale() const override { return m_navigator->ImageFitScale(); }
  void MoveTo(float x, float y, float scale, float elevation, int frames) override
  {
    m_navigator->MoveTo({x, y}, scale, elevation, frames);
  }

 private:
  qixvNavigator* m_navigator = nullptr;
};
