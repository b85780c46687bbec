/*
 * Keeps a marker as one image point plus an icon looked up by name. SetIcon drives the rest: the
 * name selects a row of kIcons, its colour index selects a row of kAppearances, and from these
 * follow the atlas cell, the style class and the icon rectangle. The appearance must be updated
 * before the rectangle, because pins choose their rectangle by style class. Icon sizes come from a
 * shared atomic scale that is read at construction, so a later change of scale leaves existing
 * icons as they are.
 */
#include "annotations/qixBitmapAnnotation.h"

#include "annotations/qixAnnotationXml.h"

#include <array>
#include <atomic>
#include <cmath>

namespace {

// Ordered by name, byte by byte. The two synchronisation markers are pink
// and cyan.
constexpr qixAnnotationIcon kIcons[] = {
    {"blackcount2", 14, "black"},  {"bluecount2", 10, "blue"},      {"flagblue", 5, "blue"},
    {"flaggreen", 4, "green"},     {"flagred", 3, "red"},           {"greencount2", 11, "green"},
    {"pinblue", 2, "blue"},        {"pingreen", 1, "green"},        {"pinred", 0, "red"},
    {"placeblue", 8, "blue"},      {"placegreen", 7, "green"},      {"placered", 6, "red"},
    {"redcount2", 9, "red"},       {"synca", 15, "#fb80b4"},        {"syncb", 16, "#86e1f5"},
    {"whitecount2", 13, "white"},  {"yellowcount2", 12, "yellow"},
};
// Position of "pinred" in kIcons, counted from 0. It must follow when a row is inserted before it,
// or unknown names would show another icon.
constexpr std::size_t kPinRedRow = 8;

struct IconAppearance {
  const char* iconClass;
  float left, top, right, bottom;  // texels of the 512 x 512 atlas
};

// Indexed by colourIndex, not by the row in kIcons: "pinred" is row 8 there but has index 0 and so
// takes the first entry here. The order of these entries must therefore match the indices in
// kIcons.
constexpr std::array<IconAppearance, 17> kAppearances = {{
    {"annoPinR", 3, 95, 53, 145},       {"annoPinG", 55, 95, 105, 145},
    {"annoPinB", 107, 95, 157, 145},    {"annoFlagR", 159, 95, 209, 145},
    {"annoFlagG", 211, 95, 261, 145},   {"annoFlagB", 263, 95, 313, 145},
    {"annoLocR", 315, 95, 365, 145},    {"annoLocG", 367, 95, 417, 145},
    {"annoLocB", 419, 95, 469, 145},    {"countRed", 3, 159, 53, 209},
    {"countBlue", 55, 159, 105, 209},   {"countGreen", 107, 159, 157, 209},
    {"countYellow", 159, 159, 209, 209}, {"countWhite", 211, 159, 261, 209},
    {"countBlack", 263, 159, 313, 209}, {"syncA", -1, 239, 97, 337},
    {"syncB", 95, 239, 193, 337},
}};

constexpr float kAtlasSide = 512.0f;
constexpr float kIconSize = 24.0f;
// Measured in image pixels and not multiplied by the view scale, so the reach on screen changes
// with the zoom.
constexpr double kMarkerPickDistance = 50.0;

// Relaxed order is enough, since the number stands alone and no other data is published with it.
std::atomic<float> g_interfaceScale{1.0f};

std::int32_t IconSize()
{
  // A scale of 1.5 gives 36 and 1.3 gives 31, from 31.2. A NaN scale gives 0, and with it an empty
  // rectangle.
  return TruncateToInt32(kIconSize * g_interfaceScale.load(std::memory_order_relaxed));
}

bool IsAppearanceIndex(std::int32_t index)
{
  return index >= 0 && static_cast<std::size_t>(index) < kAppearances.size();
}

}  // namespace

std::span<const qixAnnotationIcon> GetAnnotationIcons()
{
  return kIcons;
}

// Case matters, so "PinRed" falls through to the fallback row. The reference points into the
// static table and stays valid for the whole run.
const qixAnnotationIcon& FindAnnotationIcon(const qixString& name)
{
  for (const qixAnnotationIcon& icon : kIcons)
    if (name == icon.name)
      return icon;
  return kIcons[kPinRedRow];
}

qixString GetIconClassForIndex(std::int32_t colourIndex)
{
  return IsAppearanceIndex(colourIndex) ? kAppearances[colourIndex].iconClass : "";
}

qixRectF GetIconAtlasRect(std::int32_t colourIndex)
{
  if (!IsAppearanceIndex(colourIndex))
    return {};
  const IconAppearance& a = kAppearances[colourIndex];
  // Index 0 gives left 3 / 512 = 0.0059 and right 53 / 512 = 0.1035.
  return {a.left / kAtlasSide, a.top / kAtlasSide, a.right / kAtlasSide, a.bottom / kAtlasSide};
}

