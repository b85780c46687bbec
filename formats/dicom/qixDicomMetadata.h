#pragma once
// The metadata of a DICOM slide: the attributes of its instances copied
// into the image's metadata under the shared keys of category "qixImage"
// and the keys of category "qixDicomImage".
//
// Reads come from the slide's first instance, never required, top level
// unless the table marks them nested, without the value check unless said.
// The Barcode Value (2200,0005) is the exception: it is read (value check
// on) from the first overview instance, else from the first label
// instance, never from a level.
//
// Written, in this order: Reference, Barcode1, HardwareMake, HardwareModel,
// HardwareSerial; Creator (the last of the Software Versions (0018,1020));
// ScanTime, CreationDateTime (Acquisition DateTime (0008,002A)), Title;
// MedicalRegulation and ScanInfo from the maker's private block (group
// 4201, creator "Veltrane_WSI_Parameters" in one of (4201,0010) to
// (4201,00FE), elements b01 and b02 of its block b); the 23 attribute rows
// of category qixDicomImage and SoftwareVersions ("a, b & c"); Lens (from
// the mean pixel spacing, LensFromPixelSize); DefaultViewingAngle and
// DefaultMirror (Image Orientation (Slide)). A missing attribute stores
// nothing. The pixel spacing and the orientation are required: their
// errors pass on.
#include "formats/dicom/qixDicomDataSet.h"
#include "image/qixImage.h"

// The data sets a slide's metadata comes from (borrowed). first is
// required; overview and label may be null.
struct qixDicomMetadataSources {
  const qixDicomDataSet* first = nullptr;
  const qixDicomDataSet* overview = nullptr;
  const qixDicomDataSet* label = nullptr;
  qixString title;  // the series' main name
};

// One attribute of the slide as the metadata table reads it (see above);
// never required. Throws the value reader's errors of a malformed file.
qixVariant ReadDicomAttribute(const qixDicomMetadataSources& sources, const qixDicomTag& tag, bool nested,
                              bool check);

// Writes the table into the image through SetMetadata.
void WriteDicomMetadata(qixImage& image, const qixDicomMetadataSources& sources);
