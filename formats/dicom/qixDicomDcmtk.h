#pragma once
// The DCMTK headers of the DICOM reader and the small helpers its files
// share. Only the reader's sources include this; its public headers
// forward-declare what they name.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcistrmf.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include "foundation/qixString.h"

#include <cstdint>

// Loads DCMTK's data dictionary once (attribute names and the value
// representations of implicit-VR files). Throws qixImageException 1037 when
// no dictionary can be loaded.
void EnsureDicomDictionary();

// A decimal number of a DICOM text value (DS, or a number's text), leading
// and trailing blanks allowed, independent of the locale. False when the
// text is not one number.
bool ParseDicomNumber(const qixString& text, double& value);
// The same for an integer (IS, or an integer's text).
bool ParseDicomInteger(const qixString& text, std::int64_t& value);

// The name a transfer syntax is known by in the DICOM standard ("Explicit VR
// Little Endian"), for messages; DCMTK's own name for syntaxes not listed.
qixString DicomTransferSyntaxName(E_TransferSyntax syntax);
