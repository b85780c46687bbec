/*
 * Turns the leading view's movement into positions for the other views of a tab. Construction
 * records each view's starting angle, mirroring and position and plants two landmarks in its
 * image. From then on OnNavigate picks who leads, and Update, run per frame, expresses the
 * leader's centre relative to its first landmark and rebuilds that offset around each follower's
 * own. The start values stay the baseline for mirroring, and for angles when landmarks cannot give
 * a direction. SynchronisePanes is the entry point that chooses the navigators and the reference.
 */
#include "viewer/documents/qixvLocalSynchroniser.h"

#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixAngle.h"
#include "foundation/qixRounding.h"
#include "viewer/render/qixvSceneView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// e's lens over n's, 1 when either is unknown.
float LensRatio(const qixvNavigator& e, const qixvNavigator& n)
{
  // Both lenses must be positive, which also keeps the division away from zero.
  const float le = e.GetLensMagnification();
  const float ln = n.GetLensMagnification();
  return le > 0.0f && ln > 0.0f ? le / ln : 1.0f;
}

// The two landmarks of a navigator; a missing one falls back to the view
// centre, so that it coincides with the other and gives no distance.
struct Landmarks {
  qixPointF first;
  qixPointF second;
  // Coinciding points have no direction, and their zero distance would end up as a divisor in
  // Update, so callers test this first.
  bool Distinct() const { return !(first == second); }
  double Distance() const { return std::hypot(static_cast<double>(second.x) - first.x, static_cast<double>(second.y) - first.y); }
  double Direction() const
  {
    // In degrees, like the view angles it is combined with: from (0, 0) to (0, 10) gives 90.
    return std::atan2(static_cast<double>(second.y) - first.y, static_cast<double>(second.x) - first.x) * 180.0 /
           std::numbers::pi;
  }
};

Landmarks LandmarksOf(const qixvNavigator& navigator)
{
  const std::vector<qixPointF>& points = navigator.GetSyncPoints();
  const qixPointF centre{navigator.GetPosition().x, navigator.GetPosition().y};
  Landmarks l;
  l.first = points.empty() ? centre : points[0];
  l.second = points.size() < 2 ? l.first : points[1];
  return l;
}

}  // namespace

qixvLocalSynchroniser::qixvLocalSynchroniser(const std::vector<qixvNavigator*>& navigators,
                                             const qixvNavigator& reference)
{
  const float referenceLens = reference.GetLensMagnification();
  const float referenceScale = reference.GetPosition().scale;
  for (qixvNavigator* navigator : navigators) {
    // Null navigators get no entry, so an index into m_entries need not match the index in the
    // given list.
    if (!navigator)
      continue;
    Entry e;
    e.navigator = navigator;
    e.startAngle = navigator->GetPosition().angle;
    e.startMirror = navigator->GetPosition().mirror != 0;
    e.startPosition = navigator->GetPosition();
    const float lens = navigator->GetLensMagnification();
    // With a lens of 20 against a reference lens of 40 at scale 2, the start scale is 20 / 40 * 2
    // = 1.
    e.startPosition.scale =
        lens > 0.0f && referenceLens > 0.0f ? lens / referenceLens * referenceScale : referenceScale;
    m_entries.push_back(e);
  }
  // Runs only once all entries exist, because it searches them for the narrowest view and reads
  // the first one's lens.
  ResetSyncPoints();
  m_leader = 0;
}

qixvLocalSynchroniser::~qixvLocalSynchroniser()
{
  for (Entry& e : m_entries) {
    // A navigator that has meanwhile been given another synchroniser keeps that one.
    if (e.navigator->GetSynchroniser() == this)
      e.navigator->SetSynchroniser(nullptr);
    e.navigator->ClearSyncPoints();
  }
}

qixvNavigator* qixvLocalSynchroniser::GetLeader() const
{
  return m_leader < m_entries.size() ? m_entries[m_leader].navigator : nullptr;
}

