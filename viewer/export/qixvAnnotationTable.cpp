/*
 * Turns saved annotation states into text: a CSV table, an annotation XML document and a short
 * markup preview. The field table drives the CSV: the header and each row walk it in the same
 * order with the same column switches, so cells stay under their headings. A cell's text is chosen
 * by the field's name, then by its unit group, with positions and measurements going through a
 * shared divisor step that also decides the number format. Nothing is kept between calls, and an
 * absent image or annotation leaves cells empty instead of stopping the export.
 */
#include "viewer/export/qixvAnnotationTable.h"

#include "annotations/qixAnnotationState.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixRounding.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixImage.h"
#include "image/qixMetadataKeys.h"

#include <charconv>
#include <cmath>

namespace {

// The order here is the column order of the CSV and the index into the options' column switches,
// so an inserted entry shifts saved switches. The names are also logic: CellText compares them,
// and CoordinateCell reads the first letter (R for the view's centre) and the last (X or Y for the
// axis).
const std::vector<qixvAnnotationField> kFields = {
    {"index", "Index", true, "", false},
    {"filename", "Filename", false, "", false},
    {"imagetitle", "ImageTitle", false, "", false},
    {"id", "ID", false, "", false},
    {"typeid", "TypeID", false, "", false},
    {"typename", "TypeName", true, "", false},
    {"title", "AnnotationTitle", true, "", false},
    {"details", "Details", true, "", false},
    {"colour", "Colour", true, "", false},
    {"annotationpos", "AnnotationX", true, "coord", false},
    {"annotationpos", "AnnotationY", true, "coord", false},
    {"roipos", "RoiX", false, "coord", false},
    {"roipos", "RoiY", false, "coord", false},
    {"roilens", "RoiLens", false, "", false},
    {"roiscale", "RoiScale", false, "", false},
    {"length", "Length", true, "measurement", false},
    {"area", "Area", true, "measurement", true},
};

// "%f" with "." whatever the locale.
qixString Fixed6(double value)
{
  // The longest double in this form takes 317 characters (sign, 309 digits, point, 6 decimals), so
  // 400 is enough.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return result.ec == std::errc() ? qixString(buffer, result.ptr) : qixString();
}

// Falls back to the key itself, so a heading or type name is not blank when there is no language
// manager or the term is empty.
qixString Term(const qixLanguageManager* languages, const qixString& key)
{
  if (languages == nullptr) return key;
  const qixString term = languages->GetTerm(key);
  return term.empty() ? key : term;
}

// The metadata comes from the sub-image that matches the state's identifier, not from the image
// passed in. A failed lookup gives an empty cell, so one bad entry does not end the whole table.
qixString MetadataText(qixImage* image, const qixAnnotationState& state, const qixMetadataKey& key)
{
  if (image == nullptr) return {};
  try {
    qixImage* holder = image->FindSubImage(state.GetIdentifier());
    return holder != nullptr ? holder->GetMetadata(key).GetString(false) : qixString();
  } catch (const qixException&) {
    return {};
  }
}

qixString NormaliseLineBreaks(qixString text)
{
  // Pairs go first; otherwise one CR LF would become two line feeds.
  ReplaceAll(text, "\r\n", "\n");
  ReplaceAll(text, "\r", "\n");
  return text;
}

// A title or details cell: always quoted, line breaks as LF. A text that
// began with a CR keeps its apostrophe although its CR became an LF.
qixString QuoteMultiLineCell(const qixString& text)
{
  const qixString cell = QuoteCsvCell(NormaliseLineBreaks(text), true);
  // The first character of the cell is its opening quote, which is replaced by a quote and an
  // apostrophe. The comparison prevents a second apostrophe when QuoteCsvCell has already added
  // one.
  if (!text.empty() && text[0] == '\r' && cell.compare(0, 2, "\"'") != 0) return "\"'" + cell.substr(1);
  return cell;
}

// Without a divisor the number is written whole; with one it gets six decimals.
struct Divisor {
  bool has = false;
  double value = 1.0;
};

// Values come in nanometres or square nanometres, so the area divisor is the square of the length
// divisor: 2500000 square nanometres become 2.500000 in "um". Any other unit, "nm" and "pixels"
// included, gets no divisor.
Divisor UnitDivisor(const qixString& unit, bool area)
{
  if (unit == "um") return {true, area ? 1e6 : 1e3};
  if (unit == "mm") return {true, area ? 1e12 : 1e6};
  return {};
}

qixString FormatNumber(double value, const Divisor& divisor)
{
  if (divisor.has) return Fixed6(value / divisor.value);
  // Cuts towards zero, so -3.9 gives -3. The value must fit a 64-bit integer.
  return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

// The scale of one pixel in nanometres, 1 for an uncalibrated axis (whose
// "nanometres" are pixels).
double AxisScale(float nmPerPixel) { return std::isfinite(nmPerPixel) && nmPerPixel > 0 ? nmPerPixel : 1.0; }

qixRect PhysicalBounds(qixImage* image)
{
  if (image == nullptr) return {};
  try {
    return image->GetPhysicalBounds();
  } catch (const qixException&) {
    return {};
  }
}

qixString CoordinateCell(const qixvAnnotationField& field, const qixAnnotationState& state, qixImage* image,
                         const qixvAnnotationTableOptions& options)
{
  const bool roi = field.name[0] == 'R';
  const qixAnnotation* annotation = state.GetAnnotation();
  // The view's centre comes from the state alone, so only the annotation's own position needs an
  // annotation.
  if (!roi && annotation == nullptr) return {};
  double x = 0, y = 0;
  if (roi) {
    // The saved view's centre is in image pixels: into nanometres through
    // the state's own transform, as the annotation file writes it.
    const qixAnnotationTransform& t = state.GetTransform();
    // For example, pixel 100 at 250 nm per pixel with origin -5000 gives 20000 nm.
    x = static_cast<double>(qixRounding::RoundToInt64(state.GetCentre().x * AxisScale(t.nmPerPixelX) + t.originX));
    y = static_cast<double>(qixRounding::RoundToInt64(state.GetCentre().y * AxisScale(t.nmPerPixelY) + t.originY));
  } else {
    const qixPoint centre = annotation->GetPhysicalCentre();
    x = centre.x;
    y = centre.y;
  }
  const qixAnnotationTransform& t = annotation != nullptr ? annotation->GetTransform() : state.GetTransform();
  Divisor divisor;
  if (options.coordUnit == "pixels") {
    const double sx = AxisScale(t.nmPerPixelX), sy = AxisScale(t.nmPerPixelY);
    // Reverses the pixel-to-nanometre step: (20000 + 5000) / 250 is pixel 100. The divisor stays
    // unset in this branch, so pixels are written whole.
    double px = static_cast<double>(qixRounding::RoundToInt64((x - t.originX) / sx));
    double py = static_cast<double>(qixRounding::RoundToInt64((y - t.originY) / sy));
    // Unshifted pixels count from the image centre, so half the size moves them to the top left:
    // 100 in an image 2000 wide becomes 1100. Without an image they stay relative to the centre.
    if (options.origin == "imagetopleft" && image != nullptr) {
      const qixSize size = image->GetRawPixelDimensions();
      px += static_cast<double>(qixRounding::RoundToInt64(size.width * 0.5));
      py += static_cast<double>(qixRounding::RoundToInt64(size.height * 0.5));
    } else if (options.origin == "slidecentre") {
      // Subtracts the pixel at which nanometre 0 lies. With origin -5000 and 250 nm per pixel that
      // is 20, so pixel 100 becomes 80, which equals 20000 / 250.
      px -= static_cast<double>(qixRounding::RoundToInt64(-t.originX / sx));
      py -= static_cast<double>(qixRounding::RoundToInt64(-t.originY / sy));
    }
    x = px;
    y = py;
  } else {
    // Physical positions already count from the slide centre, so that origin needs no shift here.
    // The bounds are in nanometres too, so shifts come before the unit divisor.
    const qixRect bounds = PhysicalBounds(image);
    if (options.origin == "imagetopleft") {
      x -= bounds.left;
      y -= bounds.top;
    } else if (options.origin == "imagecentre") {
      // Bounds from -1000 to 4000 have their centre at 1500, so x = 2000 becomes 500.
      x -= static_cast<double>(qixRounding::RoundToInt64((static_cast<double>(bounds.left) + bounds.right) * 0.5));
      y -= static_cast<double>(qixRounding::RoundToInt64((static_cast<double>(bounds.top) + bounds.bottom) * 0.5));
    }
    divisor = UnitDivisor(options.coordUnit, false);
  }
  const qixString name(field.name);
  return FormatNumber(name.back() == 'X' ? x : y, divisor);
}

qixString MeasurementCell(const qixvAnnotationField& field, const qixAnnotationState& state,
                          const qixvAnnotationTableOptions& options)
{
  const qixAnnotation* annotation = state.GetAnnotation();
  if (annotation == nullptr) return {};
  bool isArea = false;
  const double value = annotation->Measure(field.squared ? kMeasureArea : kMeasureLength, isArea);
  // Written as a negation so that NaN is caught along with zero and negative values; all of them
  // leave the cell empty.
  if (!(value > 0)) return {};
  return FormatNumber(value, UnitDivisor(options.measurementUnit, isArea));
}

// Row numbers start at 0 and follow the order of the states. Free text passes through the CSV
// quoting, numbers do not. A name that matches no case gives an empty cell, which keeps the row's
// comma count right.
qixString CellText(const qixvAnnotationField& field, std::size_t row, const qixAnnotationState& state,
                   qixImage* image, const qixvAnnotationTableOptions& options, const qixLanguageManager* languages)
{
  const qixString name(field.name);
  const qixAnnotation* annotation = state.GetAnnotation();
  if (name == "Index") return std::to_string(row);
  if (name == "Filename") return QuoteCsvCell(MetadataText(image, state, qixImageKeys::BaseFilename), false);
  if (name == "ImageTitle") return QuoteCsvCell(MetadataText(image, state, qixImageKeys::Title), false);
  if (name == "ID") return QuoteCsvCell(state.GetIdentifier(), false);
  if (name == "TypeID") return annotation != nullptr ? QuoteCsvCell(annotation->GetTypeName(), false) : qixString();
  if (name == "TypeName")
    return annotation != nullptr ? QuoteCsvCell(Term(languages, annotation->GetDisplayNameKey()), false) : qixString();
  if (name == "AnnotationTitle") return QuoteMultiLineCell(state.GetTitle());
  if (name == "Details") return QuoteMultiLineCell(state.GetDetails());
  if (name == "Colour") return annotation != nullptr ? annotation->GetColour().GetHexString() : qixString();
  if (name == "RoiLens") {
    const float scale = state.GetScale();
    // A lens of 40 at scale 2 gives 20.000000.
    return Fixed6(static_cast<float>(state.GetTransform().lens / scale));
  }
  if (name == "RoiScale") return Fixed6(state.GetScale());
  if (qixString(field.unitGroup) == "coord") return CoordinateCell(field, state, image, options);
  if (qixString(field.unitGroup) == "measurement") return MeasurementCell(field, state, options);
  return {};
}

// Columns beyond the end of a short switch list count as off.
bool ColumnOn(const qixvAnnotationTableOptions& options, std::size_t index)
{
  return index < options.columns.size() && options.columns[index];
}

}  // namespace

const std::vector<qixvAnnotationField>& AnnotationExportFields() { return kFields; }

std::vector<bool> DefaultAnnotationColumns()
{
  std::vector<bool> columns;
  for (const qixvAnnotationField& field : kFields) columns.push_back(field.onByDefault);
  return columns;
}

// Has to agree with UnitDivisor: a unit without a divisor there is labelled "nm" here, except
// pixels for coordinates. The display form uses the micro sign in UTF-8.
qixString AnnotationUnitName(const qixString& unit, bool coordinates, bool display)
{
  if (unit == "pixels" && coordinates) return "pixels";
  if (unit == "mm") return "mm";
  if (unit == "um") return display ? "\xC2\xB5m" : "um";
  return "nm";
}

// Text comes back unchanged unless it is forced, looks like a formula or holds a comma, quote or
// line break. Inner quotes are doubled, so a"b becomes "a""b". Formula text gets an apostrophe
// inside the quotes so that a spreadsheet reads it as text.
qixString QuoteCsvCell(const qixString& text, bool force)
{
  const bool formula = IsCsvFormulaText(text);
  if (!force && !formula && text.find_first_of(",\"\r\n") == qixString::npos) return text;
  qixString quoted = text;
  ReplaceAll(quoted, "\"", "\"\"");
  return (formula ? "\"'" : "\"") + quoted + "\"";
}

// The state pointers must not be null. With no states the result is the header line alone.
qixString BuildAnnotationCsv(const std::vector<const qixAnnotationState*>& states, qixImage* image,
                             const qixvAnnotationTableOptions& options, const qixLanguageManager* languages)
{
  qixString text;
  bool first = true;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!ColumnOn(options, i)) continue;
    const qixvAnnotationField& field = kFields[i];
    // The unit is joined on before quoting, so a translated heading that contains a comma still
    // fills one cell.
    qixString cell = Term(languages, qixString("ExportAnnotations") + field.name);
    const qixString group(field.unitGroup);
    if (!group.empty()) {
      const qixString unit = group == "coord" ? options.coordUnit : options.measurementUnit;
      cell += " (" + AnnotationUnitName(unit, group == "coord", true) + (field.squared ? "\xC2\xB2" : "") + ")";
    }
    if (!first) text += ",";
    text += QuoteCsvCell(cell, false);
    first = false;
  }
  for (std::size_t row = 0; row < states.size(); ++row) {
    // The break goes before each row, so the text does not end with one.
    text += "\r\n";
    first = true;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (!ColumnOn(options, i)) continue;
      if (!first) text += ",";
      text += CellText(kFields[i], row, *states[row], image, options, languages);
      first = false;
    }
  }
  return text;
}

