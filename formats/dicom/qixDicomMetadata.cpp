/*
 * Copies a slide's attributes from its borrowed data sets into the image's metadata by way of
 * small tables of tag, nesting flag and key. WriteDicomMetadata drives the work: each table row
 * goes through ReadDicomAttribute, which picks the data set to read, and the result goes to
 * SetMetadata. Values that need work first, such as the split software versions, the private
 * block, the lens and the orientation, are written between the tables. No state is kept between
 * calls.
 */
#include "formats/dicom/qixDicomMetadata.h"

#include "formats/common/qixLensFromPixelSize.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"

#include <cmath>

namespace {

const qixDicomTag kBarcodeValue{0x2200, 0x0005};
const qixDicomTag kSoftwareVersions{0x0018, 0x1020};
const char* const kPrivateCreator = "Veltrane_WSI_Parameters";

struct Row {
  qixDicomTag tag;
  bool nested;
  // Held by reference, so a key must outlive the WriteRows call that its row is passed to.
  const qixMetadataKey& key;
};

void WriteRows(qixImage& image, const qixDicomMetadataSources& sources, std::initializer_list<Row> rows)
{
  // Rows are written in table order. A null value is passed on like any other, so leaving out
  // absent attributes is up to SetMetadata.
  for (const Row& row : rows)
    image.SetMetadata(row.key, ReadDicomAttribute(sources, row.tag, row.nested, row.tag == kBarcodeValue));
}

void WritePrivateAttributes(qixImage& image, const qixDicomDataSet& first)
{
  // The search ends at the first empty creator element, so a creator that comes after a gap is not
  // found.
  for (std::uint16_t block = 0x10; block <= 0xFE; ++block) {
    const qixVariant creator = first.ReadValue({0x4201, block}, false, false, false);
    if (creator.IsNull())
      return;
    const qixString text = creator.GetString(false);
    if (CompareNoCase(text, kPrivateCreator) != 0)
      continue;
    // A private creator's element number is the high byte of the elements it reserves: a creator
    // at 0x0010 gives 0x1000, so the two values are read at 0x1001 and 0x1002.
    const auto element = static_cast<std::uint16_t>(block << 8);
    image.SetMetadata(qixImageKeys::MedicalRegulation, first.ReadPrivateValue({0x4201, std::uint16_t(element + 1)}, text));
    image.SetMetadata(qixImageKeys::ScanInfo, first.ReadPrivateValue({0x4201, std::uint16_t(element + 2)}, text));
    return;
  }
}

}  // namespace

qixVariant ReadDicomAttribute(const qixDicomMetadataSources& sources, const qixDicomTag& tag, bool nested, bool check)
{
  // The label is asked only when the overview is absent or gave null. The check argument has no
  // effect in this branch.
  if (tag == kBarcodeValue) {
    qixVariant value;
    if (sources.overview != nullptr)
      value = sources.overview->ReadValue(tag, nested, false, true);
    if (value.IsNull() && sources.label != nullptr)
      value = sources.label->ReadValue(tag, nested, false, true);
    return value;
  }
  // A null first gives a null value here, while WriteDicomMetadata throws for it before reading
  // anything.
  if (sources.first == nullptr)
    return qixVariant();
  return sources.first->ReadValue(tag, nested, false, check);
}

void WriteDicomMetadata(qixImage& image, const qixDicomMetadataSources& sources)
{
  if (sources.first == nullptr)
    throw qixImageException(8, "WriteDicomMetadata");
  const qixDicomDataSet& first = *sources.first;
  const qixVariant versions = ReadDicomAttribute(sources, kSoftwareVersions, false, true);
  // The values are separated by backslashes. The last one becomes Creator and the whole list is
  // joined for SoftwareVersions further down; an absent attribute leaves the list empty, which is
  // tested before back() is called.
  const std::vector<qixString> versionList =
      versions.IsNull() ? std::vector<qixString>() : qixString::Split(versions.GetString(false), "\\", true);

  WriteRows(image, sources,
            {{{0x0040, 0x0512}, true, qixImageKeys::Reference},
             {kBarcodeValue, false, qixImageKeys::Barcode1},
             {{0x0008, 0x0070}, false, qixImageKeys::HardwareMake},
             {{0x0008, 0x1090}, false, qixImageKeys::HardwareModel},
             {{0x0018, 0x1000}, false, qixImageKeys::HardwareSerial}});
  if (!versionList.empty())
    image.SetMetadata(qixImageKeys::Creator, qixVariant(versionList.back()));
  WriteRows(image, sources, {{{0x0018, 0x9073}, false, qixImageKeys::ScanTime}});
  image.SetMetadata(qixImageKeys::CreationDateTime, first.ReadDateTime({0x0008, 0x002A}));
  image.SetMetadata(qixImageKeys::Title, qixVariant(sources.title));
  WritePrivateAttributes(image, first);

  namespace k = qixDicomImageKeys;
  WriteRows(image, sources,
            {{{0x0008, 0x0050}, false, k::AccessionNumber},
             {{0x0008, 0x1030}, false, k::StudyDescription},
             {{0x0008, 0x0020}, false, k::StudyDate},
             {{0x0008, 0x0030}, false, k::StudyTime},
             {{0x0020, 0x0010}, false, k::StudyId},
             {{0x0040, 0x0551}, true, k::SpecimenIdentifier},
             {{0x0040, 0x0600}, true, k::SpecimenShortDescription},
             {{0x0040, 0x0602}, true, k::SpecimenDetailedDescription},
             {{0x0040, 0x0512}, false, k::ContainerIdentifier},
             {{0x0040, 0x051A}, false, k::ContainerDescription},
             {{0x0008, 0x103E}, false, k::SeriesDescription},
             {{0x0020, 0x0011}, false, k::SeriesNumber},
             {{0x0048, 0x0106}, true, k::OpticalPathIdentifier},
             {{0x0048, 0x0107}, true, k::OpticalPathDescription},
             {{0x0010, 0x0020}, false, k::PatientId},
             {{0x0010, 0x0010}, false, k::PatientName},
             {{0x0010, 0x0030}, false, k::PatientBirthDate},
             {{0x0010, 0x0040}, false, k::PatientSex},
             {{0x0008, 0x0090}, false, k::ReferringPhysicianName},
             {{0x0008, 0x0080}, true, k::InstitutionName},
             {{0x0008, 0x1040}, false, k::InstitutionalDepartmentName},
             {{0x0008, 0x0081}, true, k::InstitutionAddress},
             {{0x0008, 0x1010}, false, k::StationName}});
  image.SetMetadata(k::SoftwareVersions, qixImage::JoinMetadataTexts(versionList));

  const qixDicomPixelSpacing spacing = first.GetPixelSpacing();
  // Each axis is rounded first, the sum is taken in 64 bits, and the halving drops the remainder:
  // 250.4 and 253.2 become 250 and 253, their sum 503 gives 251. When the spacing cannot be read,
  // the rows above are already in the image.
  const auto mean = static_cast<std::int32_t>(
      (static_cast<std::int64_t>(std::lround(spacing.x)) + static_cast<std::int64_t>(std::lround(spacing.y))) / 2);
  image.SetMetadata(qixImageKeys::Lens, qixVariant(LensFromPixelSize(mean)));
  const qixDicomOrientation orientation = first.GetOrientation();
  image.SetMetadata(qixImageKeys::DefaultViewingAngle, qixVariant(orientation.viewingAngle));
  image.SetMetadata(qixImageKeys::DefaultMirror, qixVariant(orientation.mirrored));
}