void SetAnnotationInterfaceScale(float scale)
{
  g_interfaceScale.store(scale, std::memory_order_relaxed);
}

float GetAnnotationInterfaceScale()
{
  return g_interfaceScale.load(std::memory_order_relaxed);
}

// --- qixBitmapAnnotation -------------------------------------------------

qixBitmapAnnotation::qixBitmapAnnotation(const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0),
      m_position{2147483648.0f, 2147483648.0f},
      m_iconWidth(IconSize()),
      m_iconHeight(IconSize())
{
  m_readFromFile = true;
  // Needs the icon sizes from the initialiser list. During this constructor the virtual calls
  // inside SetIcon reach this class's own versions, even when a pin is being built.
  SetIcon("pinred");
}

qixBitmapAnnotation::qixBitmapAnnotation(const qixXmlNode* element,
                                         const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0), m_iconWidth(IconSize()), m_iconHeight(IconSize())
{
  // Comes before SetIcon, which sets m_colour from the icon table and so overrides a colour set
  // earlier.
  ReadColourAndOwner(element);
  // The unit follows calibration alone and not the lens, the same test WriteXml uses, so a written
  // position reads back in the same unit.
  m_position = ReadXmlChildPoint(element, "x", "y", m_transform, !m_transform.IsCalibrated());
  m_readFromFile = true;
  qixString icon = ReadXmlChildText(element, "icon");
  // "stricon" is consulted when "icon" is missing or empty.
  if (icon.empty())
    icon = ReadXmlChildText(element, "stricon");
  // Drops the prefix in either case of letters and from either child: "iconpinred" becomes
  // "pinred". A text of just "icon" becomes empty and shows as the fallback icon.
  if (icon.size() >= 4 && CompareNoCase(LeftPart(icon, 4), "icon") == 0)
    icon.erase(0, 4);
  SetIcon(icon);
}

void qixBitmapAnnotation::UpdateIconRect()
{
  m_anchor = 8;
  // Integer halves round toward zero, so size 24 spans -12 to 12, and an odd size such as 31 spans
  // -15 to 15, one pixel less than its width.
  m_iconRect = {-m_iconWidth / 2, -m_iconHeight / 2, m_iconWidth / 2, m_iconHeight / 2};
}

void qixBitmapAnnotation::UpdateIconAppearance()
{
  m_atlasRect = GetIconAtlasRect(m_colourIndex);
  m_iconClass = GetIconClassForIndex(m_colourIndex);
}

std::int32_t qixBitmapAnnotation::GetColourIndex() const
{
  return m_colourIndex;
}

void qixBitmapAnnotation::SetIcon(const qixString& name)
{
  // The name is stored as given, before the lookup, so an unknown one survives being written back.
  m_iconName = name;
  const qixAnnotationIcon& icon = FindAnnotationIcon(name);
  m_colourIndex = icon.colourIndex;
  m_colour.SetColorByName(icon.colourText);
  // Must precede UpdateIconRect, because the pin's version reads m_iconClass. The other way round
  // a pin would take the rectangle of its previous icon.
  UpdateIconAppearance();
  UpdateIconRect();
  OnChanged();
}

void qixBitmapAnnotation::SetPosition(const qixPointF& position)
{
  m_position = position;
  OnChanged();
}

bool qixBitmapAnnotation::HitTest(const qixPointF& /*imagePoint*/, const qixPoint& viewPoint,
                                  float /*scale*/) const
{
  // Widened to 64 bits because the difference of two int32 values can overflow.
  const std::int64_t x = static_cast<std::int64_t>(viewPoint.x) - m_viewPosition.x;
  const std::int64_t y = static_cast<std::int64_t>(viewPoint.y) - m_viewPosition.y;
  // Right and bottom edges are excluded, so a span of -12 to 12 covers exactly 24 pixels.
  return m_iconRect.left <= x && x < m_iconRect.right && m_iconRect.top <= y && y < m_iconRect.bottom;
}

qixPointF qixBitmapAnnotation::GetCentre() const
{
  return m_position;
}

qixRect qixBitmapAnnotation::GetBoundingRect() const
{
  return {};
}

qixString qixBitmapAnnotation::GetMeasurementText() const
{
  // Bit 2 asks for the area and bit 1 for the length. With both set the area comes first, and the
  // separator is added only if the area gave some text.
  qixString text;
  if (m_measureType & 2)
    text = FormatMeasurement(kMeasureArea);
  if (m_measureType & 1) {
    if (!text.empty())
      text += " / ";
    text += FormatMeasurement(kMeasureLength);
  }
  return text;
}

void qixBitmapAnnotation::StartDrawing(const qixPointF& point, const qixColor& /*colour*/,
                                       bool /*continuous*/)
{
  m_position = point;
  m_colour = qixColor(1.0f, 1.0f, 1.0f);
  m_drawing = true;
  OnChanged();
}