// Each state writes itself under the shared root, in the order given; the pointers must not be
// null.
qixString BuildAnnotationFileText(const std::vector<const qixAnnotationState*>& states)
{
  qixXmlDocument document("annotations");
  qixXmlNode* root = FindXmlElement(&document, "annotations");
  for (const qixAnnotationState* state : states) state->WriteXml(root, &document, false, 0.0f);
  return PrintXmlNode(&document);
}

// The byte limit applies to the source text, so the escaped result can be longer. A two-byte
// character straddling the limit is dropped whole: "a\xC2\xB5" limited to 2 bytes gives "a".
qixString AnnotationPreviewMarkup(const qixString& text, std::size_t maxBytes)
{
  std::size_t end = std::min(text.size(), maxBytes);
  // Never cut a UTF-8 sequence: back up over continuation bytes.
  if (end < text.size())
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  qixString markup = text.substr(0, end);
  // The ampersand goes first, or it would escape the entities added by the later steps. The line
  // break tags come after the angle brackets are escaped for the same reason.
  ReplaceAll(markup, "&", "&amp;");
  ReplaceAll(markup, "<", "&lt;");
  ReplaceAll(markup, ">", "&gt;");
  ReplaceAll(markup, "\t", "&nbsp;&nbsp;&nbsp;&nbsp;");
  ReplaceAll(markup, "\r\n", "<br/>");
  ReplaceAll(markup, "\r", "<br/>");
  ReplaceAll(markup, "\n", "<br/>");
  return markup;
}
