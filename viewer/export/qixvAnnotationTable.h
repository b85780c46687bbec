#pragma once
// The texts of the annotation export: the CSV table of a slide's annotation
// states (one row per state, the chosen columns, units and origin) and the
// annotation-file text (the side-car format, "qixa"). The annotation-export
// window (qixvExportAnnotations) reads the options from its controls and
// shows, copies or saves what is built here.
//
// Columns, in table order (key names the check box "field_" + key and the
// stored setting; AnnotationX/Y and RoiX/Y share one key each):
//   Index, Filename, ImageTitle, ID, TypeID, TypeName, AnnotationTitle,
//   Details, Colour, AnnotationX, AnnotationY, RoiX, RoiY, RoiLens, RoiScale,
//   Length, Area.
//
// Cells: numbers are written with "." whatever the locale; text cells
// holding a comma, quote, CR or LF are enclosed in double quotes with inner
// quotes doubled, and the title and details always are (their CR LF and CR
// become LF), so a CSV reader gets every text back unchanged; a text cell
// beginning with "=", "+", "-", "@", a tab or a CR (one a spreadsheet would
// evaluate) gets an apostrophe in front, inside its quotes.
// Coordinates: nanometres of the slide (AnnotationX/Y the shape's centre,
// RoiX/Y the saved view's centre turned into nanometres with the state's
// own transform), or pixels of the image when the coordinate unit is
// "pixels"; then moved to the chosen origin and divided by the unit.
//
// Pure functions of their arguments; no thread restrictions beyond those of
// the states and the image (read only).
#include "foundation/qixString.h"

#include <cstdint>
#include <vector>

class qixAnnotationState;
class qixImage;
class qixLanguageManager;

struct qixvAnnotationField {
  const char* key;
  const char* name;
  bool onByDefault;
  const char* unitGroup;  // "coord", "measurement" or ""
  bool squared;
};

// The seventeen columns in table order.
const std::vector<qixvAnnotationField>& AnnotationExportFields();

struct qixvAnnotationTableOptions {
  // One flag per column of AnnotationExportFields (missing flags: off).
  std::vector<bool> columns;
  // "pixels", "mm", "um" or "nm" (anything else: nm).
  qixString coordUnit = "um";
  qixString measurementUnit = "um";
  // "imagetopleft", "imagecentre", "slidecentre" or "default".
  qixString origin = "default";
};

// The columns switched on by default.
std::vector<bool> DefaultAnnotationColumns();

// The unit's name: "pixels" (coordinates only), "mm", "µm" with display
// (else "um"), or "nm".
qixString AnnotationUnitName(const qixString& unit, bool coordinates, bool display);

// The CSV text: the header line, then "\r\n" and one row per state; no
// final line break. languages (may be null) translates the header keys
// "ExportAnnotations" + column name and the shape names; image (may be
// null) gives file names, titles, sizes and bounds.
qixString BuildAnnotationCsv(const std::vector<const qixAnnotationState*>& states, qixImage* image,
                             const qixvAnnotationTableOptions& options, const qixLanguageManager* languages);

// The annotation-file text: an "annotations" document with every state's
// "qixviewstate" element (no owner attributes), indented.
qixString BuildAnnotationFileText(const std::vector<const qixAnnotationState*>& states);

// A CSV text cell: as it is, or enclosed in quotes with inner quotes doubled
// when it holds a comma, quote, CR or LF (always enclosed with force). A
// text a spreadsheet would evaluate (IsCsvFormulaText: "=", "+", "-", "@",
// tab or CR in front) gets an apostrophe inside its quotes.
qixString QuoteCsvCell(const qixString& text, bool force);

// The preview markup of an output text: its first maxBytes bytes (cut back
// to a whole UTF-8 character), "&", "<" and ">" escaped, a tab as four
// "&nbsp;", line breaks (CR LF, CR, LF) as "<br/>".
qixString AnnotationPreviewMarkup(const qixString& text, std::size_t maxBytes);