// Dragging has no effect: the icon stays where StartDrawing put it.
void qixBitmapAnnotation::DrawTo(const qixPointF& /*point*/, bool /*continuous*/,
                                 float /*viewAngle*/, float /*scale*/)
{
}

void qixBitmapAnnotation::Rotate(float /*degrees*/)
{
}

void qixBitmapAnnotation::MoveBy(const qixPointF& offset)
{
  m_position = {m_position.x + offset.x, m_position.y + offset.y};
  OnChanged();
}

qixString qixBitmapAnnotation::GetIconClass() const
{
  return m_iconClass;
}

void qixBitmapAnnotation::GetLabelAnchor(float /*viewAngle*/, bool /*mirrored*/,
                                         qixPointF& anchor, std::int32_t& sideCode) const
{
  anchor = GetCentre();
  sideCode = m_anchor;
}

double qixBitmapAnnotation::Measure(int /*kind*/, bool& /*isArea*/) const
{
  return -1.0;
}

qixXmlNode* qixBitmapAnnotation::WriteXml(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* element = WriteXmlBase(parent, document);
  AppendXmlPointChildren(element, "x", "y", m_position, m_transform, m_transform.IsCalibrated());
  AppendXmlTextChild(element, "icon", m_iconName);
  // The prefixed form is one the XML constructor accepts, as it strips "icon" again.
  AppendXmlTextChild(element, "stricon", "icon" + m_iconName);
  return element;
}

qixString qixBitmapAnnotation::GetMeasurementLabelKey(int kind) const
{
  if (kind == kMeasureLength)
    return "[AnnotationDetailsShowRadius]";
  if (kind == kMeasureArea)
    return "[AnnotationDetailsShowArea]";
  return qixString();
}

bool qixBitmapAnnotation::IsShape() const
{
  return false;
}

bool qixBitmapAnnotation::IsMarker() const
{
  return true;
}

bool qixBitmapAnnotation::IsEditable() const
{
  return false;
}

bool qixBitmapAnnotation::HitTestShape(const qixPointF& /*point*/, float /*scale*/) const
{
  // Accepts every point. Pins and count marks override this with a distance test.
  return true;
}

void qixBitmapAnnotation::ConvertCoordinates(const qixAnnotationTransform& target,
                                             const qixPoint& offsetNm)
{
  m_position = ConvertPoint(m_position, target, offsetNm);
  OnChanged();
}

// --- Pins and count marks ------------------------------------------------

qixPinAnnotation::qixPinAnnotation(const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0), qixBitmapAnnotation(transform)
{
  // The base constructor has already run SetIcon, but with the centred rectangle of the base
  // class. This call replaces it with the pin's own; without it a new pin would stay centred until
  // its next SetIcon.
  UpdateIconRect();
}

qixPinAnnotation::qixPinAnnotation(const qixXmlNode* element,
                                   const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0), qixBitmapAnnotation(element, transform)
{
  UpdateIconRect();
}

void qixPinAnnotation::UpdateIconRect()
{
  if (ContainsText(m_iconClass, "annoLoc", true)) {
    m_anchor = 4;
    // View y grows downward, so the rectangle lies above the point: size 24 gives -12, -24, 12, 0.
    // As HitTest excludes the bottom edge, the row of the point itself is outside.
    m_iconRect = {-m_iconWidth / 2, -m_iconHeight, m_iconWidth / 2, 0};
  } else {
    m_anchor = 2;
    m_iconRect = {0, -m_iconHeight, m_iconWidth, 0};
  }
}

bool qixPinAnnotation::HitTestShape(const qixPointF& point, float /*scale*/) const
{
  // The comparison is strict, so a point exactly 50 pixels away misses.
  return DistanceBetween(point, m_position) < kMarkerPickDistance;
}

qixString qixPinAnnotation::GetTypeName() const
{
  return "pin";
}

qixString qixPinAnnotation::GetDisplayNameKey() const
{
  return "AnnotatePin";
}

// The virtual base qixAnnotation is initialised by the most derived class, hence its place in this
// list. The centred rectangle set by the base constructor is kept, so no further update is needed.
qixCountAnnotation::qixCountAnnotation(const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0), qixBitmapAnnotation(transform)
{
}

qixCountAnnotation::qixCountAnnotation(const qixXmlNode* element,
                                       const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0), qixBitmapAnnotation(element, transform)
{
}

bool qixCountAnnotation::HitTestShape(const qixPointF& point, float /*scale*/) const
{
  return DistanceBetween(point, m_position) < kMarkerPickDistance;
}

qixString qixCountAnnotation::GetTypeName() const
{
  return "counter";
}

qixString qixCountAnnotation::GetDisplayNameKey() const
{
  return "AnnotateCounter";
}