void qixvLocalSynchroniser::ResetSyncPoints()
{
  // Larger than a real view width, so the first entry normally replaces it; among equally narrow
  // views the earliest supplies the height.
  std::int32_t w = 10000000;
  std::int32_t h = 0;
  for (const Entry& e : m_entries) {
    if (e.navigator->GetViewRect().Width() < w) {
      w = e.navigator->GetViewRect().Width();
      h = e.navigator->GetViewRect().Height();
    }
  }
  const float firstLens = m_entries.empty() ? 1.0f : m_entries.front().navigator->GetLensMagnification();
  // A screen point: for a narrowest view of 800 x 600 it is (400 + 200, 300) = (600, 300). One
  // point serves all views, so each landmark pair starts with the same layout on screen.
  const qixPoint second{static_cast<std::int32_t>(qixRounding::RoundHalfAway(w / 2.0) + w / 4),
                        static_cast<std::int32_t>(qixRounding::RoundHalfAway(h / 2.0))};
  for (Entry& e : m_entries) {
    qixvNavigator& nav = *e.navigator;
    const float lens = nav.GetLensMagnification();
    const float f = lens > 0.0f && firstLens > 0.0f ? lens / firstLens : 1.0f;
    nav.SetScale(f * e.startPosition.scale);
    nav.SetSynchroniser(this);
    const qixPointF first{e.startPosition.x, e.startPosition.y};
    // Without a view size there is no second landmark to place: it
    // coincides with the first.
    const qixPointF landmark =
        w > 0 && h > 0 ? qixvSceneView(e.startPosition, {w, h}).ScreenToImage(second) : first;
    nav.SetSyncPoint(first, 0);
    nav.SetSyncPoint(landmark, 1);
  }
}

void qixvLocalSynchroniser::Update()
{
  qixPointF offset{0.0f, 0.0f};
  float leaderStartAngle = 0.0f;
  bool leaderStartMirror = false;
  std::optional<double> leaderDistance = 1.0;
  std::optional<double> leaderDirection = 0.0;
  qixPosition lead;
  lead.scale = 1.0f;
  qixvNavigator* leader = GetLeader();
  if (leader) {
    // The leader must advance before its landmarks and position are read, or the followers would
    // trail it by a frame.
    leader->Tick(true);
    const Landmarks p = LandmarksOf(*leader);
    lead = leader->GetPosition();
    // The vector from the leader's first landmark to its centre, in the leader's image
    // coordinates.
    offset = {lead.x - p.first.x, lead.y - p.first.y};
    leaderDistance = p.Distinct() ? std::optional<double>(p.Distance()) : std::nullopt;
    leaderDirection = p.Distinct() ? std::optional<double>(p.Direction()) : std::nullopt;
    leaderStartAngle = m_entries[m_leader].startAngle;
    leaderStartMirror = m_entries[m_leader].startMirror;
  }
  const bool leadMirror = lead.mirror != 0;

  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (i == m_leader && leader)
      continue;
    Entry& e = m_entries[i];
    qixvNavigator& nav = *e.navigator;
    const Landmarks q = LandmarksOf(nav);
    std::optional<double> distance = leaderDistance && q.Distinct() ? std::optional<double>(q.Distance()) : std::nullopt;
    const std::optional<double> direction =
        leaderDirection && q.Distinct() ? std::optional<double>(q.Direction()) : std::nullopt;
    // A follower without a usable landmark pair takes the ratio and the
    // directions away from itself and every later follower this frame.
    if (!distance)
      leaderDistance.reset();
    else if (std::fabs(*distance - *leaderDistance) < 0.001)
      distance = leaderDistance;
    if (!direction)
      leaderDirection.reset();

    if (m_releaseHolds)
      nav.MarkHistory();

    // -1 when this view and the leader started with opposite mirroring: angles then run the other
    // way and x is flipped.
    const double s = e.startMirror == leaderStartMirror ? 1.0 : -1.0;
    // Landmarks 100 apart here and 200 apart in the leader give 0.5, which halves both the offset
    // and the scale. Without distances the leader's scale is taken as it is.
    const double r = distance && leaderDistance ? *distance / *leaderDistance : 1.0;
    const qixPointF v{static_cast<float>(offset.x * r), static_cast<float>(offset.y * r)};
    double turn = 0.0;
    double angle = 0.0;
    if (!leaderDirection || !direction) {
      // Without directions the start angles stand in: follower 30, leader 10 and now at 25,
      // mirrored alike, give a turn of 20 and an angle of 45.
      turn = s * e.startAngle - leaderStartAngle;
      angle = (static_cast<double>(lead.angle) - leaderStartAngle) * s + e.startAngle;
    } else {
      // Flipping x changes a direction d into 180 - d, hence the half turn. Leader direction 30
      // and mirrored follower direction 150 describe the same line: turn is 180 - 150 - 30 = 0.
      const double k = e.startMirror != leaderStartMirror ? 180.0 : 0.0;
      turn = k + s * *direction - *leaderDirection;
      angle = *direction - s * *leaderDirection + k + s * lead.angle;
    }
    const qixPointF turned = RotatePoint(v, {0.0f, 0.0f}, turn);

    qixPosition target = nav.GetPosition();
    // The flip comes after the turn, and the follower's first landmark is added last, as the
    // origin of the rebuilt offset.
    target.x = static_cast<float>(turned.x * s + q.first.x);
    target.y = turned.y + q.first.y;
    target.scale = static_cast<float>(r * lead.scale);
    target.z = 0;
    target.elevation = lead.elevation;
    // Mirroring the leader toggles each follower from its own start state: one that started
    // mirrored becomes unmirrored when an unmirrored leader is flipped.
    target.mirror = (e.startMirror != (leadMirror != leaderStartMirror)) ? 1 : 0;
    target.angle = NormalizeAngle(static_cast<float>(angle));
    target.keep = 0;
    nav.JumpTo(target, true);
  }
  // Cleared after the loop so that every follower saw the same value, and one request marks one
  // frame.
  m_releaseHolds = false;
}

