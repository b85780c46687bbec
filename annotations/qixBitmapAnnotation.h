#pragma once
// Icon annotations: one point of the slide marked with a small picture.
//   qixBitmapAnnotation  the abstract common part: position, icon name,
//                        colour index, style class, glyph-atlas rectangle
//                        and the icon rectangle in view pixels;
//   qixPinAnnotation     pins, flags and place markers ("pin");
//   qixCountAnnotation   the marks of cell counting ("counter").
//
// All icons of one name share one colour, from the icon table. An unknown
// name shows as "pinred" but is kept as the icon name and written back.
//
// XML children: "x", "y" (whole nanometres on a calibrated image, whatever
// the saved view's coordinate form; pixel floats on an image without
// nanometres per pixel), "icon" (the name) and "stricon" ("icon" + name).
//
// Icon size: 24 view pixels times the interface scale factor, truncated,
// read when an icon is constructed (SetAnnotationInterfaceScale).
#include "annotations/qixAnnotation.h"

#include <cstdint>
#include <span>

// One row of the icon table.
struct qixAnnotationIcon {
  const char* name;
  std::int32_t colourIndex;
  const char* colourText;  // a qixColor::SetColorByName text
};

// The table, ordered by name compared byte by byte.
std::span<const qixAnnotationIcon> GetAnnotationIcons();
// The row of the name (exact), or the "pinred" row.
const qixAnnotationIcon& FindAnnotationIcon(const qixString& name);
// The style class of a colour index ("annoPinR", ..., "syncB"); empty
// outside 0..16.
qixString GetIconClassForIndex(std::int32_t colourIndex);
// The icon's cell in the 512 x 512 glyph atlas as fractions of its side;
// all 0 outside 0..16.
qixRectF GetIconAtlasRect(std::int32_t colourIndex);

// The interface scale factor (pixels per dp) that icon sizes follow; 1
// until set. Thread-safe.
void SetAnnotationInterfaceScale(float scale);
float GetAnnotationInterfaceScale();

class qixBitmapAnnotation : public virtual qixAnnotation {
 public:
  // An unplaced "pinred" icon: position (2^31, 2^31), read-from-file flag
  // set.
  explicit qixBitmapAnnotation(const qixAnnotationTransform& transform);
  // The icon part of an "annotation" element. Throws code 9 for an integer
  // outside int32.
  qixBitmapAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform);
  qixBitmapAnnotation(const qixBitmapAnnotation&) = default;

  // --- Own virtual operations, in slot order --------------------------
  // Anchor 8 (centred) and the icon rectangle around the point.
  virtual void UpdateIconRect();
  // Atlas rectangle and style class from the colour index.
  virtual void UpdateIconAppearance();
  virtual std::int32_t GetColourIndex() const;
  // The icon's index in the icon table (0 to 16; an unknown name counts as
  // "pinred", 0). Count marks use 9 to 14, which are their colour classes.
  std::int32_t GetIconIndex() const { return m_colourIndex; }

  const qixString& GetIconName() const { return m_iconName; }
  // Name, colour index and colour from the table, appearance, rectangle.
  void SetIcon(const qixString& name);
  qixPointF GetPosition() const { return m_position; }
  void SetPosition(const qixPointF& position);
  // 8 centred, 4 bottom centre on the point, 2 bottom-left corner on it.
  std::int32_t GetAnchor() const { return m_anchor; }
  // View pixels relative to the point.
  const qixRect& GetIconRect() const { return m_iconRect; }
  const qixRectF& GetAtlasRect() const { return m_atlasRect; }
  std::int32_t GetIconWidth() const { return m_iconWidth; }
  std::int32_t GetIconHeight() const { return m_iconHeight; }

  // The view point lies in the icon rectangle moved by the view position.
  bool HitTest(const qixPointF& imagePoint, const qixPoint& viewPoint, float scale) const override;
  qixPointF GetCentre() const override;
  // Empty: icons cover no image area.
  qixRect GetBoundingRect() const override;
  qixString GetMeasurementText() const override;
  // Places the icon; the colour becomes white.
  void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous) override;
  void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) override;
  void Rotate(float degrees) override;
  void MoveBy(const qixPointF& offset) override;
  qixString GetIconClass() const override;
  void GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                      std::int32_t& sideCode) const override;
  // -1; isArea is left as it was.
  double Measure(int kind, bool& isArea) const override;
  qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document) const override;
  qixString GetMeasurementLabelKey(int kind) const override;
  bool IsShape() const override;
  bool IsMarker() const override;
  bool IsEditable() const override;
  bool HitTestShape(const qixPointF& point, float scale) const override;
  void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm) override;

 protected:
  qixPointF m_position;
  qixString m_iconClass;
  qixString m_iconName;
  std::int32_t m_anchor = 8;
  std::int32_t m_colourIndex = 0;
  std::int32_t m_iconWidth;
  std::int32_t m_iconHeight;
  qixRect m_iconRect;
  qixRectF m_atlasRect;
};

class qixPinAnnotation : public virtual qixBitmapAnnotation {
 public:
  // Both constructors end with the pin's own icon rectangle.
  explicit qixPinAnnotation(const qixAnnotationTransform& transform);
  qixPinAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform);
  qixPinAnnotation(const qixPinAnnotation&) = default;

  // Place markers ("annoLoc" classes): anchor 4, standing on the point;
  // pins and flags: anchor 2, the bottom-left corner on the point.
  void UpdateIconRect() override;
  // The point lies within 50 image pixels of the position.
  bool HitTestShape(const qixPointF& point, float scale) const override;
  qixString GetTypeName() const override;
  qixString GetDisplayNameKey() const override;
};

class qixCountAnnotation : public virtual qixBitmapAnnotation {
 public:
  explicit qixCountAnnotation(const qixAnnotationTransform& transform);
  qixCountAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform);
  qixCountAnnotation(const qixCountAnnotation&) = default;

  // The point lies within 50 image pixels of the position.
  bool HitTestShape(const qixPointF& point, float scale) const override;
  qixString GetTypeName() const override;
  qixString GetDisplayNameKey() const override;
};
