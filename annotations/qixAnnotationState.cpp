/*
 * Converts saved views between memory and "qixviewstate" XML, carries them from one image frame to
 * another and answers what can be shown for their shape. Reading picks the nanometre or pixel form
 * from the element, while writing picks it from the state's transform, so a state may be written
 * in another form than it was read in. The centre, scale and annotation are all relative to that
 * transform and have to change together, which ConvertCoordinates does. The access functions at
 * the end pass the case view's requests to the same methods.
 */
#include "annotations/qixAnnotationState.h"

#include "annotations/qixAnnotationFactory.h"
#include "annotations/qixAnnotationXml.h"
#include "image/qixCaseViewImage.h"

#include <cmath>

namespace {

// A usable view scale (image pixels per view pixel), or 1.
float UsableViewScale(float scale)
{
  return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

// An empty text writes no attribute at all, so a state without an identifier gives an element
// without "id".
void SetTextAttribute(qixXmlNode* element, const char* name, const qixString& text,
                      qixXmlDom* document)
{
  if (!text.empty())
    SetXmlAttribute(element, name, qixVariant(MakeXmlSafeText(text)), document);
}

}  // namespace

qixAnnotationState::qixAnnotationState(const qixAnnotationTransform& transform,
                                       const qixPointF& centre, float scale,
                                       std::unique_ptr<qixAnnotation> annotation)
    : m_transform(transform), m_centre(centre), m_scale(scale), m_annotation(std::move(annotation))
{
}

// The coordinate form has to be known before the scale, centre and shape are read, since it
// decides which children hold the scale and in what unit the positions are. Any form other than
// "pixels", including a missing one, is read as nanometres.
qixAnnotationState::qixAnnotationState(const qixXmlNode* element,
                                       const qixAnnotationTransform& transform)
    : m_transform(transform)
{
  m_identifier = ReadXmlAttributeText(element, "id");
  m_owner = ReadXmlAttributeText(element, "owner");
  m_ownerName = ReadXmlAttributeText(element, "ownername");
  m_avatar = ReadXmlAttributeText(element, "avatar");
  m_ownerFriendlyName = ReadXmlAttributeText(element, "ownerfriendlyname");
  m_title = ReadXmlChildText(element, "title");
  const qixString coordinateForm = ReadXmlChildText(element, "coordformat");
  m_details = ReadXmlChildText(element, "details");
  m_focalPlane = ReadXmlChildInt(element, "z");
  m_showTitle = ReadXmlChildFlag(element, "showtitle");
  m_showHistogram = ReadXmlChildFlag(element, "showhistogram");
  m_showLineProfile = ReadXmlChildFlag(element, "showlineprofile");
  const bool pixels = coordinateForm == "pixels";
  if (pixels) {
    // A missing or unusable scale (or, below, lens) opens the view at full
    // resolution rather than dividing by zero.
    m_scale = UsableViewScale(ReadXmlChildFloat(element, "scale"));
    m_centre = {ReadXmlChildFloat(element, "x"), ReadXmlChildFloat(element, "y")};
  } else {
    // The stored lens is the power of the view, not of the image: with an image lens of 20 and a
    // stored 5, the scale is 4 image pixels per view pixel.
    m_scale = UsableViewScale(transform.lens / ReadXmlChildFloat(element, "lens"));
    m_centre = ReadXmlChildPoint(element, "x", "y", transform, false);
  }
  // The shape gets the same transform and form as the centre, so that both lie in one coordinate
  // system.
  m_annotation = CreateAnnotationFromXml(FindXmlElement(element, "annotation"), transform, pixels);
  qixAnnotation::NoteChange();
}

// Written out because the annotation is held by a unique_ptr and must be cloned. A new member has
// to be added to this list too, or copies will silently start with its default.
qixAnnotationState::qixAnnotationState(const qixAnnotationState& other)
    : m_transform(other.m_transform),
      m_centre(other.m_centre),
      m_focalPlane(other.m_focalPlane),
      m_scale(other.m_scale),
      m_annotation(other.m_annotation ? CloneAnnotation(*other.m_annotation) : nullptr),
      m_title(other.m_title),
      m_details(other.m_details),
      m_identifier(other.m_identifier),
      m_owner(other.m_owner),
      m_ownerName(other.m_ownerName),
      m_avatar(other.m_avatar),
      m_ownerFriendlyName(other.m_ownerFriendlyName),
      m_showHistogram(other.m_showHistogram),
      m_showLineProfile(other.m_showLineProfile),
      m_localIdentifier(other.m_localIdentifier),
      m_showTitle(other.m_showTitle)
{
}

qixAnnotationState::~qixAnnotationState() = default;

// Counterpart of the reading constructor: the element names and the unit of each value must match
// there, or saved views will not read back.
qixXmlNode* qixAnnotationState::WriteXml(qixXmlNode* parent, qixXmlDom* document,
                                         bool withOwnerAttributes, float viewAngle) const
{
  qixXmlNode* element = AppendXmlElement(parent, "qixviewstate", qixVariant(qixString()), document);
  SetTextAttribute(element, "id", m_identifier, document);
  if (withOwnerAttributes) {
    SetTextAttribute(element, "owner", m_owner, document);
    SetTextAttribute(element, "ownername", m_ownerName, document);
    SetTextAttribute(element, "avatar", m_avatar, document);
    SetTextAttribute(element, "ownerfriendlyname", m_ownerFriendlyName, document);
  }
  AppendXmlTextChild(element, "title", MakeXmlSafeText(m_title));
  AppendXmlTextChild(element, "details", MakeXmlSafeText(m_details));
  if (m_transform.WritesNanometres()) {
    AppendXmlTextChild(element, "coordformat", "nanometers");
    // Undoes the division made on reading: lens 20 at scale 4 is written as 5. The scale is
    // checked again because SetScale and the value constructor store whatever they are given.
    AppendXmlFloatChild(element, "lens", m_transform.lens / UsableViewScale(m_scale));
    AppendXmlPointChildren(element, "x", "y", m_centre, m_transform, true);
  } else {
    AppendXmlTextChild(element, "coordformat", "pixels");
    AppendXmlFloatChild(element, "scale", m_scale);
    AppendXmlPointChildren(element, "x", "y", m_centre, m_transform, false);
  }
  AppendXmlIntChild(element, "z", m_focalPlane);
  if (viewAngle != 0.0f)
    AppendXmlFloatChild(element, "angle", viewAngle);
  AppendXmlFlagChild(element, "showtitle", m_showTitle);
  AppendXmlFlagChild(element, "showhistogram", m_showHistogram);
  AppendXmlFlagChild(element, "showlineprofile", m_showLineProfile);
  if (m_annotation)
    m_annotation->WriteXml(element, document);
  return element;
}

qixString qixAnnotationState::ToXml(float viewAngle) const
{
  qixXmlDocument document;
  WriteXml(&document, &document, false, viewAngle);
  qixString text = PrintXmlNode(FindXmlElement(&document, qixString()));
  document.Clear();
  return text;
}

// Moves the centre through nanometres into the target frame, then the annotation, then the scale.
// The state's own transform is replaced last because the centre and the power are still computed
// from the old one. The annotation is likewise converted before it is given the new transform.
void qixAnnotationState::ConvertCoordinates(const qixAnnotationTransform& target,
                                            const qixPoint& offsetNm)
{
  m_centre = ConvertPointBetween(m_transform, target, m_centre, offsetNm);
  if (m_annotation) {
    m_annotation->ConvertCoordinates(target, offsetNm);
    m_annotation->SetTransform(target);
    m_annotation->OnChanged();
  }
  // Keeps the power of the view: lens 40 at scale 2 shows power 20, so on an image with lens 20
  // the scale becomes 1. An unknown lens of 0 on either side gives zero, infinity or NaN, which
  // the test below rejects, leaving the scale as it was.
  const float power = m_transform.lens / m_scale;
  const float scale = target.lens / power;
  if (std::isfinite(scale) && scale > 0.0f)
    m_scale = scale;
  m_transform = target;
}

// Both results are cleared first, so the early return leaves them false. Open and closed freehands
// share one type name and are told apart by "Line" in the icon class, so at most one result is
// true.
void qixAnnotationState::GetGraphAvailability(bool& histogram, bool& lineProfile) const
{
  histogram = false;
  lineProfile = false;
  if (!m_annotation)
    return;
  const qixString type = m_annotation->GetTypeName();
  const bool line = ContainsText(m_annotation->GetIconClass(), "Line", true);
  histogram = (type == "freehand" && !line) || type == "circle";
  lineProfile = (type == "freehand" && line) || type == "linearmeasure";
}

// Accepts the same three types as GetGraphAvailability, so a state is measurable exactly when one
// of the graphs is available.
bool qixAnnotationState::IsMeasurable() const
{
  if (!m_annotation)
    return false;
  const qixString type = m_annotation->GetTypeName();
  return type == "freehand" || type == "circle" || type == "linearmeasure";
}

// With title "A" shown and measurement "5 mm" the label is "A 5 mm"; with the title hidden it is
// "5 mm". The blank is added only between two texts.
qixString qixAnnotationState::GetLabelText() const
{
  qixString text = m_showTitle ? m_title : qixString();
  if (m_annotation) {
    const qixString measurement = m_annotation->GetMeasurementText();
    if (!measurement.empty()) {
      if (!text.empty())
        text += " ";
      text += measurement;
    }
  }
  return text;
}

void qixAnnotationState::GetTitleAndDetails(qixString& title, qixString& details) const
{
  title = m_title;
  details = m_details;
}

void qixAnnotationState::SetOwner(const qixString& owner, const qixString& ownerName,
                                  const qixString& avatar, const qixString& ownerFriendlyName)
{
  m_owner = owner;
  m_ownerName = ownerName;
  m_avatar = avatar;
  m_ownerFriendlyName = ownerFriendlyName;
}

// Each state is built in full before its annotation is tested, so a number out of range throws and
// ends the whole reading even in an element that would have been left out.
qixAnnotationStateList ReadAnnotationStates(const qixXmlNode* element,
                                            const qixAnnotationTransform& transform)
{
  qixAnnotationStateList states;
  for (const qixXmlNode* child = FindXmlElement(element, "qixviewstate"); child;
       child = FindXmlNextSibling(child, "qixviewstate")) {
    auto state = std::make_shared<qixAnnotationState>(child, transform);
    if (state->GetAnnotation())
      states.push_back(std::move(state));
  }
  return states;
}

// The angle is not part of the state, so it is handed back separately. It is left untouched when
// null is returned, but is already set if building the state then throws.
std::unique_ptr<qixAnnotationState> ParseAnnotationStateText(const qixString& text,
                                                             const qixAnnotationTransform& transform,
                                                             float* angle)
{
  qixXmlDocument document;
  ParseAnnotationXml(document, text);
  const qixXmlNode* first = FindXmlElement(&document, qixString());
  if (!first || qixString(first->name(), first->name_size()) != "qixviewstate")
    return nullptr;
  if (angle)
    *angle = ReadXmlChildFloat(first, "angle");
  return std::make_unique<qixAnnotationState>(first, transform);
}

// ---------------------------------------------------------------------------
// The case view's access (image/qixCaseViewImage.h)

namespace qixAnnotationStateAccess {

std::shared_ptr<qixAnnotationState> Copy(const qixAnnotationState& state)
{
  return std::make_shared<qixAnnotationState>(state);
}

const qixString& GetIdentifier(const qixAnnotationState& state)
{
  return state.GetIdentifier();
}

void SetIdentifier(qixAnnotationState& state, const qixString& identifier)
{
  state.SetIdentifier(identifier);
}

// The answer is in nanometres either way: the shape's own centre, or without a shape the centre of
// the view taken through the state's transform.
qixPoint GetPosition(const qixAnnotationState& state)
{
  return state.GetAnnotation() != nullptr ? state.GetAnnotation()->GetPhysicalCentre()
                                          : TransformPointRounded(state.GetTransform(), state.GetCentre());
}

// Builds the target transform from the frame's centre, pixel sizes and magnification. The values
// are matched by position, so their order must follow the member order of qixAnnotationTransform.
void Move(qixAnnotationState& state, const qixDefaultView& frame, const qixPoint& offsetNm)
{
  const qixAnnotationTransform target{frame.centreX, frame.centreY, frame.nmPerPixelX, frame.nmPerPixelY,
                                      frame.magnification};
  state.ConvertCoordinates(target, offsetNm);
}

}  // namespace qixAnnotationStateAccess