// A navigator without an entry changes nothing, and the leader stays.
void qixvLocalSynchroniser::OnNavigate(qixvNavigator& navigator)
{
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].navigator != &navigator)
      continue;
    m_leader = i;
    for (const Entry& other : m_entries) {
      if (other.navigator != &navigator && other.navigator->GetListener())
        other.navigator->GetListener()->OnNavigate();
    }
    return;
  }
}

void qixvLocalSynchroniser::OnHistoryMarked()
{
  m_releaseHolds = true;
}

float qixvLocalSynchroniser::GetMinimumScale(const qixvNavigator& navigator)
{
  float result = 100000.0f;
  for (const Entry& e : m_entries)
    result = std::min(result, navigator.GetMinimumScale() / LensRatio(*e.navigator, navigator));
  return result;
}

float qixvLocalSynchroniser::GetMaximumScale(const qixvNavigator& navigator)
{
  float result = 0.0f;
  for (const Entry& e : m_entries)
    result = std::max(result, e.navigator->ImageFitScale() / LensRatio(*e.navigator, navigator));
  return result;
}

// Start values, entry order and the leader's index are kept, so a replaced leader still leads.
void qixvLocalSynchroniser::ReplaceNavigator(qixvNavigator& oldNavigator, qixvNavigator& newNavigator)
{
  for (Entry& e : m_entries) {
    if (e.navigator == &oldNavigator)
      e.navigator = &newNavigator;
  }
}

std::unique_ptr<qixvLocalSynchroniser> SynchronisePanes(const std::vector<qixvSyncPane>& panes,
                                                        std::int32_t activePane)
{
  std::vector<qixvNavigator*> navigators;
  for (const qixvSyncPane& pane : panes) {
    if (pane.navigator && !pane.isMap)
      navigators.push_back(pane.navigator);
  }
  if (navigators.size() < 2)
    return nullptr;
  const qixvNavigator* reference = navigators.front();
  // activePane indexes the panes, not the filtered navigators; a value out of range, such as -1,
  // or a map leaves the first navigator as reference.
  if (activePane >= 0 && static_cast<std::size_t>(activePane) < panes.size()) {
    const qixvSyncPane& active = panes[static_cast<std::size_t>(activePane)];
    if (active.navigator && !active.isMap)
      reference = active.navigator;
  }
  return std::make_unique<qixvLocalSynchroniser>(navigators, *reference);
}
